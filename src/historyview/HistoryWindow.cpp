// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyview/HistoryWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace cv::historyview {

using history::Record;

// Shows the history in a window and runs it as a program of its own when the command line asks.
// HistoryWindow::reload loads the file, keeps the records and hands PlotView a pointer to them
// with the time range; PlotView builds a HistoryPlot for its width and paints it. Pointer movement
// goes the other way, from PlotView through onPointer to a label. A reload follows from opening
// the window, a span button or the minute timer.
PlotView::PlotView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumSize(480, 240);
    setObjectName("plot");
}

void PlotView::setData(const std::vector<Record>* records, DateTime from, DateTime to) {
    records_ = records;
    from_ = from;
    to_ = to;
    rebuild();
}

void PlotView::rebuild() {
    // The columns of a HistoryPlot are fixed when it is built, so new data and a new width both
    // need a new one. Pointer movement needs only a repaint.
    plot_ = records_ ? std::make_unique<HistoryPlot>(*records_, from_, to_, width()) : nullptr;
    update();
}

void PlotView::resizeEvent(QResizeEvent*) { rebuild(); }

void PlotView::paintEvent(QPaintEvent*) {
    if (!plot_) return;
    QImage image(size(), QImage::Format_RGB32);
    plot_->draw(image, true, cursor_);
    QPainter(this).drawImage(0, 0, image);
}

void PlotView::mouseMoveEvent(QMouseEvent* e) {
    // Mouse tracking is on, so this runs without a button held. A position outside the plot is
    // harmless: recordAt returns nothing for it and draw leaves out the cursor line.
    cursor_ = static_cast<int>(e->position().x());
    if (onPointer && plot_) {
        const auto r = plot_->recordAt(cursor_);
        onPointer(r ? recordText(*r) : QCoreApplication::translate("HistoryWindow", "нет показаний"));
    }
    update();
}

void PlotView::leaveEvent(QEvent*) {
    // -1 hides the cursor line, and the empty text tells the listener that nothing is under the
    // pointer.
    cursor_ = -1;
    if (onPointer) onPointer(QString());
    update();
}

HistoryWindow::HistoryWindow(std::string path, QWidget* parent) : QWidget(parent), path_(std::move(path)) {
    setWindowTitle(QCoreApplication::translate("HistoryWindow", "Calorvane — история"));
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // A button group is exclusive by default, so choosing one span releases the others.
    auto* group = new QButtonGroup(this);
    const struct {
        const char* caption;
        const char* name;
        Span span;
    } spans[] = {{QT_TRANSLATE_NOOP("HistoryWindow", "24 часа"), "cmdDay", Span::Day},
                 {QT_TRANSLATE_NOOP("HistoryWindow", "7 дней"), "cmdWeek", Span::Week},
                 {QT_TRANSLATE_NOOP("HistoryWindow", "30 дней"), "cmdMonth", Span::Month},
                 {QT_TRANSLATE_NOOP("HistoryWindow", "Год"), "cmdYear", Span::Year}};
    for (const auto& s : spans) {
        auto* b = new QPushButton(QCoreApplication::translate("HistoryWindow", s.caption));
        b->setObjectName(s.name);
        b->setCheckable(true);
        b->setChecked(s.span == span_);
        group->addButton(b);
        row->addWidget(b);
        // Copied for the lambda, which outlives the loop variable.
        const Span span = s.span;
        connect(b, &QPushButton::clicked, this, [this, span] { showSpan(span); });
    }
    row->addStretch(1);
    v->addLayout(row);
    lblToday_ = new QLabel;
    lblToday_->setObjectName("lblToday");
    v->addWidget(lblToday_);
    lblProblem_ = new QLabel;
    lblProblem_->setObjectName("lblProblem");
    lblProblem_->setWordWrap(true);
    lblProblem_->hide();
    v->addWidget(lblProblem_);
    plot_ = new PlotView;
    v->addWidget(plot_, 1);
    lblPointer_ = new QLabel(QStringLiteral(" "));
    lblPointer_->setObjectName("lblPointer");
    v->addWidget(lblPointer_);
    // A blank instead of an empty text keeps the label's line, so the plot above does not change
    // height when the pointer leaves.
    plot_->onPointer = [this](const QString& t) { lblPointer_->setText(t.isEmpty() ? QStringLiteral(" ") : t); };
    resize(800, 420);
    refresh_.setInterval(60'000);
    connect(&refresh_, &QTimer::timeout, this, [this] { reload(); });
    refresh_.start();
    // Must come last: reload writes to the labels and the plot created above.
    reload();
}

void HistoryWindow::showSpan(Span s) {
    span_ = s;
    reload();
}

void HistoryWindow::reload() {
    const history::Loaded l = history::load(path_);
    // An absent file is no problem to report; the window then just has nothing to show.
    if (l.status == history::LoadStatus::Ok || l.status == history::LoadStatus::Absent) {
        lblProblem_->hide();
    } else {
        lblProblem_->setText(QCoreApplication::translate("HistoryWindow", "Файл истории %1 не читается: %2.")
                                 .arg(QString::fromStdString(path_), QString::fromLatin1(history::statusText(l.status))));
        lblProblem_->show();
    }
    // The plot still points into records_ with its old indices here, so setData has to follow
    // before control returns to the event loop.
    records_ = l.parsed.records;
    const DateTime now = DateTime::systemNow();
    // The plot ends at the next whole minute, so that the newest reading is in it.
    const DateTime to = now.addSeconds(60 - now.second());
    plot_->setData(&records_, to.addSeconds(-spanSeconds(span_)), to);
    const DateTime midnight = history::startOfDay(now);
    lblToday_->setText(todayText(history::lowHigh(records_, midnight)));
}

std::optional<int> runViewerIfAsked(int argc, char** argv) {
    // The arguments are checked before QApplication is made, so a run that does not want the
    // window never starts the GUI. "--history" followed by a word not starting with "-" returns at
    // once, even if an earlier "--history" stood alone.
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--history") != 0) continue;
        if (i + 1 < argc && argv[i + 1][0] != '-') return std::nullopt; // "--history csv" and the like
        asked = true;
    }
    if (!asked) return std::nullopt;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Calorvane"));
    // Declared after app, so the window is destroyed before it, as Qt requires of widgets.
    HistoryWindow window(history::historyPath());
    window.show();
    return app.exec();
}

} // namespace cv::historyview

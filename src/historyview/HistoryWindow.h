// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/HistoryFile.h"
#include "historyview/HistoryPlot.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace cv::historyview {

// The plot's area: draws the plot for its width, and says what lies under the
// pointer.
class PlotView : public QWidget {
public:
    explicit PlotView(QWidget* parent = nullptr);
    void setData(const std::vector<history::Record>* records, DateTime from, DateTime to);
    std::function<void(const QString&)> onPointer;
    const HistoryPlot* plot() const { return plot_.get(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    const std::vector<history::Record>* records_ = nullptr;
    DateTime from_, to_;
    std::unique_ptr<HistoryPlot> plot_;
    int cursor_ = -1;
};

// The history window: the span buttons ("24 часа", "7 дней", "30 дней", "Год"),
// today's low and high, the plot and the reading under the pointer. It reads
// the history file when it opens, when a span is chosen and once a minute.
class HistoryWindow : public QWidget {
public:
    explicit HistoryWindow(std::string path, QWidget* parent = nullptr);
    void showSpan(Span s);
    Span span() const { return span_; }
    PlotView* plotView() const { return plot_; }
    // Reads the file again and redraws.
    void reload();

private:
    std::string path_;
    Span span_ = Span::Day;
    std::vector<history::Record> records_;
    PlotView* plot_;
    QLabel* lblToday_;
    QLabel* lblPointer_;
    QLabel* lblProblem_;
    QTimer refresh_;
};

// `calorvane --history`: the window in a process of its own. nullopt when the
// arguments do not ask for it; otherwise the exit status.
std::optional<int> runViewerIfAsked(int argc, char** argv);

} // namespace cv::historyview

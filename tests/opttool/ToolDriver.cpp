// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolDriver.h"

#include "opttool/frmOptTool.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace cv::opttool {

// The file is opened and closed for each line, so a process polling it sees the line as soon as
// this returns. An unset or empty variable, or a file that won't open, drops the line without a
// word.
void logLine(const std::string& line) {
    const char* path = std::getenv("CALORVANE_OPT_LOG");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

ToolDriver::ToolDriver(frmOptTool& tool, const std::string& fifo) : tool_(tool) {
    // Read and write, so that the FIFO never reads as ended between writers.
    fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Without a descriptor there is no notifier either: ok() is false and no line is ever run.
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readable(); });
}

ToolDriver::~ToolDriver() {
    // The notifier watches fd_, so it has to go before the descriptor is closed.
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void ToolDriver::readable() {
    char buf[1024];
    // One read takes at most 1024 bytes. What is left in the FIFO activates the notifier again, so
    // there is no loop here.
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return;
    pending_.append(buf, static_cast<size_t>(n));
    size_t nl;
    // A read may end in the middle of a line. After "tab 1\nclick cmd" only "tab 1" runs, and
    // "click cmd" waits in pending_ for its newline.
    while ((nl = pending_.find('\n')) != std::string::npos) {
        const std::string line = pending_.substr(0, nl);
        // The line leaves pending_ before it runs: if its action spins an event loop, readable()
        // may be entered again and must not find the same line.
        pending_.erase(0, nl + 1);
        if (!line.empty()) run(line);
    }
}

void ToolDriver::run(const std::string& line) {
    std::istringstream in(line);
    std::string verb, name;
    in >> verb >> name;
    std::string rest;
    std::getline(in, rest);
    // Only the one separating space goes, so inner spaces survive: "set cmbFont DejaVu Serif"
    // gives name "cmbFont" and rest "DejaVu Serif".
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    const QString qname = QString::fromStdString(name);
    QObject* object = tool_.findChild<QObject*>(qname);
    bool done = false;
    std::string answer;
    if (verb == "skin") {
        done = tool_.gallery()->choose(name);
    } else if (verb == "set" && object) {
        const QString v = QString::fromStdString(rest);
        if (auto* c = qobject_cast<QCheckBox*>(object)) {
            c->setChecked(v != "0");
            done = true;
        } else if (auto* s = qobject_cast<QSpinBox*>(object)) {
            s->setValue(v.toInt());
            done = true;
        } else if (auto* d = qobject_cast<QDoubleSpinBox*>(object)) {
            d->setValue(v.toDouble());
            done = true;
        } else if (auto* sl = qobject_cast<QSlider*>(object)) {
            sl->setValue(v.toInt());
            done = true;
        } else if (auto* cb = qobject_cast<QComboBox*>(object)) {
            // The match is on the item's data, not its shown text. With no such item findData
            // gives -1, the selection stays and the answer is "failed".
            const int i = cb->findData(v);
            if (i >= 0) cb->setCurrentIndex(i);
            done = i >= 0;
        } else if (auto* e = qobject_cast<QLineEdit*>(object)) {
            e->setText(v);
            done = true;
        }
    } else if (verb == "color") {
        // The colour is in decimal: 16711680 is 0xFF0000, pure red.
        done = tool_.setColour(qname, std::atoi(rest.c_str()));
    } else if (verb == "click") {
        if (auto* b = qobject_cast<QAbstractButton*>(object)) {
            b->click();
            done = true;
        }
    } else if (verb == "tab") {
        tool_.tabs()->setCurrentIndex(std::atoi(name.c_str()));
        done = true;
    } else if (verb == "preview" || verb == "fitted") {
        if (const Preview* p = tool_.gallery()->preview(name)) {
            const QImage img = verb == "preview" ? p->image
                                                 : PreviewRenderer::fitted(p->image, {GalleryView::kPreviewW,
                                                                                      GalleryView::kPreviewH});
            done = !img.isNull() && img.save(QString::fromStdString(rest), "PNG");
        }
    } else if (verb == "move") {
        tool_.move(std::atoi(name.c_str()), std::atoi(rest.c_str()));
        done = true;
    } else if (verb == "resize") {
        tool_.resize(std::atoi(name.c_str()), std::atoi(rest.c_str()));
        done = true;
    } else if (verb == "shot") {
        // grab() renders the widget itself, not the screen, so windows lying over the tool don't
        // show in the picture.
        done = tool_.grab().save(qname, "PNG");
    } else if (verb == "where" && object) {
        if (auto* w = qobject_cast<QWidget*>(object)) {
            const QPoint at = w->mapToGlobal(QPoint(0, 0));
            answer = " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                     std::to_string(w->width()) + " " + std::to_string(w->height());
            done = true;
        }
    } else if (verb == "text" && object) {
        if (auto* l = qobject_cast<QLabel*>(object)) {
            answer = " " + l->text().toStdString();
            done = true;
        } else if (auto* e = qobject_cast<QLineEdit*>(object)) {
            answer = " " + e->text().toStdString();
            done = true;
        }
    }
    // Logged once the action has returned, with the line repeated word for word: the tests wait by
    // counting lines that begin with "done " or "failed " and the text they sent, so answers may
    // only be appended after it.
    logLine((done ? "done " : "failed ") + line + answer);
}

} // namespace cv::opttool

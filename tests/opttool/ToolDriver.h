// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string>

namespace cv::opttool {

class frmOptTool;

// A seam for the end-to-end tests, which run the tool as the real second
// process the thermometer starts: when CALORVANE_OPT_DRIVE names a FIFO, each
// line written to it acts on the window as a user would, through the widgets
// themselves, and CALORVANE_OPT_LOG names a file that receives one line per
// action, per text received and per text sent. Lines:
//   skin <file>              choose a gallery entry, as a click does
//   set <object> <value>     set a check box, spin box, slider, combo box or line edit
//   color <object> <rgb>     a colour as the chooser would give it (0xRRGGBB, decimal)
//   click <object>           press a button
//   tab <index>              show a page
//   preview <file> <png>     save the entry's preview at the stamp's size
//   fitted <file> <png>      save it as the gallery's tile shows it
//   shot <png>               save a picture of the window
//   resize <width> <height>  resize the window
//   move <x> <y>             move the window
//   where <object>           log the object's place on the screen
//   text <object>            log a label's or line edit's text
// Without the variables the tool has no such seam.
class ToolDriver : public QObject {
public:
    ToolDriver(frmOptTool& tool, const std::string& fifo);
    ~ToolDriver() override;
    bool ok() const { return fd_ >= 0; }

private:
    void readable();
    void run(const std::string& line);

    frmOptTool& tool_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string pending_;
};

// Appends a line to the file CALORVANE_OPT_LOG names, when it names one.
void logLine(const std::string& line);

} // namespace cv::opttool

// SPDX-License-Identifier: GPL-3.0-or-later
// The options tool as the end-to-end tests run it: the shipped tool's run,
// with the test seam attached (ToolDriver.h: CALORVANE_OPT_DRIVE names the
// FIFO of actions, CALORVANE_OPT_LOG the log). The shipped CalorvaneOpt.dll
// has no such seam.
#include "ToolDriver.h"
#include "opttool/ToolMain.h"

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    using namespace cv::opttool;
    std::unique_ptr<ToolDriver> driver;
    return runOptTool(
        argc, argv,
        [&](frmOptTool& tool) {
            if (const char* fifo = std::getenv("CALORVANE_OPT_DRIVE"); fifo && *fifo)
                driver = std::make_unique<ToolDriver>(tool, fifo);
        },
        logLine);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// CalorvaneOpt.dll: the thermometer's options tool, an executable despite its
// name (the thermometer starts it under that name from its program folder).
//
//   CalorvaneOpt.dll <txtMsg handle>|<reading>
//
// The thermometer's "Вид" menu item and a double click on the stamp start it.
#include "opttool/ToolMain.h"

int main(int argc, char** argv) {
    return cv::opttool::runOptTool(argc, argv);
}

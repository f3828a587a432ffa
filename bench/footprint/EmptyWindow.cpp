// SPDX-License-Identifier: GPL-3.0-or-later
// calorvane-empty-window: an empty Qt Widgets window of the stamp's size and
// nothing else. scripts/footprint measures it beside the thermometer, in the
// same run and on the same display, as the yardstick for memory and idle CPU.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("empty"));
    window.resize(200, 100);
    window.move(300, 0);
    window.show();
    return app.exec();
}

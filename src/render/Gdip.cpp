// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/Gdip.h"

#include "base/NumberText.h"
#include "platform/desktop/WindowState.h"
#include "render/frmErr.h"

#include <QApplication>

namespace cv::render {

namespace {

// The cast gives null both without an application object and for one that is not a QApplication.
bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

} // namespace

Gdip::Gdip(Clock clock) : clock_(std::move(clock)) {}

// The window pointer is a QPointer, which turns null if the window is destroyed elsewhere, so it
// is not deleted twice.
Gdip::~Gdip() {
    if (window_)
        delete window_.data();
}

// The version is tested before the application, so a wrong version wins when both fail. A failed
// start leaves the previous token and started flag as they were.
int32_t Gdip::GdipInit(int version) {
    int32_t status = Ok;
    if (version != 1)
        status = UnsupportedGdiplusVersion;
    else if (!QCoreApplication::instance() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        status = GdiplusNotInitialized;
    // The fault hook can still turn a good start into a failure here, before a token is handed
    // out.
    status = outcome(GdipCall::Startup, status);
    if (status == Ok) {
        GdipToken = nextToken_++;
        started_ = true;
    }
    return status;
}

void Gdip::GdipTerm() { started_ = false; }

// The test is on the token, which GdipTerm keeps, so this may run after a GdipTerm; it then merely
// clears the flag again.
void Gdip::GdipRelease() {
    if (GdipToken != 0)
        GdipTerm();
}

// Passing the status through lets a caller wrap a call and still branch on its result.
int32_t Gdip::GdipCheck(int32_t status) {
    if (status != Ok)
        GdipErrLog(status);
    return status;
}

// The day and hour stay unpadded while month, minute and second get two digits, as in 9:04:07.
// Step 12 with status 3 ends in "Error=00-012 (ErrReturn=3)".
std::string Gdip::logLine(const DateTime& when, int16_t step, int32_t status) {
    std::string line = std::to_string(when.day()) + "." + two(when.month()) + "." + std::to_string(when.year()) +
                       " " + std::to_string(when.hour()) + ":" + two(when.minute()) + ":" + two(when.second()) +
                       " ==> ";
    line += "Error=" + formatPattern(step, "00-000") + " (ErrReturn=" + std::to_string(status) + ")\r\n";
    return line;
}

// The line is built first, from the current GdipStep, so the step must be set before the checked
// call. A sink takes the line and no window is touched.
void Gdip::GdipErrLog(int32_t status) {
    const std::string line = logLine(clock_ ? clock_() : DateTime{}, GdipStep, status);
    if (logSink) {
        logSink(line);
        return;
    }
    // Without a widget application there is no window to show the log in; the
    // failure is still reported to the caller by its status.
    if (!haveWidgets())
        return;
    frmErr* w = errorWindow();
    // Null also covers a window that exists but is unloaded; a fresh one is then created.
    if (!w) {
        window_ = new frmErr();
        w = window_.data();
    }
    if (!w->isVisible()) {
        // Above whatever window the failed drawing came from, with the keyboard.
        platform::presentWhenShown(*w);
        w->show();
    }
    // The line is appended only if addErr returns true.
    if (w->addErr())
        w->appendText(QString::fromStdString(line));
}

// A hook answer of Ok falls through to the call's own status, so a hook can force a failure but
// cannot hide a real one.
int32_t Gdip::outcome(GdipCall call, int32_t ownStatus) const {
    if (faultHook) {
        const int32_t forced = faultHook(call);
        if (forced != Ok)
            return forced;
    }
    return ownStatus;
}

frmErr* Gdip::errorWindow() const {
    if (!window_ || window_->isUnloaded())
        return nullptr;
    return window_.data();
}

} // namespace cv::render

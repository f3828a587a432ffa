// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

namespace cv::render {

class frmErr;

// Status numbers of the graphics calls. They keep the numbering of the status
// enumeration the renderer was first written against, so that a logged number
// means the same thing everywhere: 0 is success, anything else a failure.
enum GdipStatus : int32_t {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

// The fallible calls of one drawing. Tests name one of them to make it fail
// with a chosen status (see Gdip::faultHook); the program never sets a hook.
enum class GdipCall {
    Startup,
    AllocBlock,
    LockBlock,
    LoadImage,
    GetDimension,
    CreateGraphics,
    DrawImage,
    CreateFontFamily,
    CreateFont,
    CreateStringFormat,
    CreateBrush,
    DeleteStringFormat,
    DeleteFont,
    DeleteFontFamily,
    DisposeImageAttributes,
    DeleteGraphics,
    DisposeImage,
};

// The graphics library's start-up and shut-down around each drawing, the status
// check and the in-memory error log shown in frmErr. Qt needs no start-up of
// its own, so the pair only checks that a GUI application exists and hands out
// a token; what binds the renderer is the status convention.
//
// One object per program, owned by the main window; GdipStep is the single
// step number of the whole run and is never reset between drawings. Everything
// runs on the user-interface thread.
class Gdip {
public:
    using Clock = std::function<DateTime()>;
    // The clock gives the local time of each log line (the event loop's).
    explicit Gdip(Clock clock);
    ~Gdip();
    Gdip(const Gdip&) = delete;
    Gdip& operator=(const Gdip&) = delete;

    // Starts the library; 0 on success. Version 1 is the only one known;
    // another gives UnsupportedGdiplusVersion, and a process without a GUI
    // application gives GdiplusNotInitialized.
    int32_t GdipInit(int version);
    // Shuts the library down. It has no result; the token is kept.
    void GdipTerm();
    // Shuts down only when the library was ever started (a non-zero token).
    void GdipRelease();
    // Returns status unchanged; a non-zero status is logged first.
    int32_t GdipCheck(int32_t status);
    // Appends one line to the error window's log (creating and showing the
    // window as needed): "d.mm.yyyy h:nn:ss ==> Error=00-0NN (ErrReturn=S)" CR LF.
    void GdipErrLog(int32_t status);

    // The status a fallible call gives: the hook's answer when a test has set
    // one and it names a failure, otherwise the call's own status.
    int32_t outcome(GdipCall call, int32_t ownStatus) const;

    uint32_t GdipToken = 0;
    int16_t GdipStep = 0;
    // How many lines GdipErrLog has written in this run.
    uint64_t failuresLogged() const { return failures_; }
    bool started() const { return started_; }

    // The error window while it is loaded, else nullptr.
    frmErr* errorWindow() const;

    // When set, log lines go here instead of the error window (the options
    // tool shows a refused picture on its preview instead).
    std::function<void(const std::string& line)> logSink;

    // Test seam: the status a call should fail with, or 0 to let it run.
    std::function<int32_t(GdipCall)> faultHook;

    // The log line for a time, a step and a status, without the window.
    static std::string logLine(const DateTime& when, int16_t step, int32_t status);

private:
    Clock clock_;
    bool started_ = false;
    uint32_t nextToken_ = 1;
    uint64_t failures_ = 0;
    QPointer<frmErr> window_;
};

} // namespace cv::render

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"
#include "platform/desktop/ColorDialog.h"

#include <QRect>
#include <cstdint>
#include <string>

namespace cv::dialogs {

// What the dialogs need from the main window and from its temperature client.
// The main window implements it; tests implement it with a recorder. Every
// call comes on the user-interface thread and runs to completion.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    // The temperature client's properties.
    virtual int32_t ProvCount() const = 0;
    virtual int32_t Prov() const = 0;
    virtual void setProv(int32_t prov) = 0;
    virtual std::string ProvName() const = 0; // the name of the provider Prov selects, UTF-8
    virtual double TemperCor() const = 0;
    virtual void setTemperCor(double correction) = 0;
    virtual double valTemper() const = 0;
    virtual DateTime valTime() const = 0;

    // The main window's reading handler: redraws the stamp and the tray with
    // the correction in force.
    virtual void ctlTemper_TemperReceive(double temper, const DateTime& time) = 0;
    // Redraws the tray icon from the current reading and tray settings.
    virtual void DrawTrayDigits() = 0;
    // Redraws the stamp; picChange is true only when the skin picture changed.
    virtual void DrawTemper(bool picChange) = 0;
    // The stamp window's frame (left, top, width, height) in screen pixels.
    virtual QRect stampGeometry() const = 0;
};

// The dialogs' share of the process-wide values. The main window owns one and
// hands it to both dialogs.
struct DialogsState {
    // The colour chooser's sixteen custom colours: all black at the first use
    // in a run, kept and changed by the chooser until the program exits, never
    // stored.
    platform::CustomColors CustColors{};
    // Which slider the scale and transparency dialog focuses when it opens:
    // 0 the transparency, 1 the scale. Set by the menu item that opens it.
    int16_t SliderFocus = 0;
    // True while the scale and transparency dialog is loaded; the tray's
    // show/hide action then only brings that dialog to the front.
    bool SliderOpen = false;
};

} // namespace cv::dialogs

// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/StampCommands.h"

#include "base/AppError.h"
#include "base/Cp1251.h"
#include "commands/CommandValues.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace cv::commands {

namespace {

constexpr const char* kSource = "txtMsg_Change";
// The complete configuration has this many fields; the last one takes the rest
// of the text, "|" included.
constexpr size_t kFieldsOfA = 22;

std::vector<std::string> split(const std::string& text, size_t maxParts = 0) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        if (maxParts && parts.size() + 1 == maxParts) {
            parts.push_back(text.substr(start));
            return parts;
        }
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// Field i (1-based) of a compound command; `field` tells the fault handler
// where the command stopped.
class Fields {
public:
    Fields(std::vector<std::string> parts, int& field) : parts_(std::move(parts)), field_(field) {}
    const std::string& operator[](size_t i) {
        field_ = static_cast<int>(i);
        if (i < 1 || i > parts_.size()) throw AppError(kErrSubscript, "Subscript out of range", kSource);
        return parts_[i - 1];
    }

private:
    std::vector<std::string> parts_;
    int& field_;
};

// The five picture adjustment values from the fields first .. first + 4: hue in
// degrees, then saturation, value, brightness and transparency in percent.
// Each is stored as soon as it converts, so a fault keeps the ones before it.
void setAdjustment(PicAdjust& a, Fields& f, size_t first) {
    a.PicHue = hueFromDegrees(decimalValue(f[first]));
    a.PicSaturation = factorFromPercent(decimalValue(f[first + 1]));
    a.PicValue = factorFromPercent(decimalValue(f[first + 2]));
    a.PicBrightness = factorFromPercent(decimalValue(f[first + 3]));
    a.PicOpacity = opacityFromTransparency(decimalValue(f[first + 4]));
}

} // namespace

StampCommands::StampCommands(ProgramState& state, StampHost& host) : state_(state), host_(host) {}

void StampCommands::setText(const std::string& text) {
    text_ = text;
    txtMsg_Change();
}

void StampCommands::txtMsg_Change() {
    const std::string text = text_;
    if (utf8Length(text) <= 2) return;
    const std::string key = utf8Left(text, 2);
    const std::string value = utf8Mid(text, 2);
    // Emptying the box first lets a sender repeat the same command; the
    // handler runs again for the empty text and stops at once.
    setText(std::string());

    static const char* const kKeys[] = {
        "A=", "P=", "p=", "F=", "f=", "S=", "C=", "X=", "Y=", "x=", "y=", "c=", "T=",
        "o=", "t=", "O=", "q=", "w=", "d=", "h=", "s=", "v=", "b=", "a=", "W=", "N="};
    bool known = false;
    for (const char* k : kKeys)
        known = known || key == k;
    if (!known) return;

    // The alert settings changed: nothing to draw.
    if (key == "N=") {
        host_.AlertsChanged();
        return;
    }
    lastFault_.reset();
    int field = 1;
    try {
        dispatch(key, value, field);
    } catch (const AppError& e) {
        lastFault_ = CommandFault{text, field, e.number(), e.description()};
        host_.CommandFailed(*lastFault_);
    }
    // The handler runs inside a sender's delivery; whatever a redraw meets
    // must not end the program from there.
    try {
        host_.DrawTemper(key == "A=" || key == "P=");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calorvane: the redraw after the command \"%s\" failed: %s\n", text.c_str(), e.what());
    }
}

void StampCommands::dispatch(const std::string& key, const std::string& value, int& field) {
    StampParams& p = state_.stamp;
    PicAdjust& a = state_.adjust;
    if (key == "A=")
        commandA(value, field);
    else if (key == "P=")
        commandP(value, field);
    else if (key == "p=")
        commandLowerP(value, field);
    else if (key == "F=")
        p.FontName = value;
    else if (key == "f=")
        FontStyleChange(p, smallValue(value));
    else if (key == "S=")
        p.FontSize = leadingValue(value);
    else if (key == "C=")
        p.TextColor = colourValue(value);
    else if (key == "X=")
        p.TextX = decimalValue(value);
    else if (key == "Y=")
        p.TextY = decimalValue(value);
    else if (key == "x=")
        p.ShadowX = decimalValue(value);
    else if (key == "y=")
        p.ShadowY = decimalValue(value);
    else if (key == "c=")
        p.ShadowColor = colourValue(value);
    else if (key == "T=")
        p.TextFill = booleanValue(value);
    else if (key == "o=")
        p.ShadowOn = booleanValue(value);
    else if (key == "t=")
        p.ShadowAlpha = byteValue(value);
    else if (key == "O=")
        p.LineOn = booleanValue(value);
    else if (key == "q=")
        p.LineColor = colourValue(value);
    else if (key == "w=")
        p.LineWidth = smallValue(value);
    else if (key == "d=")
        p.LineBehind = booleanValue(value);
    else if (key == "h=")
        a.PicHue = hueFromDegrees(decimalValue(value));
    else if (key == "s=")
        a.PicSaturation = factorFromPercent(decimalValue(value));
    else if (key == "v=")
        a.PicValue = factorFromPercent(decimalValue(value));
    else if (key == "b=")
        a.PicBrightness = factorFromPercent(decimalValue(value));
    else if (key == "a=")
        a.PicOpacity = opacityFromTransparency(decimalValue(value));
    else if (key == "W=")
        OptWnd = colourValue(value);
}

void StampCommands::commandA(const std::string& value, int& field) {
    Fields f(split(value, kFieldsOfA), field);
    StampParams& p = state_.stamp;
    PicAdjust& a = state_.adjust;

    SkinName = f[1];
    ChangeZapros();
    SkinFile = state_.paths.SkinDir + SkinName;

    p.FontName = f[2];
    FontStyleChange(p, smallValue(f[3]));
    p.FontSize = leadingValue(f[4]);

    p.TextColor = colourValue(f[5]);
    p.TextX = decimalValue(f[6]);
    p.TextY = decimalValue(f[7]);

    p.ShadowColor = colourValue(f[8]);
    p.ShadowX = decimalValue(f[9]);
    p.ShadowY = decimalValue(f[10]);
    p.ShadowAlpha = byteValue(f[11]);

    p.LineColor = colourValue(f[12]);
    p.LineWidth = smallValue(f[13]);

    p.TextFill = booleanValue(f[14]);
    p.ShadowOn = booleanValue(f[15]);
    p.LineOn = booleanValue(f[16]);
    p.LineBehind = booleanValue(f[17]);

    setAdjustment(a, f, 18);
}

void StampCommands::commandP(const std::string& value, int& field) {
    Fields f(split(value), field);
    PicAdjust& a = state_.adjust;
    // The adjustment comes first, so a faulty adjustment leaves the picture as
    // it was.
    setAdjustment(a, f, 2);
    SkinFile = state_.paths.SkinDir + f[1];
    SkinName = f[1];
    ChangeZapros();
}

void StampCommands::commandLowerP(const std::string& value, int& field) {
    Fields f(split(value), field);
    PicAdjust& a = state_.adjust;
    setAdjustment(a, f, 1);
}

void StampCommands::ChangeZapros() {
    std::string code = "????";
    for (const SkinEntry& e : state_.catalog) {
        if (e.File == SkinName) {
            code = e.Code;
            break;
        }
    }
    host_.SetZapros(ZaprosPrefix + code);
}

void StampCommands::FileFromIni(const INI_Class& ini) {
    setText("A=" + ini.ReadINIKey("General", "Selected", state_.paths.IniPath, ""));
}

} // namespace cv::commands

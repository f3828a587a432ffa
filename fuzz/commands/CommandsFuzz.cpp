// SPDX-License-Identifier: GPL-3.0-or-later
// Any text arriving in the hidden command box: as the options channel hands it
// over (code page 1251 bytes up to the first zero, turned into UTF-8) and as
// raw bytes that need not be valid UTF-8 at all. The handler must never throw,
// must redraw exactly when its key is known, must leave every stored number
// finite and must compose request tags only from the prefix and a catalogue
// code.
#include "../support/FuzzSupport.h"

#include "base/Cp1251.h"
#include "commands/StampCommands.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace cv;

struct RecordingHost : commands::StampHost {
    int draws = 0;
    int drawsWithPicture = 0;
    std::vector<std::string> tags;
    void DrawTemper(bool picChange) override {
        ++draws;
        drawsWithPicture += picChange ? 1 : 0;
    }
    void SetZapros(const std::string& tag) override { tags.push_back(tag); }
    std::string TemperText(int) override { return "+7°"; }
};

bool knownKey(const std::string& text) {
    static const char* const kKeys[] = {"A=", "P=", "p=", "F=", "f=", "S=", "C=", "X=", "Y=",
                                        "x=", "y=", "c=", "T=", "o=", "t=", "O=", "q=", "w=",
                                        "d=", "h=", "s=", "v=", "b=", "a=", "W="};
    for (const char* k : kKeys)
        if (text.compare(0, 2, k) == 0)
            return true;
    return false;
}

void checkFinite(const ProgramState& s) {
    const StampParams& p = s.stamp;
    for (float v : {p.TextX, p.TextY, p.ScaleX, p.ScaleY, p.LineWidth, p.ShadowX, p.ShadowY, p.FontSize})
        CV_FUZZ_CHECK(std::isfinite(v));
    const PicAdjust& a = s.adjust;
    for (float v : {a.PicHue, a.PicSaturation, a.PicValue, a.PicBrightness, a.PicOpacity})
        CV_FUZZ_CHECK(std::isfinite(v));
}

void runOne(const std::string& text) {
    ProgramState state;
    state.paths.SkinDir = "/skins/";
    state.catalog = {{"Winter\\sun.png", "0305"}, {"Summer\\rain.png", "0001"}};
    RecordingHost host;
    commands::StampCommands box(state, host);
    box.ZaprosPrefix = "CvA_16_";

    box.setText(text);

    const bool command = utf8Length(text) > 2;
    const bool known = command && knownKey(text);
    if (command)
        CV_FUZZ_CHECK(box.text().empty()); // the box is emptied for the next command
    CV_FUZZ_CHECK(host.draws == (known ? 1 : 0));
    const bool withPicture = known && (text.compare(0, 2, "A=") == 0 || text.compare(0, 2, "P=") == 0);
    CV_FUZZ_CHECK(host.drawsWithPicture == (withPicture ? 1 : 0));
    CV_FUZZ_CHECK(host.tags.size() <= 1);
    for (const std::string& tag : host.tags)
        CV_FUZZ_CHECK(tag == "CvA_16_????" || tag == "CvA_16_0305" || tag == "CvA_16_0001");
    if (const auto& fault = box.lastFault()) {
        CV_FUZZ_CHECK(known);
        CV_FUZZ_CHECK(fault->field >= 1 && fault->field <= 22);
        CV_FUZZ_CHECK(fault->number == 6 || fault->number == 9 || fault->number == 13);
        CV_FUZZ_CHECK(fault->command == text);
    }
    if (known && text.compare(0, 2, "A=") == 0 && !box.lastFault())
        CV_FUZZ_CHECK(box.SkinFile == state.paths.SkinDir + box.SkinName);
    checkFinite(state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // As the options channel delivers it: a C string in code page 1251.
    runOne(fromCp1251(bytes.substr(0, bytes.find('\0'))));
    // As raw bytes, whatever they are.
    runOne(bytes);
    return 0;
}

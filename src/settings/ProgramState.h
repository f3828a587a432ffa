// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/SkinCatalog.h"
#include "settings/StampParams.h"

#include <array>
#include <cstdint>
#include <string>

namespace cv {

// The stale-reading sign.
struct IndParams {
    bool Stale = false;
    float Size = 0;  // pixels
    int16_t Pos = 0; // 0..5

    bool operator==(const IndParams&) const = default;
};

// The tray icon's settings (colours in the 0xBBGGRR order).
struct TraySettings {
    std::array<int32_t, 4> TrCol{255, 16776960, 16711680, 65535};
    bool TrBold = false;
    bool TrTrans = true;
    bool TrCif = true;
};

// The folder paths, computed once at start-up by InitPaths (settings/Paths.h).
// They are real paths of this platform, each folder ending in its separator
// ("/" on Linux): "/opt/calorvane/", "/opt/calorvane/Calorvane.ini",
// "/opt/calorvane/Glyphora/". A catalogue path appended to SkinDir keeps its
// backslashes ("Winter\sun.png"); the file functions of the platform layer
// turn those into separators (platform::nativePath).
struct FolderPaths {
    std::string AppDir;
    std::string IniPath;
    std::string SkinDir;
};

// The process-wide records of the program, made by main() and passed by
// reference to the parts that share them, so that each test builds its own.
struct ProgramState {
    StampParams stamp{};
    PicAdjust adjust{};
    IndParams ind{};
    TraySettings tray{};
    FolderPaths paths{};
    SkinCatalog catalog{};

    uint8_t Trans = 0;
    bool TransOn = false;
    bool ScaleAutoOff = false; // read at the very end of start-up, so the first picture keeps its scale
    bool AutoRun = false;
    bool VerChk = false;
    int32_t ProvSel = 0;
    bool FirstRun = false;
    int16_t FormatNumber = 0; // the temperature format 0..9
};

} // namespace cv

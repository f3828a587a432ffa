// SPDX-License-Identifier: GPL-3.0-or-later
// calorvane-setopt KEY VALUE: writes one key of the program's settings store
// (in $XDG_CONFIG_HOME/Calorvane) through the program's own store code, so
// that scripts/footprint can start the program as a returning user ("Prov"
// present: no first-run options dialog).
#include "platform/stores/SettingsStore.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: calorvane-setopt KEY VALUE\n");
        return 2;
    }
    if (!cv::platform::settingsWrite("Calorvane", "Options", argv[1], argv[2])) {
        std::fprintf(stderr, "calorvane-setopt: cannot write %s\n",
                     cv::platform::settingsStorePath().c_str());
        return 1;
    }
    return 0;
}

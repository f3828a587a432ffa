// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace cv::commands {

// A command that could not be carried out to its end: which field stopped it
// and why. The fields before it have been stored.
struct CommandFault {
    std::string command;     // the whole command text, key included
    int field = 0;           // 1-based field of a compound command; 1 for a single value
    int32_t number = 0;      // the error number (9 a missing field, 13 not a number, 6 out of range)
    std::string description; // the error's description
};

// What the stamp commands and the options-tool link need from the main window,
// which implements it. Every call comes on the user-interface thread, from
// inside a command or a link operation.
class StampHost {
public:
    virtual ~StampHost() = default;

    // Redraws the stamp with the current reading. With picChange the picture is
    // read again from SkinFile (a missing file is reported by the renderer).
    virtual void DrawTemper(bool picChange) = 0;
    // Sets the temperature client's request tag (strZapros).
    virtual void SetZapros(const std::string& strZapros) = 0;
    // The current reading in the given temperature format (GetTemperFormat).
    virtual std::string TemperText(int format) = 0;
    // A command stopped at a faulty field. The default ignores it, as the
    // sender has no way to hear of it; the main window may log it.
    virtual void CommandFailed(const CommandFault& fault) { (void)fault; }
    // The options tool saved the alert settings ("N="): they are read again.
    virtual void AlertsChanged() {}
};

} // namespace cv::commands

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/StampHost.h"
#include "settings/INI_Class.h"
#include "settings/ProgramState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace cv::commands {

// The stamp command language and the hidden command box `txtMsg` it arrives
// in. A command is KEY=value: a letter, "=", and the value; the compound
// commands "A=", "P=" and "p=" carry fields separated by "|". Commands write
// the stamp parameters and picture colour adjustment of the ProgramState, the
// selected picture below, and the options tool's handle, and redraw the stamp
// through the host.
//
// A command whose field is missing or does not convert keeps every field
// stored before the faulty one, stores nothing after it, is reported to the
// host (StampHost::CommandFailed) and still redraws the stamp as its key
// would, so that the stamp always shows the values it holds. Nothing throws out
// of setText().
//
// The main window owns one instance for the whole run; everything runs on the
// user-interface thread.
class StampCommands {
public:
    StampCommands(ProgramState& state, StampHost& host);

    // The text of `txtMsg`; it starts as "txtMsgText".
    const std::string& text() const { return text_; }
    // Sets the text of `txtMsg`, which runs the change handler at once (also
    // when the text is the same as before: a sender may repeat a command).
    void setText(const std::string& text);
    // The change handler: parses and carries out the command in the box.
    void txtMsg_Change();

    // Applies the stored configuration: "A=" followed by the "Selected" value
    // of the "General" section of the catalogue file (IniPath). An absent or
    // empty value changes nothing. Called once, by start-up.
    void FileFromIni(const INI_Class& ini);
    // Sets the client's request tag: ZaprosPrefix and the catalogue code of
    // SkinName ("????" when it is not catalogued).
    void ChangeZapros();

    // Main window variables written by the commands.
    std::string SkinName;     // the selected picture, relative to SkinDir
    std::string SkinFile;     // SkinDir + SkinName
    std::string ZaprosPrefix; // request-tag prefix, for example "CvA_16_"; set by start-up
    int32_t OptWnd = 0;       // the options tool's handle; only a positive value counts

    // The fault of the last command, if it stopped early.
    const std::optional<CommandFault>& lastFault() const { return lastFault_; }

private:
    void dispatch(const std::string& key, const std::string& value, int& field);
    void commandA(const std::string& value, int& field);
    void commandP(const std::string& value, int& field);
    void commandLowerP(const std::string& value, int& field);

    ProgramState& state_;
    StampHost& host_;
    std::string text_ = "txtMsgText";
    std::optional<CommandFault> lastFault_;
};

} // namespace cv::commands

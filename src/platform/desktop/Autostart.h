// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::platform {

// Start with the operating system, as the per-user XDG autostart entry
// $XDG_CONFIG_HOME/autostart/Calorvane.desktop (~/.config/autostart/ when the
// variable is unset or not absolute). The entry's Exec line is the program's
// command, one argument per element, quoted by the Desktop Entry rules so that
// a program folder holding a space, "$", "%", "\"" or a backslash still
// launches (a program whose path holds '%' is started through /usr/bin/env,
// because GLib's launchers cannot find it otherwise). Nothing here runs a
// shell or a program.

// The program an entry should start for the program file at `program`: the
// installed launcher <prefix>/bin/<name> when the program lies in an installed
// program folder <prefix>/lib/calorvane/<name> and that launcher is there (a
// regular file that may be run), else `program` itself. The launcher sets up
// what the program needs around it, and its path stays the same when the
// program folder moves.
std::string autostartProgramFor(const std::string& program);

// The full path of the entry file.
std::string autostartEntryPath();

// The Exec value for a command, exactly as it is written into the file: every
// argument that needs it is put in double quotes with its inner '"', '`', '$'
// and '\' escaped, '%' is doubled, and the string-level escapes of the file
// (backslash, newline, tab, carriage return) are applied last.
std::string execValueFor(const std::vector<std::string>& command);

// The reverse of execValueFor: the argument vector of an Exec value as it
// stands in the file. Field codes other than "%%" (such as %f or %U) are
// dropped, as a launcher with nothing to pass would. Returns nullopt for a
// value that breaks the rules (an unclosed quote, a reserved character outside
// quotes, an empty command).
std::optional<std::vector<std::string>> parseExecValue(std::string_view value);

// The command of the entry in place: nullopt when there is no entry file, it
// cannot be read, it has no usable Exec in its [Desktop Entry] group, or it is
// switched off (Hidden=true, or X-GNOME-Autostart-enabled=false).
std::optional<std::vector<std::string>> readAutostartCommand();

// Writes the entry for the command atomically (a temporary file in the same
// folder, flushed to disk, then renamed over the old entry), creating the
// folder with mode 0700 if needed. Returns false, leaving any old entry as it
// was, when something refuses the write.
bool writeAutostartEntry(const std::vector<std::string>& command);

// Deletes the entry. Returns true when it was deleted.
bool removeAutostartEntry();

} // namespace cv::platform

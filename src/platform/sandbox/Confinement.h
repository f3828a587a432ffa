// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace cv::platform {

// A process confining its own file-system access for the rest of its life:
// after confineFiles() it (and every child it starts later) can reach files
// only as the rules allow, and can write, create, remove, rename or truncate
// nothing beyond what a rule grants. On Linux this is the kernel's Landlock;
// elsewhere it is not available and says so.

// What a rule grants beneath its path.
enum FileAccess : unsigned {
    ReadFiles = 1,    // read files (and list folders, for a folder)
    ExecuteFiles = 2, // run programs
    WriteFiles = 4,   // write into files that exist (for a device such as /dev/null)
};

// A folder (everything beneath it) or a single file, and what is allowed there.
// The path is resolved when the rule is made: a folder reached through a link
// grants access beneath the link's target.
struct FileRule {
    std::string path;
    unsigned access = ReadFiles;
};

struct Confinement {
    bool confined = false;
    int abi = 0;                      // the kernel interface's version in use, 0 when none
    std::string error;                // why the process is not confined
    std::vector<std::string> missing; // rule paths that were not there: nothing was granted for them
};

// The kernel interface's version (1 and up), or 0 with the reason in `why`
// when the kernel lacks it, has it turned off, or a system-call filter refuses it.
int confinementVersion(std::string* why = nullptr);

// Confines the calling process. Call it before starting any thread: threads
// already running stay as they were. It first sets no-new-privileges, which
// the kernel requires and which also keeps a set-user-id program started
// later from gaining rights. On failure nothing is confined (no-new-privileges
// may already be set) and `error` says why.
Confinement confineFiles(const std::vector<FileRule>& rules);

// The rules in words, for a log line: "read /srv/a, read+execute /, write /dev/null";
// "no file access" for none.
std::string describeRules(const std::vector<FileRule>& rules);

} // namespace cv::platform

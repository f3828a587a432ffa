// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a program the client starts: writes its arguments, one a
// line, to the file named by the environment variable CV_ARGDUMP_FILE.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("CV_ARGDUMP_FILE");
    if (!out) return 1;
    const std::string tmp = std::string(out) + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    // The file appears whole, so a reader never sees half of it.
    return std::rename(tmp.c_str(), out) == 0 ? 0 : 1;
}

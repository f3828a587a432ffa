// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Autostart.h"

#include "platform/stores/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::platform {

namespace {

// Keeps one autostart file for the current user: writes it, reads its command back and deletes it.
// Writing goes from writeAutostartEntry through needsEnv and execValueFor into a temporary file
// that is renamed into place; reading goes from readAutostartCommand through parseExecValue and
// takes off the env prefix that writing may have put in front. Nothing is cached: the location is
// worked out from the environment at each call, so a changed XDG_CONFIG_HOME or HOME makes later
// calls work on another file.
constexpr const char* kEntryName = "Calorvane.desktop";
// An entry is a handful of short lines; anything much bigger is not ours and
// is not read into memory.
constexpr size_t kMaxEntryBytes = 64 * 1024;

std::string configHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The base-directory rules say a relative value is to be ignored.
    if (xdg && xdg[0] == '/') return xdg;
    // HOME counts only when absolute; otherwise the user database supplies the folder. If both
    // fail, home stays empty and the result is "/.config".
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        home = h;
    else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    return home + "/.config";
}

std::string autostartFolder() {
    return configHome() + "/autostart";
}

// GLib's launchers (GNOME's session among them) look the program up by the
// Exec value's first argument before they expand "%%" to "%", so they never
// find a program whose path holds a '%'. Such a program is started through
// env(1), whose own path has none; env takes an argument holding '=' for a
// variable, so a path with '=' as well keeps the plain form.
constexpr const char* kEnv = "/usr/bin/env";

// "/opt/50%/app" gives true; "/opt/a=b%/app" gives false, since env would read it as a variable to
// set.
bool needsEnv(const std::string& program) {
    return program.find('%') != std::string::npos && program.find('=') == std::string::npos;
}

// Characters that force an argument into quotes.
bool isReserved(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '"':
    case '\'':
    case '\\':
    case '>':
    case '<':
    case '~':
    case '|':
    case '&':
    case ';':
    case '$':
    case '*':
    case '?':
    case '#':
    case '(':
    case ')':
    case '`':
        return true;
    default:
        return false;
    }
}

// Creates every missing folder of the path with mode 0700.
bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Stops at each '/' and once more at the end, so "/home/u/.config" is checked as "/home",
    // "/home/u" and "/home/u/.config". Starting at 1 steps over the leading slash, which would
    // otherwise give an empty part.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        struct stat st {};
        // stat follows symbolic links, so a link to a folder counts as a folder.
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // EEXIST is accepted because another process may create the folder between the stat and
        // this call.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// write may take only part of the data, so the loop goes on from what was taken. A call
// interrupted by a signal is repeated.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Dropping '\r' lets a file with CRLF line ends be read too. Blanks inside an argument are not at
// risk, because execValueFor puts such an argument in quotes.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

} // namespace

// Works on the text of the path first: "/usr/lib/calorvane/app" has the prefix "/usr" and so the
// launcher "/usr/bin/app". The file system is asked only about that launcher, and each check that
// fails gives the program back unchanged.
std::string autostartProgramFor(const std::string& program) {
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos || slash + 1 == program.size()) return program;
    const std::string folder = program.substr(0, slash);
    constexpr std::string_view kInstalledFolder = "/lib/calorvane";
    if (folder.size() < kInstalledFolder.size() ||
        folder.compare(folder.size() - kInstalledFolder.size(), kInstalledFolder.size(), kInstalledFolder) != 0)
        return program;
    const std::string prefix = folder.substr(0, folder.size() - kInstalledFolder.size());
    const std::string launcher = prefix + "/bin/" + program.substr(slash + 1);
    struct stat st {};
    if (stat(launcher.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(launcher.c_str(), X_OK) != 0)
        return program;
    return launcher;
}

std::string autostartEntryPath() {
    return autostartFolder() + "/" + kEntryName;
}

std::string execValueFor(const std::vector<std::string>& command) {
    // First the quoting level of the Exec key, then the string level of the
    // file; the order matters, because the string level doubles every
    // backslash the quoting level wrote.
    std::string quoted;
    for (size_t i = 0; i < command.size(); ++i) {
        const std::string& arg = command[i];
        if (i) quoted += ' ';
        // An empty argument has to be written as "" or it would vanish between the blanks.
        bool needQuotes = arg.empty();
        for (char c : arg)
            needQuotes = needQuotes || isReserved(c);
        if (needQuotes) quoted += '"';
        for (char c : arg) {
            if (needQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
            quoted += c;
            // Doubled inside and outside quotes alike, since '%' starts a field code in both; it
            // does not force quotes by itself.
            if (c == '%') quoted += '%';
        }
        if (needQuotes) quoted += '"';
    }
    // For the argument a$b the first level gives "a\$b" with its quotes, and this pass makes it
    // "a\\$b". An argument's single backslash ends up as four in the file.
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

// Undoes the two levels of execValueFor in the opposite order: string escapes first, then quotes
// and percent signs. Swapping them would take the doubled backslashes of the file for quoting
// escapes.
std::optional<std::vector<std::string>> parseExecValue(std::string_view value) {
    // The string level first.
    std::string s;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char n = value[i + 1];
            if (n == 's' || n == 'n' || n == 't' || n == 'r' || n == '\\') {
                s += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : '\\';
                ++i;
                continue;
            }
        }
        // A backslash before any other character stays as it is, and that character is handled in
        // the next round.
        s += c;
    }

    std::vector<std::string> args;
    std::string cur;
    // inWord is kept apart from cur being empty, so that "" still yields an empty argument.
    bool inWord = false, inQuotes = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < s.size() &&
                       (s[i + 1] == '"' || s[i + 1] == '`' || s[i + 1] == '$' || s[i + 1] == '\\')) {
                cur += s[++i];
            } else if (c == '%') {
                // A '%' with nothing after it makes the whole value invalid; a field code such as
                // %f is consumed and adds nothing.
                if (i + 1 >= s.size()) return std::nullopt;
                if (s[++i] == '%') cur += '%';
            } else {
                cur += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) args.push_back(std::move(cur));
            cur.clear();
            inWord = false;
            continue;
        }
        if (c == '"') {
            inQuotes = true;
            inWord = true;
            continue;
        }
        if (c == '%') {
            if (i + 1 >= s.size()) return std::nullopt;
            if (s[++i] == '%') {
                cur += '%';
                inWord = true;
            } else if (!inWord && (i + 1 >= s.size() || s[i + 1] == ' ' || s[i + 1] == '\t')) {
                // A field code standing alone is an argument a launcher would leave out.
                continue;
            }
            // A field code joined to other text loses only itself: --file=%f becomes --file=.
            inWord = true;
            continue;
        }
        if (isReserved(c)) return std::nullopt;
        cur += c;
        inWord = true;
    }
    if (inQuotes) return std::nullopt;
    if (inWord) args.push_back(std::move(cur));
    // Only the program, the first argument, must not be empty; later arguments may be.
    if (args.empty() || args[0].empty()) return std::nullopt;
    return args;
}

std::optional<std::vector<std::string>> readAutostartCommand() {
    // Read without blocking, and only a regular file of sensible size.
    const FileRead read = readFile(autostartEntryPath(), kMaxEntryBytes);
    if (read.status != ReadStatus::Ok) return std::nullopt;
    const std::string& bytes = read.bytes;

    std::optional<std::string> exec;
    bool inMain = false, off = false;
    size_t pos = 0;
    // The bound is inclusive, and a last line without '\n' is read as well. After it pos is size +
    // 1, which ends the loop.
    while (pos <= bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = trim(std::string_view(bytes).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Another group header switches this off, so an Exec line in an action group is not
            // taken for the main one.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(std::string_view(line).substr(0, eq));
        std::string val = trim(std::string_view(line).substr(eq + 1));
        // The first Exec line wins, whereas one switching-off line anywhere in the group is
        // enough.
        if (key == "Exec" && !exec)
            exec = val;
        else if (key == "Hidden" && val == "true")
            off = true;
        else if (key == "X-GNOME-Autostart-enabled" && val == "false")
            off = true;
    }
    if (!exec || off) return std::nullopt;
    // The env prefix is removed only where writeAutostartEntry would have added it, so callers get
    // back the command they passed in. An entry that uses env for another program keeps it.
    auto command = parseExecValue(*exec);
    if (command && command->size() > 1 && (*command)[0] == kEnv && needsEnv((*command)[1]))
        command->erase(command->begin());
    return command;
}

bool writeAutostartEntry(const std::vector<std::string>& command) {
    if (command.empty() || command[0].empty()) return false;
    for (const std::string& arg : command)
        if (arg.find('\0') != std::string::npos) return false;
    const std::string folder = autostartFolder();
    if (!makeFolders(folder)) return false;

    std::vector<std::string> exec;
    // Only the program's own path decides this; a '%' in a later argument needs no env.
    if (needsEnv(command[0])) exec.push_back(kEnv);
    exec.insert(exec.end(), command.begin(), command.end());
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Calorvane\n"
                             "Comment=Термометр на рабочем столе\n"
                             "Exec=" +
                             execValueFor(exec) +
                             "\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";

    // The temporary file lies in the target folder because rename cannot cross file systems.
    // mkostemp replaces the X characters in place, so tmpl then holds the real name for the rename
    // or the unlink.
    std::string tmpl = folder + "/.Calorvane.desktop.XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates the file with mode 0600, hence the fchmod. The fsync must come before the
    // rename, or a crash could leave the entry's name on incomplete contents.
    bool ok = writeAll(fd, text) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is closed even after a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmpl.c_str(), autostartEntryPath().c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // The rename itself reaches the disk only with the folder.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The entry is already in place here, so a folder that cannot be opened or synced does not
    // turn the result into a failure.
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool removeAutostartEntry() {
    // Also false when there was no entry to delete.
    return ::unlink(autostartEntryPath().c_str()) == 0;
}

} // namespace cv::platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/UserCatalogue.h"

#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"
#include "settings/INI_Class.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace cv {

namespace {

// Reads skin catalogues into folder lists, merges what the shipped one adds into the user's copy,
// and saves a chosen look there. A folder's index in its list is its section number, and a
// picture's index plus one is its key, so reading, merging and writing all depend on the order of
// the lists. ChooseCatalogue checks the user's file before relying on it and merges in memory
// only. KeepUserCatalogue makes the same choice again, writes the recorded additions to disk and
// stores the selection last.
constexpr int kMaxFolder = 40;
constexpr int kMaxPicture = 80;
constexpr size_t kFieldsOfSelected = 22;

std::string dirSection(int n) {
    return "Dir" + std::to_string(n);
}

// Zero-pads so that codes keep a fixed width: section 3 with picture 12 gives "0312". The limits
// of 40 and 80 keep both parts within two digits.
std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Without a bar, find returns npos and substr keeps the whole value.
std::string pictureFile(const std::string& value) {
    return value.substr(0, value.find('|'));
}

} // namespace

std::vector<CatalogueFolder> ReadCatalogueFolders(const INI_Class& ini, std::string_view iniPath) {
    std::vector<CatalogueFolder> folders;
    for (int d = 0; d <= kMaxFolder; ++d) {
        CatalogueFolder f;
        f.path = ini.ReadINIKey(dirSection(d), "Path", iniPath, "");
        if (f.path.empty()) break;
        for (int p = 1; p <= kMaxPicture; ++p) {
            std::string value = ini.ReadINIKey(dirSection(d), "Pic" + std::to_string(p), iniPath, "");
            if (value.empty()) break;
            f.pictures.push_back(std::move(value));
        }
        // A folder without pictures is kept too, since dropping it would shift the section numbers
        // of those after it.
        folders.push_back(std::move(f));
    }
    return folders;
}

SkinCatalog CatalogueEntries(const std::vector<CatalogueFolder>& folders) {
    SkinCatalog catalog;
    for (size_t d = 0; d < folders.size(); ++d)
        for (size_t p = 0; p < folders[d].pictures.size(); ++p)
            catalog.push_back({folders[d].path + "\\" + pictureFile(folders[d].pictures[p]),
                               twoDigits(static_cast<int>(d)) + twoDigits(static_cast<int>(p + 1))});
    return catalog;
}

// Folders match by exact path and pictures by the name before the bar, so a difference after the
// bar alone adds nothing.
std::vector<AddedEntry> MergeCatalogueFolders(std::vector<CatalogueFolder>& user,
                                              const std::vector<CatalogueFolder>& shipped) {
    std::vector<AddedEntry> added;
    for (const CatalogueFolder& s : shipped) {
        auto u = std::find_if(user.begin(), user.end(), [&](const CatalogueFolder& f) { return f.path == s.path; });
        bool isNew = false;
        if (u == user.end()) {
            // At 41 folders no new one fits, but the loop goes on, because a later shipped folder
            // may still match an existing path.
            if (user.size() > static_cast<size_t>(kMaxFolder)) continue;
            user.push_back({s.path, {}});
            // push_back may reallocate the vector and invalidate the iterator, so it is taken
            // anew.
            u = user.end() - 1;
            isNew = true;
        }
        const int section = static_cast<int>(u - user.begin());
        for (const std::string& pic : s.pictures) {
            // The search covers pictures appended earlier in this loop, so a duplicate within the
            // shipped folder is added once.
            const bool present = std::any_of(u->pictures.begin(), u->pictures.end(), [&](const std::string& v) {
                return pictureFile(v) == pictureFile(pic);
            });
            if (present || u->pictures.size() >= static_cast<size_t>(kMaxPicture)) continue;
            u->pictures.push_back(pic);
            // The size after the append is the one-based key: a folder that held three pictures
            // gives the new one key 4.
            added.push_back({section, static_cast<int>(u->pictures.size()), isNew, s.path, pic});
            isNew = false; // the folder's "Path" goes with its first picture
        }
    }
    return added;
}

std::string UserCataloguePath() {
    return platform::configDir() + "/Calorvane.ini";
}

std::string CatalogueProblem(const INI_Class& ini, std::string_view iniPath) {
    const std::string native = platform::nativePath(iniPath);
    // A path without a slash is checked against the current folder, ".".
    const size_t slash = native.rfind('/');
    if (const std::string foreign = platform::foreignFolderProblem(slash == std::string::npos ? "." : native.substr(0, slash));
        !foreign.empty())
        return "is in a folder that " + foreign;
    // The file is read as the catalogue reader reads it, with the same cap, so
    // that what is refused here is what that reader would refuse.
    const platform::FileRead read = platform::readFile(native);
    switch (read.status) {
    case platform::ReadStatus::Ok:
        break;
    case platform::ReadStatus::Absent:
        return "does not exist";
    case platform::ReadStatus::NotRegular:
        return "is not a regular file";
    case platform::ReadStatus::TooLarge:
        return "is larger than " + std::to_string(platform::kMaxStoreFileBytes >> 20) + " MiB";
    case platform::ReadStatus::Unreadable:
        return "cannot be read";
    }
    if (read.bytes.empty()) return "is empty";
    // A text catalogue never holds a NUL byte; random or binary data does.
    if (read.bytes.find('\0') != std::string::npos) return "is not a text file (it holds NUL bytes)";
    const std::string selected = ini.ReadINIKey("General", "Selected", native, "");
    // There is one field more than there are bars, so 21 bars are enough, while a missing value
    // counts as a single field and is refused.
    if (static_cast<size_t>(std::count(selected.begin(), selected.end(), '|')) + 1 < kFieldsOfSelected)
        return "has no complete \"Selected\" configuration";
    // ReadCatalogueFolders stops at the first empty "Path", so without this one it would return no
    // folders.
    if (ini.ReadINIKey("Dir0", "Path", native, "").empty()) return "has no skin folder";
    return "";
}

CatalogueChoice ChooseCatalogue(const INI_Class& ini, const FolderPaths& paths) {
    CatalogueChoice c;
    const std::string user = UserCataloguePath();
#ifdef _WIN32
    c.exists = platform::fileIdentity(user).error != ENOENT;
#else
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing and goes on to
    // CatalogueProblem.
    c.exists = ::lstat(user.c_str(), &st) == 0;
#endif
    // Needed on both branches: as the source of the merge, or as the catalogue itself.
    const std::vector<CatalogueFolder> shipped = ReadCatalogueFolders(ini, paths.IniPath);
    if (c.exists) c.problem = CatalogueProblem(ini, user);
    if (c.exists && c.problem.empty()) {
        c.path = user;
        c.perUser = true;
        c.folders = ReadCatalogueFolders(ini, user);
        c.added = MergeCatalogueFolders(c.folders, shipped);
    } else {
        c.path = paths.IniPath;
        c.folders = shipped;
    }
    // Built after the merge, so that added pictures get codes as well.
    c.entries = CatalogueEntries(c.folders);
    return c;
}

bool KeepUserCatalogue(const INI_Class& ini, const FolderPaths& paths, const std::string& selected, bool fresh,
                       std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const std::string user = UserCataloguePath();
    if (const std::string foreign = platform::foreignFolderProblem(platform::configDir()); !foreign.empty())
        return fail("the folder " + platform::configDir() + " " + foreign);
    // Chosen before anything is written, so the additions are worked out against the user's file
    // as it stands.
    CatalogueChoice choice = ChooseCatalogue(ini, paths);
    if (fresh || !choice.perUser) {
        const std::optional<std::string> bytes = platform::readWholeFile(paths.IniPath);
        if (!bytes) return fail("the shipped catalogue " + paths.IniPath + " cannot be read");
        if (!platform::writeFileAtomically(user, *bytes, 0644)) return fail(user + ": " + std::strerror(errno));
        // The fresh copy already holds the shipped pictures, so additions worked out against the
        // old file no longer apply.
        choice.added.clear();
    }
    // Written in merge order, with a new section's "Path" before its pictures, because a section
    // without one ends the reader's list.
    for (const AddedEntry& a : choice.added) {
        if (a.newFolder && !ini.WriteInIKey(dirSection(a.section), "Path", a.path, user))
            return fail(user + " cannot be written");
        if (!ini.WriteInIKey(dirSection(a.section), "Pic" + std::to_string(a.key), a.picture, user))
            return fail(user + " cannot be written");
    }
    // Written last, so a failure among the additions leaves the selection in the file as it was.
    if (!ini.WriteInIKey("General", "Selected", selected, user)) return fail(user + " cannot be written");
    return true;
}

} // namespace cv

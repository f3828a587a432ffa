// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ProgramState.h"
#include "settings/SkinCatalog.h"

#include <string>
#include <string_view>
#include <vector>

namespace cv {

class INI_Class;

// The per-user skin catalogue. The shipped catalogue beside the program is read
// only; the user's choice of look lives in a copy of it,
// configDir()/Calorvane.ini, which the options tool creates (a byte copy of the
// shipped file, so it keeps its code page) and then edits in place. The program
// reads the per-user catalogue when it exists and is sound, the shipped one
// otherwise, for "Selected" and for the entries.
//
// After an upgrade the shipped catalogue may list pictures the user's copy
// does not. They are merged in: a folder whose "Path" the copy lacks is
// appended as a new folder section, a picture a folder of the copy lacks is
// appended as that folder's next picture key. Entries already in the copy keep
// their sections and keys, so their request-tag codes never change. The
// program merges in memory only; the tool writes the merged entries when it
// keeps a choice, with the same numbering.

// One folder section of a catalogue: its "Path" and its picture values
// ("file|anything"), read with the rules of ReadSkinCatalog.
struct CatalogueFolder {
    std::string path;
    std::vector<std::string> pictures;
};
std::vector<CatalogueFolder> ReadCatalogueFolders(const INI_Class& ini, std::string_view iniPath);
// The entries of the folders, folder by folder, with their codes.
SkinCatalog CatalogueEntries(const std::vector<CatalogueFolder>& folders);

// One picture the shipped catalogue adds to the user's copy.
struct AddedEntry {
    int section = 0;     // the "Dir" number it goes to
    int key = 0;         // the "Pic" number
    bool newFolder = false; // the section is new: its "Path" is written first
    std::string path;    // the folder's "Path"
    std::string picture; // the picture value
};
// Appends to `user` what `shipped` has and it lacks, within the catalogue's
// limits (41 folders, 80 pictures each); returns what was appended.
std::vector<AddedEntry> MergeCatalogueFolders(std::vector<CatalogueFolder>& user,
                                              const std::vector<CatalogueFolder>& shipped);

// The per-user catalogue's path: configDir() + "/Calorvane.ini".
std::string UserCataloguePath();

// Why a catalogue file cannot serve as the per-user catalogue, or "" when it
// can: it must be a regular, readable, non-empty file within the stores' cap
// (platform::kMaxStoreFileBytes, as every catalogue read), without NUL bytes,
// with a "Selected" of 22 fields and at least one folder.
std::string CatalogueProblem(const INI_Class& ini, std::string_view iniPath);

// Which catalogue the program reads, and what it holds.
struct CatalogueChoice {
    std::string path;     // the file whose "Selected" is applied
    bool perUser = false; // it is the per-user catalogue
    bool exists = false;  // a per-user catalogue exists (sound or not)
    std::string problem;  // why an existing per-user catalogue was not used
    std::vector<CatalogueFolder> folders; // merged
    std::vector<AddedEntry> added;        // what the merge added to the per-user folders
    SkinCatalog entries;                  // CatalogueEntries(folders)
};
// The per-user catalogue when it exists and is sound (merged with the shipped
// one at paths.IniPath), otherwise the shipped one.
CatalogueChoice ChooseCatalogue(const INI_Class& ini, const FolderPaths& paths);

// Keeps a choice in the per-user catalogue: creates it as a copy of the shipped
// file when it does not exist or `fresh` is set (a reset, or a damaged copy),
// writes the merged entries and then "Selected". Every write is atomic; false
// with a reason when any of them fails (the file then holds what was written
// before the failure, always a sound catalogue).
bool KeepUserCatalogue(const INI_Class& ini, const FolderPaths& paths, const std::string& selected, bool fresh,
                       std::string* error);

} // namespace cv

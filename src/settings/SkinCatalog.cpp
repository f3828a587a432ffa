// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SkinCatalog.h"

#include "settings/INI_Class.h"
#include "settings/UserCatalogue.h"

namespace cv {

// Builds the catalogue in two steps: the folder sections are read, then flattened into coded
// entries.
SkinCatalog ReadSkinCatalog(const INI_Class& ini, std::string_view iniPath) {
    return CatalogueEntries(ReadCatalogueFolders(ini, iniPath));
}

} // namespace cv

#include "settings/SkinCatalog.h"

#include "settings/INI_Class.h"

namespace cv {

namespace {

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace

SkinCatalog ReadSkinCatalog(const INI_Class& ini, std::string_view iniPath) {
    constexpr int kMaxFolder = 40;
    constexpr int kMaxPicture = 80;
    auto dirSection = [](int n) { return "Dir" + std::to_string(n); };

    int folders = 0;
    while (folders <= kMaxFolder && !ini.ReadINIKey(dirSection(folders), "Path", iniPath, "").empty())
        ++folders;

    SkinCatalog catalog;
    for (int d = 0; d < folders; ++d) {
        const std::string prefix = ini.ReadINIKey(dirSection(d), "Path", iniPath, "") + "\\";
        for (int p = 1; p <= kMaxPicture; ++p) {
            const std::string value = ini.ReadINIKey(dirSection(d), "Pic" + std::to_string(p), iniPath, "");
            if (value.empty()) break;
            catalog.push_back({prefix + value.substr(0, value.find('|')), twoDigits(d) + twoDigits(p)});
        }
    }
    return catalog;
}

} // namespace cv

#include "render/FontFamilies.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace cv::render {

namespace {

QString resolvedFamily(const QString& name) {
    QFont font(name);
    font.setPixelSize(16);
    return QFontInfo(font).family();
}

// What the configuration draws for a name no font can have: its default.
const QString& defaultFamily() {
    static const QString family = resolvedFamily(QStringLiteral("Calorvane-NoSuchFamily-7f3d"));
    return family;
}

} // namespace

std::optional<QString> resolveFontFamily(const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const QString& family : QFontDatabase::families())
        if (family.compare(wanted, Qt::CaseInsensitive) == 0)
            return family;
    const QString stand = resolvedFamily(wanted);
    if (stand.isEmpty())
        return std::nullopt;
    if (stand.compare(defaultFamily(), Qt::CaseInsensitive) != 0)
        return stand;
    if (wanted.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0 &&
        (stand.startsWith(QStringLiteral("Liberation Sans"), Qt::CaseInsensitive) ||
         stand.startsWith(QStringLiteral("Arimo"), Qt::CaseInsensitive)))
        return stand;
    return std::nullopt;
}

} // namespace cv::render

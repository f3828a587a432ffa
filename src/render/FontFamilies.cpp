#include "render/FontFamilies.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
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

std::optional<QString> lookUp(const QString& name) {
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

} // namespace

std::optional<QString> resolveFontFamily(const QString& name) {
    // Asking the font configuration costs more than the rest of a redraw's
    // text, and a stamp asks for the same name at every redraw, so answers
    // are remembered for the run (a font installed meanwhile is seen at the
    // next start).
    static QHash<QString, std::optional<QString>> answers;
    const auto known = answers.constFind(name);
    if (known != answers.constEnd())
        return *known;
    std::optional<QString> answer = lookUp(name);
    if (answers.size() > 64)
        answers.clear();
    answers.insert(name, answer);
    return answer;
}

} // namespace cv::render

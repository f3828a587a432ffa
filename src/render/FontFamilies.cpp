// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/FontFamilies.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QStringList>

#ifdef CV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace cv::render {

namespace {

#ifdef CV_HAVE_FONTCONFIG
// The family the font configuration draws for a name, as it matches a
// pattern: its aliases and substitutions applied, no font file opened.
QString resolvedFamily(const QString& name) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return {};
    const QByteArray utf8 = name.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString family;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
        family = QString::fromUtf8(reinterpret_cast<const char*>(value));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}
#else
QString resolvedFamily(const QString& name) {
    QFont font(name);
    font.setPixelSize(16);
    return QFontInfo(font).family();
}
#endif

// What the configuration draws for a name no font can have: its default.
const QString& defaultFamily() {
    static const QString family = resolvedFamily(QStringLiteral("Calorvane-NoSuchFamily-7f3d"));
    return family;
}

std::optional<QString> lookUp(const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    // Only the one name is asked for; the answer for an installed family is
    // that family under its own spelling.
    const QString stand = resolvedFamily(wanted);
    if (stand.isEmpty())
        return std::nullopt;
    if (stand.compare(wanted, Qt::CaseInsensitive) == 0)
        return stand;
    if (QFontDatabase::hasFamily(wanted))
        return wanted;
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

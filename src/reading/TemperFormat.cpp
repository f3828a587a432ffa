// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/TemperFormat.h"

#include "base/NumberText.h"
#include "base/Texts.h"

// A build without Qt (the Windows build of the layers without windows) takes
// only the formats; the tooltip with its translated line needs Qt.
#ifndef CALORVANE_CORE_ONLY
#include <QCoreApplication>
#include <QString>
#endif

#include <cmath>
#include <cstdio>

namespace cv::reading {

namespace {

std::string CommaToPoint(std::string s) {
    if (auto p = s.find(','); p != std::string::npos)
        s[p] = '.';
    return s;
}

// What stands for the number of a reading that is not a finite number (a
// cached value and a correction that add up to infinity), so that every
// display still shows something.
constexpr const char* kNoNumber = "?";

} // namespace

std::string GetTemperFormat(double reading, int format) {
    const char* pattern = format > 4 ? "+0;-0" : "+0.0;-0.0";
    std::string text = std::isfinite(reading)
                           ? CommaToPoint(formatPattern(reading, pattern, Rounding::HalfAwayFromZero))
                           : std::string(kNoNumber);
    const int k = format > 4 ? format - 4 : format + 1;
    static const char* const kSuffix[] = {"", "", "\u00B0", " \u00B0", "\u00B0C", " \u00B0C"};
    if (k >= 1 && k <= 5)
        text += kSuffix[k];
    return text;
}

std::string TooltipText(double reading, const DateTime& time) {
    std::string text = std::isfinite(reading) ? formatPattern(reading, "+0.0;-0.0", Rounding::HalfAwayFromZero)
                                              : std::string(kNoNumber);
    char date[32];
    char clock[16];
    std::snprintf(date, sizeof date, "%d.%02d.%04d", time.day(), time.month(), time.year());
    std::snprintf(clock, sizeof clock, "%02d:%02d", time.hour(), time.minute());
    // Only the word between the date and the time is the language's.
    return text + " \u00B0C\r\n" + textArg(translate("TemperFormat", "%1 в %2"), {date, clock});
}

#ifndef CALORVANE_CORE_ONLY
std::string ClientTooltip(bool hasReading, double reading, const DateTime& time,
                          const std::vector<std::string>& unanswered, size_t maxChars) {
    QString tip = hasReading ? QString::fromStdString(TooltipText(reading, time))
                             : QString::fromUtf8(kNoNumber) + QString::fromUtf8(" \u00B0C");
    if (unanswered.empty()) return tip.toStdString();
    tip += QStringLiteral("\r\n");
    const QString line = QCoreApplication::translate("ClientTooltip", "нет ответа: %1");
    const QString head = tip + line.arg(QString()); // what the list is not
    QString list;
    for (const std::string& e : unanswered)
        list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(e);
    const auto length = [](const QString& s) { return static_cast<size_t>(s.toUcs4().size()); };
    if (maxChars != 0 && length(head) + length(list) > maxChars) {
        // Cut by whole characters, leaving room for the ellipsis.
        QList<uint> chars = list.toUcs4();
        const size_t room = maxChars > length(head) + 1 ? maxChars - length(head) - 1 : 0;
        chars.resize(static_cast<qsizetype>(std::min(room, static_cast<size_t>(chars.size()))));
        list = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size()) +
               QString::fromUtf8("\u2026");
    }
    return (tip + line.arg(list)).toStdString();
}
#endif

} // namespace cv::reading

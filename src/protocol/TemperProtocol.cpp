// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/TemperProtocol.h"

#include "base/AppError.h"
#include "base/Cp1251.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace cv::protocol {

namespace {

// Comparing codes directly keeps the locale out, and a code page 1251 byte above 127, negative
// where char is signed, is simply no digit.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads 1..maxDigits decimal digits at s[i]; advances i.
std::optional<int> readDigits(std::string_view s, size_t& i, size_t minDigits, size_t maxDigits) {
    int v = 0;
    size_t n = 0;
    // Digits past maxDigits stay unread for the caller to trip over: the day of "123.01.2024"
    // reads as 12, then the expected point is a 3 and the date is refused.
    while (i < s.size() && isDigit(s[i]) && n < maxDigits) {
        v = v * 10 + (s[i] - '0');
        ++i;
        ++n;
    }
    if (n < minDigits) return std::nullopt;
    return v;
}

// Steps past c only on a match; the end of the text counts as a mismatch.
bool expect(std::string_view s, size_t& i, char c) {
    if (i < s.size() && s[i] == c) {
        ++i;
        return true;
    }
    return false;
}

// A whole number as the system's integer conversion reads it: optional blanks
// around, an optional sign and at least one digit; -32768..32767.
std::optional<int32_t> parseWhole16(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        v = v * 10 + (s[i] - '0');
        ++i;
        // The limit counts leading zeros too and keeps v at 999999 or less.
        if (++digits > 6) return std::nullopt;
    }
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (digits == 0 || i != s.size()) return std::nullopt;
    // The sign goes on before the range check, so -32768 passes while 32768 does not.
    if (negative) v = -v;
    if (v < -32768 || v > 32767) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Parses a number already known to be well formed ("-12.5", "3e-7"); reports
// overflow as nothing and underflow as a signed zero.
std::optional<double> convertDecimal(const std::string& text, std::string_view intDigits,
                                     std::string_view fracDigits, int64_t exponent, bool negative) {
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (res.ec == std::errc()) return v;
    // Out of range: decide by the decimal magnitude whether the value is too
    // large (not a number we can hold) or merely too small (zero).
    int64_t magnitude = 0;
    size_t first = intDigits.find_first_not_of('0');
    if (first != std::string_view::npos) {
        // The decimal point's place relative to the first significant digit: "12.5" gives 2, and
        // "0.005" gives -2 in the branch below.
        magnitude = static_cast<int64_t>(intDigits.size() - first);
    } else {
        size_t f = fracDigits.find_first_not_of('0');
        // Only zeros were given, so the value is zero whatever the exponent.
        if (f == std::string_view::npos) return negative ? -0.0 : 0.0;
        magnitude = -static_cast<int64_t>(f);
    }
    // 1e400 comes to 1 + 400 and is too large; 3e-400 comes to 1 - 400 and becomes zero.
    if (magnitude + exponent > 0) return std::nullopt;
    return negative ? -0.0 : 0.0;
}

} // namespace

std::optional<unsigned char> checkByte(std::string_view tagBytes) {
    int32_t sum = 0; // stands for a signed 16-bit accumulator
    // The bytes must be read unsigned, or letters above 127 would lower the sum. "Wexo" gives 87 +
    // 101 + 120 + 111 = 419, and 419 modulo 256 is 163.
    for (unsigned char c : tagBytes) {
        sum += c;
        if (sum > 32767) return std::nullopt;
    }
    return static_cast<unsigned char>(sum % 256);
}

// Sums the bytes after conversion, through the same checkByte that temperRequestTag uses, so both
// ends agree on the check.
char CheckChar(std::string_view tagUtf8) {
    const auto check = checkByte(toCp1251(tagUtf8));
    if (!check) throw AppError(kErrOverflow, "Overflow", "ctlTemper.CheckChar");
    return static_cast<char>(*check);
}

std::optional<std::string_view> temperRequestTag(std::string_view d) {
    if (d.size() < 4 || d[0] != 't' || d[1] != 'x') return std::nullopt;
    // Drops the two prefix bytes and the final check byte: a 7-byte request for "Wexo" leaves 7 -
    // 3 = 4. The result is a view into the datagram, so it must not outlive the caller's bytes.
    const std::string_view tag = d.substr(2, d.size() - 3);
    const auto check = checkByte(tag);
    // Without the cast a check byte such as 163 would compare as a negative number where char is
    // signed.
    if (!check || static_cast<unsigned char>(d.back()) != *check) return std::nullopt;
    return tag;
}

std::optional<std::string> encodeReadingReply(const DateTime& time, double temper) {
    if (!std::isfinite(temper)) return std::nullopt;
    char t[48];
    // A huge temperature is cut to fit the buffer, which does no harm: the reply is then still far
    // over 30 bytes and is refused below.
    std::snprintf(t, sizeof t, "%.1f", temper);
    std::string field = t;
    // A value such as -0.04 rounds to "-0.0".
    if (field == "-0.0") field = "0.0";
    char text[96];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d %s", time.day(), time.month(), time.year(),
                  time.hour(), time.minute(), time.second(), field.c_str());
    std::string out = text;
    // The time stamp and its two blanks take 20 bytes with a four-digit year, which leaves 10 for
    // the temperature.
    if (classifyReply(static_cast<int64_t>(out.size())) != ReplyKind::Reading) return std::nullopt;
    return out;
}

std::string buildTemperRequest(std::string_view tagUtf8) {
    // Computed first, so an overflow throws before any of the datagram is built.
    const char check = CheckChar(tagUtf8);
    std::string out = "tx";
    out += toCp1251(tagUtf8);
    out += check;
    return out;
}

std::string buildVersionRequest(std::string_view progIdUtf8) {
    return "v" + toCp1251(progIdUtf8);
}

// The encoder and both reply decoders take their length limits from here, so moving a bound
// changes all of them.
ReplyKind classifyReply(int64_t n) {
    if (n <= 0) return ReplyKind::Empty;
    if (n <= 5) return ReplyKind::Version;
    if (n <= 17) return ReplyKind::Ignored;
    if (n <= 30) return ReplyKind::Reading;
    return ReplyKind::TooLong;
}

std::optional<double> leadingDecimal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t intStart = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    const std::string_view intDigits = s.substr(intStart, i - intStart);
    std::string_view fracDigits;
    if (i < s.size() && s[i] == '.') {
        const size_t fracStart = ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        fracDigits = s.substr(fracStart, i - fracStart);
    }
    if (intDigits.empty() && fracDigits.empty()) return 0.0;
    int64_t exponent = 0;
    std::string expText;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // A separate cursor tries the exponent, so an "e" without digits after it is left out:
        // "3e+" reads as 3.
        size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) expNegative = s[j++] == '-';
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) {
                // Beyond a million the value is out of range either way.
                if (exponent < 1000000) exponent = exponent * 10 + (s[j] - '0');
                ++j;
            }
            if (expNegative) exponent = -exponent;
            expText = "e" + std::to_string(exponent);
        }
    }
    // The text is rebuilt because from_chars accepts no leading plus sign: "+.5e+3" becomes
    // "0.5e3".
    std::string text = negative ? "-" : "";
    text += intDigits.empty() ? std::string("0") : std::string(intDigits);
    if (!fracDigits.empty()) {
        text += '.';
        text += fracDigits;
    }
    text += expText;
    return convertDecimal(text, intDigits, fracDigits, exponent, negative);
}

std::optional<DateTime> parseReplyDateTime(std::string_view date, std::string_view time) {
    size_t i = 0;
    auto day = readDigits(date, i, 1, 2);
    if (!day || !expect(date, i, '.')) return std::nullopt;
    auto month = readDigits(date, i, 1, 2);
    if (!month || !expect(date, i, '.')) return std::nullopt;
    // Exactly four digits, and nothing may follow them.
    auto year = readDigits(date, i, 4, 4);
    if (!year || i != date.size()) return std::nullopt;

    size_t j = 0;
    auto hour = readDigits(time, j, 1, 2);
    if (!hour || !expect(time, j, ':')) return std::nullopt;
    auto minute = readDigits(time, j, 2, 2);
    if (!minute) return std::nullopt;
    int second = 0;
    if (j < time.size()) {
        if (!expect(time, j, ':')) return std::nullopt;
        auto sec = readDigits(time, j, 2, 2);
        if (!sec || j != time.size()) return std::nullopt;
        second = *sec;
    }
    // The digit counts alone let 99.99.2024 through; an AppError from fromCivil becomes an empty
    // result, so callers meet only one kind of failure.
    try {
        return DateTime::fromCivil(*year, *month, *day, *hour, *minute, second);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<ReadingReply> decodeReadingReply(std::string_view s) {
    if (classifyReply(static_cast<int64_t>(s.size())) != ReplyKind::Reading) return std::nullopt;
    // Positions below count from 0; the first blank must stand at the 11th
    // character or later and the second at the 17th or later.
    const size_t b1 = s.find(' ');
    if (b1 == std::string_view::npos || b1 < 10) return std::nullopt;
    // In "05.03.2024 7:15 -3.5" this blank is at index 15 and the reply is refused; with "07:15"
    // it is at 16 and passes. Two blanks after the date fail as well.
    const size_t b2 = s.find(' ', b1 + 1);
    if (b2 == std::string_view::npos || b2 < 16) return std::nullopt;
    auto time = parseReplyDateTime(s.substr(0, b1), s.substr(b1 + 1, b2 - b1 - 1));
    if (!time) return std::nullopt;
    auto temper = readingTemperature(s.substr(b2 + 1));
    if (!temper) return std::nullopt;
    return ReadingReply{*time, *temper};
}

// Walks the whole field itself before converting, because leadingDecimal stops quietly at the
// first misfit and gives 0 when there is no number.
std::optional<double> readingTemperature(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++expDigits;
        // Stricter than leadingDecimal, which would read "5e" as 5.
        if (expDigits == 0) return std::nullopt;
    }
    const size_t end = i;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (i != s.size()) return std::nullopt;
    const std::optional<double> v = leadingDecimal(s.substr(start, end - start));
    // Both limits are themselves accepted. Written as a negated range, the test would also refuse
    // a NaN.
    if (!v || !(*v >= kLowestReading && *v <= kHighestReading)) return std::nullopt;
    return *v;
}

std::optional<std::string> decodeVersionReply(std::string_view bytes) {
    if (classifyReply(static_cast<int64_t>(bytes.size())) != ReplyKind::Version) return std::nullopt;
    std::string s(bytes);
    // Only the first point changes, so "1.2.3" keeps its second one and fails the check for
    // leftover characters.
    if (size_t dot = s.find('.'); dot != std::string::npos) s[dot] = ',';

    // A decimal number with a comma: blanks, sign, digits, optionally a comma
    // and digits, blanks; at least one digit.
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    // Tells "1,00", a whole number, from "1,06", whose two parts are read separately.
    bool fractionNonZero = false;
    if (i < s.size() && s[i] == ',') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            fractionNonZero |= s[i] != '0';
            ++i, ++digits;
        }
    }
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (digits == 0 || i != s.size()) return std::nullopt;

    // Without a comma this is npos, and the substr below then takes the whole text.
    const size_t comma = s.find(',');
    if (!fractionNonZero) {
        // A whole number: the part before any comma is the major number.
        const std::string_view whole = std::string_view(s).substr(0, comma);
        std::optional<int32_t> major = parseWhole16(whole);
        if (!major) {
            // ",0" and "-,0" are zero.
            bool onlySignAndBlanks = whole.find_first_not_of(" \t+-") == std::string_view::npos;
            // Digits that failed to convert, as in "99999", are out of range and must not turn
            // into version zero.
            if (!onlySignAndBlanks) return std::nullopt;
            major = 0;
        }
        return FormatVer(*major, 0);
    }
    // A comma is certain to be present here, since fractionNonZero is set only after one.
    if (comma < 1) // the comma at the first position
        return std::nullopt;
    auto major = parseWhole16(std::string_view(s).substr(0, comma));
    // The digits after the comma are a count, not a fraction: "1.5" gives minor 5 and "1,05",
    // while "1.10" gives minor 10 and "1,10".
    auto minor = parseWhole16(std::string_view(s).substr(comma + 1));
    if (!major || !minor) return std::nullopt;
    return FormatVer(*major, *minor);
}

std::string FormatVer(int32_t major, int32_t minor) {
    std::string out = std::to_string(major);
    out += ',';
    // The padding makes versionValue order minors below 100 correctly: 6 reads as 1.06, less than
    // 1.10 for 10. decodeVersionReply passes no negative minor, as only digits and blanks can
    // follow its comma.
    if (minor < 10) out += '0';
    out += std::to_string(minor);
    return out;
}

double versionValue(std::string_view text) {
    std::string s(text);
    if (size_t comma = s.find(','); comma != std::string::npos) s[comma] = '.';
    size_t start = 0;
    // from_chars would stop at a plus sign, so it is stepped over.
    if (!s.empty() && s[0] == '+') start = 1;
    // Stays 0 when the text does not start with a number, as the result of from_chars is not
    // checked.
    double v = 0;
    std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
    return v;
}

} // namespace cv::protocol

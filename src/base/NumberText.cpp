// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/NumberText.h"

#include "base/AppError.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#if defined(__GLIBC__)
#include <locale.h>
#endif

namespace cv {

namespace {

char gSeparator = 0;

// A double as printf writes it with `conversion` ('f' or 'e') and `places`
// places in the C locale, whatever the process's locale: what std::to_chars
// writes with a precision. The C library's conversion is used where there is
// one that takes a locale, since an idle program has its pages in memory
// already and the C++ library's tables would be read only for this.
std::string printfDigits(double value, char conversion, int places) {
    char buf[512];
#if defined(__GLIBC__)
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (cLocale) {
        const locale_t previous = uselocale(cLocale);
        const char format[] = {'%', '.', '*', conversion, '\0'};
        const int n = std::snprintf(buf, sizeof buf, format, places, value);
        uselocale(previous);
        if (n > 0 && static_cast<size_t>(n) < sizeof buf)
            return std::string(buf, static_cast<size_t>(n));
    }
#endif
    const auto res = std::to_chars(buf, buf + sizeof buf, value,
                                   conversion == 'f' ? std::chars_format::fixed : std::chars_format::scientific, places);
    return std::string(buf, res.ptr);
}

AppError typeMismatch(const char* source) {
    return AppError(kErrTypeMismatch, "Type mismatch", source);
}
AppError overflow(const char* source) {
    return AppError(kErrOverflow, "Overflow", source);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The decimal digits of |value| rounded to `decimals` places, as the integer
// part and the fraction part. The rounding works on the exact binary value, so
// 12.25 (exact) is a true half while 0.15 (stored a little below) is not.
struct Rounded {
    std::string whole;
    std::string fraction;
    bool isZero() const {
        return whole.find_first_not_of('0') == std::string::npos &&
               fraction.find_first_not_of('0') == std::string::npos;
    }
};

Rounded roundDigits(double value, int decimals, Rounding rounding) {
    // More places than a double holds change nothing; the cap keeps the text
    // inside the buffer below.
    if (decimals > 20)
        decimals = 20;
    // Forty extra places are far more than any double needs to tell a true
    // half from a near one at the few places these patterns use.
    const double mag = std::fabs(value);
    std::string text = printfDigits(mag, 'f', decimals + 40);
    const size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string frac = text.substr(point + 1);
    std::string kept = frac.substr(0, static_cast<size_t>(decimals));
    const std::string rest = frac.substr(static_cast<size_t>(decimals));

    bool up = false;
    if (rest[0] > '5') {
        up = true;
    } else if (rest[0] == '5') {
        const bool exactHalf = rest.find_first_not_of('0', 1) == std::string::npos;
        if (!exactHalf || rounding == Rounding::HalfAwayFromZero) {
            up = true;
        } else {
            const char last = decimals > 0 ? kept.back() : whole.back();
            up = ((last - '0') % 2) == 1;
        }
    }
    std::string digits = whole + kept;
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
            digits[static_cast<size_t>(i--)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[static_cast<size_t>(i)];
    }
    Rounded r;
    r.whole = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    r.fraction = digits.substr(digits.size() - static_cast<size_t>(decimals));
    return r;
}

// Parses an "&H" hex body (without the prefix). Returns the raw unsigned value,
// or nullopt when there are no digits or a non-hex character; more than 16 hex
// digits are reported through `tooLong`.
std::optional<uint64_t> parseHexBody(std::string_view body, bool& tooLong) {
    tooLong = false;
    if (body.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : body) {
        const int h = hexValue(c);
        if (h < 0) return std::nullopt;
        if (v > (std::numeric_limits<uint64_t>::max() >> 4)) tooLong = true;
        v = (v << 4) | static_cast<uint64_t>(h);
    }
    return v;
}

bool hasHexPrefix(std::string_view s) {
    return s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h');
}

// A strict decimal number: optional sign, digits with at most one separator,
// optional exponent. Returns nullopt when the text is anything else.
std::optional<double> parseStrictDecimal(std::string_view s, char sep) {
    std::string norm;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (isDigit(c)) {
            norm += c;
            digits = true;
        } else if (c == sep && !point) {
            norm += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
        bool expDigits = false;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            norm += s[i];
            expDigits = true;
        }
        if (!expDigits) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    const char* first = norm.data();
    if (*first == '+') ++first;
    double v = 0;
    auto res = std::from_chars(first, norm.data() + norm.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars reports both overflow and underflow here; underflow is zero.
        const size_t e = norm.find('e');
        const bool negExp = e != std::string::npos && e + 1 < norm.size() && norm[e + 1] == '-';
        if (negExp) return 0.0;
        return std::numeric_limits<double>::infinity();
    }
    if (res.ec != std::errc() || res.ptr != norm.data() + norm.size()) return std::nullopt;
    return v;
}

// A whole number from text: "&H" hex with the given bit width (the value keeps
// its two's complement sign) or a decimal number rounded halves to even.
int64_t parseWhole(std::string_view text, int hexBits, int64_t lo, int64_t hi, const char* source) {
    const std::string_view s = trim(text);
    if (hasHexPrefix(s)) {
        bool tooLong = false;
        auto raw = parseHexBody(s.substr(2), tooLong);
        if (!raw) throw typeMismatch(source);
        const uint64_t limit =
            hexBits >= 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << hexBits) - 1;
        if (tooLong || *raw > limit) throw overflow(source);
        int64_t v = static_cast<int64_t>(*raw);
        if (lo < 0 && hexBits < 64 && (*raw >> (hexBits - 1)) != 0) v -= int64_t{1} << hexBits;
        if (v < lo || v > hi) throw overflow(source);
        return v;
    }
    const double d = parseLocaleDouble(s);
    const double r = roundTo(d, 0, Rounding::HalfToEven);
    if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi))) throw overflow(source);
    return static_cast<int64_t>(r);
}

int64_t narrow(double v, int64_t lo, int64_t hi, const char* source) {
    if (std::isnan(v)) throw overflow(source);
    const double r = roundTo(v, 0, Rounding::HalfToEven);
    if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi))) throw overflow(source);
    return static_cast<int64_t>(r);
}

} // namespace

char decimalSeparator() {
    if (gSeparator == 0) {
        const std::lconv* lc = std::localeconv();
        gSeparator = lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
    }
    return gSeparator;
}

void setDecimalSeparator(char sep) {
    gSeparator = sep;
}

std::string formatPattern(double value, std::string_view pattern, Rounding rounding, char sep) {
    if (sep == 0) sep = decimalSeparator();
    int decimals;
    bool forceSign = false;
    size_t minWhole = 1;
    bool dashed = false;
    if (pattern == "+0.0;-0.0") {
        decimals = 1;
        forceSign = true;
    } else if (pattern == "+0;-0") {
        decimals = 0;
        forceSign = true;
    } else if (pattern == "0.0") {
        decimals = 1;
    } else if (pattern == "0") {
        decimals = 0;
    } else if (pattern == "00") {
        decimals = 0;
        minWhole = 2;
    } else if (pattern == "00-000") {
        decimals = 0;
        minWhole = 5;
        dashed = true;
    } else {
        throw AppError(5, "Invalid procedure call or argument", "Format");
    }
    if (!std::isfinite(value)) throw overflow("Format");

    // The sign comes from the value before rounding, so a small negative value
    // keeps its minus sign even when its digits round to zero.
    const bool negative = value < 0;
    Rounded r = roundDigits(value, decimals, rounding);
    std::string whole = r.whole;
    if (whole.size() < minWhole) whole.insert(0, minWhole - whole.size(), '0');
    if (dashed) whole.insert(whole.size() - 3, 1, '-');
    std::string out;
    if (negative)
        out += '-';
    else if (forceSign)
        out += '+';
    out += whole;
    if (decimals > 0) {
        out += sep;
        out += r.fraction;
    }
    return out;
}

std::string formatGeneral(double value, char sep) {
    if (sep == 0) sep = decimalSeparator();
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
    if (value == 0) return "0";
    // Fifteen significant digits, the precision the system shows for doubles.
    std::string sci = printfDigits(value, 'e', 14);
    const size_t e = sci.find('e');
    const int exp10 = std::stoi(sci.substr(e + 1));
    std::string mant = sci.substr(0, e);
    const bool negative = mant[0] == '-';
    if (negative) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (isDigit(c)) digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exp10 < -5 || exp10 >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += 'E';
        out += exp10 < 0 ? '-' : '+';
        const int a = std::abs(exp10);
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    if (exp10 < 0) {
        out += '0';
        out += sep;
        out.append(static_cast<size_t>(-exp10 - 1), '0');
        out += digits;
        return out;
    }
    const auto wholeLen = static_cast<size_t>(exp10 + 1);
    if (digits.size() <= wholeLen) {
        out += digits;
        out.append(wholeLen - digits.size(), '0');
    } else {
        out += digits.substr(0, wholeLen);
        out += sep;
        out += digits.substr(wholeLen);
    }
    return out;
}

double roundTo(double value, int decimals, Rounding rounding) {
    if (!std::isfinite(value)) return value;
    if (decimals < 0) decimals = 0;
    Rounded r = roundDigits(value, decimals, rounding);
    std::string text = r.whole;
    if (decimals > 0) text += "." + r.fraction;
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return value < 0 ? -v : v;
}

int64_t roundWhole(double value, Rounding rounding) {
    if (!std::isfinite(value)) throw overflow("Round");
    const double r = roundTo(value, 0, rounding);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) throw overflow("Round");
    return static_cast<int64_t>(r);
}

double parseLocaleDouble(std::string_view text) {
    return parseDoubleWith(text, decimalSeparator());
}

double parseDoubleWith(std::string_view text, char sep) {
    const std::string_view s = trim(text);
    if (hasHexPrefix(s)) {
        bool tooLong = false;
        auto raw = parseHexBody(s.substr(2), tooLong);
        if (!raw) throw typeMismatch("CDbl");
        if (tooLong || *raw > 0xFFFFFFFFull) throw overflow("CDbl");
        // Hex text keeps the sign of the smallest whole type it fills.
        if (*raw <= 0xFFFF) return static_cast<int16_t>(static_cast<uint16_t>(*raw));
        return static_cast<int32_t>(static_cast<uint32_t>(*raw));
    }
    std::optional<double> v = parseStrictDecimal(s, sep);
    // A point is also taken as the separator under a locale that uses another
    // one, but only when the text does not also contain the locale's own.
    if (!v && sep != '.' && s.find(sep) == std::string_view::npos) v = parseStrictDecimal(s, '.');
    if (!v) throw typeMismatch("CDbl");
    if (std::isinf(*v)) throw overflow("CDbl");
    return *v;
}

double leadingNumber(std::string_view text) {
    // Blanks are skipped wherever they appear, as the system's own reader does.
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    if (hasHexPrefix(s)) {
        uint64_t v = 0;
        size_t i = 2;
        for (; i < s.size() && i < 10 && hexValue(s[i]) >= 0; ++i)
            v = (v << 4) | static_cast<uint64_t>(hexValue(s[i]));
        if (i == 2) return 0;
        if (v <= 0xFFFF) return static_cast<int16_t>(static_cast<uint16_t>(v));
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    std::string num;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            num += s[i];
            digits = true;
        } else if (s[i] == '.' && !point) {
            num += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        bool expDigits = false;
        for (; j < s.size() && isDigit(s[j]); ++j) {
            exp += s[j];
            expDigits = true;
        }
        if (expDigits) num += exp;
    }
    auto v = parseStrictDecimal(num, '.');
    // An infinite result is no usable number; it reads as none.
    if (!v || std::isinf(*v)) return 0;
    return *v;
}

bool parseBool(std::string_view text) {
    const std::string_view s = trim(text);
    auto equalsCaseless = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (x != b[i]) return false;
        }
        return true;
    };
    if (equalsCaseless(s, "true")) return true;
    if (equalsCaseless(s, "false")) return false;
    try {
        return parseLocaleDouble(s) != 0;
    } catch (const AppError& e) {
        if (e.number() == kErrOverflow) return true; // an enormous number is still non-zero
        throw typeMismatch("CBool");
    }
}

int16_t parseInt16(std::string_view text) {
    return static_cast<int16_t>(parseWhole(text, 16, -32768, 32767, "CInt"));
}

int32_t parseInt32(std::string_view text) {
    return static_cast<int32_t>(parseWhole(text, 32, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max(), "CLng"));
}

uint8_t parseByte(std::string_view text) {
    return static_cast<uint8_t>(parseWhole(text, 8, 0, 255, "CByte"));
}

int16_t toInt16(double v) {
    return static_cast<int16_t>(narrow(v, -32768, 32767, "CInt"));
}
int32_t toInt32(double v) {
    return static_cast<int32_t>(
        narrow(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "CLng"));
}
uint8_t toByte(double v) {
    return static_cast<uint8_t>(narrow(v, 0, 255, "CByte"));
}

} // namespace cv

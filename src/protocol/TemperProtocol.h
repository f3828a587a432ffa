// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv::protocol {

// The temperature server's UDP exchange: one short request datagram, one short
// reply datagram. Every text on the wire is in code page 1251, one byte per
// character, so the functions below work on byte strings (std::string holding
// CP1251 bytes) wherever a datagram is meant, and on UTF-8 where a program text
// is meant.

// The port every temperature server listens on.
inline constexpr int32_t kServerPort = 25002;

// The tag used when the host leaves the request tag empty.
inline constexpr const char* kDefaultTag = "Wexo";

// The one-character check of a request tag (UTF-8): the code page 1251 codes of
// its characters summed in a signed 16-bit accumulator, the result being the
// byte whose code is the sum modulo 256. A character outside the code page
// counts as '?', as it is sent. A sum beyond 32767 throws AppError 6 (overflow).
char CheckChar(std::string_view tagUtf8);

// "tx" + tag + check character, as the CP1251 bytes of one datagram. Throws
// AppError 6 when the check overflows.
std::string buildTemperRequest(std::string_view tagUtf8);

// The check byte of a tag given as its CP1251 bytes; nothing when the sum
// passes 32767 (a tag no client can build).
std::optional<unsigned char> checkByte(std::string_view tagBytes);

// The tag (CP1251 bytes) of a temperature request datagram: "tx", a tag of at
// least one byte and the tag's check byte. Nothing for any other datagram.
std::optional<std::string_view> temperRequestTag(std::string_view datagram);

// The reading reply a server sends, "dd.mm.yyyy hh:nn:ss T", the temperature
// with one decimal and a point ("0.0" rather than "-0.0"). Nothing when the
// temperature is not finite or the reply would pass the 30 bytes a client
// fetches.
std::optional<std::string> encodeReadingReply(const DateTime& time, double temper);

// "v" + program identifier, as CP1251 bytes.
std::string buildVersionRequest(std::string_view progIdUtf8);

// How a datagram of n bytes is treated, by its length alone.
enum class ReplyKind {
    Empty,   // 0 bytes: not fetched
    Version, // 1..5 bytes: fetched and decoded as a version
    Ignored, // 6..17 bytes: fetched, changes nothing
    Reading, // 18..30 bytes: fetched and decoded as a reading
    TooLong, // 31 bytes or more: not fetched
};
ReplyKind classifyReply(int64_t n);
// Whether a datagram of n bytes is fetched (and so ends the wait for a reply).
inline bool isFetched(ReplyKind k) {
    return k == ReplyKind::Version || k == ReplyKind::Ignored || k == ReplyKind::Reading;
}

// A decoded reading reply: the server's time stamp and the raw temperature.
struct ReadingReply {
    DateTime time;
    double temper = 0;
};

// Decodes a reading reply "dd.mm.yyyy h:nn[:ss] T" of 18..30 bytes. The first
// blank must stand at position 11 or later and the next one at 17 or later
// (positions from 1). The rest is the temperature (readingTemperature).
// Returns nothing for a reply whose layout, date, time or temperature does not
// convert: such a reply is no reading.
std::optional<ReadingReply> decodeReadingReply(std::string_view bytes);

// The range of temperatures a reading can have, in degrees Celsius; what lies
// outside is no outdoor temperature but a fault of the sender.
inline constexpr double kLowestReading = -150;
inline constexpr double kHighestReading = 150;

// The temperature field of a reading reply: a decimal number, read with a
// point whatever the locale (an optional sign, digits with an optional "."
// and more digits, an optional exponent), with nothing but blanks around it,
// from kLowestReading to kHighestReading. Nothing for anything else: "nan",
// "inf", "0x1p3", "-3,5", letters, an empty field, 151, 1e300.
std::optional<double> readingTemperature(std::string_view field);

// The leading decimal number of a text: blanks are skipped, then an optional
// sign, digits, optionally "." and more digits, optionally an exponent; reading
// stops at the first character that does not fit. No number gives 0; a value
// too large for a double gives nothing; one too small becomes 0.
std::optional<double> leadingDecimal(std::string_view text);

// The date-time of a reply, "d.m.yyyy" and "h:nn" or "h:nn:ss" (day, month and
// hour with one or two digits). Nothing when it does not convert.
std::optional<DateTime> parseReplyDateTime(std::string_view date, std::string_view time);

// Decodes a version reply of 1..5 bytes ("2", "1.06", "1,10") into the text of
// FormatVer: 2 gives "2,00", 1.5 gives "1,05" (the minor number is read as a
// whole number). Nothing for a malformed reply, a comma at the first position,
// or a number outside -32768..32767.
std::optional<std::string> decodeVersionReply(std::string_view bytes);

// Major digits, ",", minor with at least two digits: FormatVer(1, 6) is "1,06".
std::string FormatVer(int32_t major, int32_t minor);

// The numeric value of a FormatVer text, its comma read as a decimal point.
double versionValue(std::string_view formatVerText);

} // namespace cv::protocol

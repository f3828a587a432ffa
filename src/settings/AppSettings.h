// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Version.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace cv {

// The per-user application settings of the program: application "Calorvane",
// section "Options". SaveOpt, GetOpt and DelOpt are the only way the program
// touches them. Values are texts; these functions never throw and never show
// anything to the user. All run on the user-interface thread.

inline constexpr const char* kOptApp = "Calorvane";
inline constexpr const char* kOptSection = "Options";

// Stores value under key, creating the key if needed. False when the store
// could not be written (the old value then stays).
bool SaveOpt(std::string_view key, std::string_view value);
// The stored value of key, or def when the key is absent.
std::string GetOpt(std::string_view key, std::string_view def);
// Removes the key. True when it was there.
bool DelOpt(std::string_view key);

// How a key's value is written.
enum class OptForm {
    Decimal,  // a fractional number with the locale's decimal separator
    Whole,    // a whole number
    Bool01,   // "0" / "1"
    BoolWord, // "True" / "False"
    Position, // "left|top" in pixels
};

// One key of the table: its name, its stored form, the default text used when it
// is absent (nullptr where the caller names the default at each read) and, for
// whole numbers, the range a stored value must lie in to be used.
struct OptKey {
    const char* name;
    OptForm form;
    const char* def;
    int32_t min = std::numeric_limits<int32_t>::min();
    int32_t max = std::numeric_limits<int32_t>::max();
};

// The whole key table.
namespace opt {
inline constexpr OptKey scX{"scX", OptForm::Decimal, "100"};
inline constexpr OptKey scY{"scY", OptForm::Decimal, "100"};
inline constexpr OptKey ScaleOn{"ScaleOn", OptForm::Bool01, "1"};
inline constexpr OptKey Trans{"Trans", OptForm::Whole, "0", 0, 255};
inline constexpr OptKey TransOn{"TransOn", OptForm::Bool01, "1"};
inline constexpr OptKey ScaleAutoOff{"ScaleAutoOff", OptForm::Bool01, "1"};
// Default: the dialog's check box state before the read.
inline constexpr OptKey ScaleSinc{"ScaleSinc", OptForm::Bool01, nullptr};
// Twips; default: a position computed from the main window.
inline constexpr OptKey FrmSliderL{"FrmSliderL", OptForm::Decimal, nullptr};
inline constexpr OptKey FrmSliderT{"FrmSliderT", OptForm::Decimal, nullptr};
inline constexpr OptKey IndShow{"IndShow", OptForm::Bool01, "1"};
inline constexpr OptKey IndPos{"IndPos", OptForm::Whole, "0", 0, 5};
inline constexpr OptKey IndSize{"IndSize", OptForm::Whole, "0", 0, 5};
// Read by its numeric value (GetOptLeadingWhole): a number outside 0..9 is kept.
inline constexpr OptKey TmprFrmt{"TmprFrmt", OptForm::Whole, "6", INT16_MIN, INT16_MAX};
// Default: the client's current provider; the start-up also reads it with the
// default "Prov" to tell a missing key. The only key that is ever deleted.
inline constexpr OptKey Prov{"Prov", OptForm::Whole, nullptr};
inline constexpr OptKey ARun{"ARun", OptForm::Bool01, "0"};
// On unless the build says otherwise: a distribution's package updates the
// program itself, so its build leaves the check off until the user turns it on.
inline constexpr OptKey VerChk{"VerChk", OptForm::Bool01, kVersionCheckDefault};
inline constexpr OptKey TrTrans{"TrTrans", OptForm::Bool01, "1"};
inline constexpr OptKey TrCif{"TrCif", OptForm::Bool01, "1"};
inline constexpr OptKey TrBold{"TrBold", OptForm::Bool01, "0"};
// Tray colours, 0xBBGGRR: red, cyan, blue, yellow.
inline constexpr OptKey TrCol0{"TrCol0", OptForm::Whole, "255"};
inline constexpr OptKey TrCol1{"TrCol1", OptForm::Whole, "16776960"};
inline constexpr OptKey TrCol2{"TrCol2", OptForm::Whole, "16711680"};
inline constexpr OptKey TrCol3{"TrCol3", OptForm::Whole, "65535"};
inline constexpr const OptKey* TrCol[4] = {&TrCol0, &TrCol1, &TrCol2, &TrCol3};
// Default: the window's position at the moment of reading.
inline constexpr OptKey PosMain{"PosMain", OptForm::Position, nullptr};
inline constexpr OptKey PosOpt{"PosOpt", OptForm::Position, nullptr};
inline constexpr OptKey Show{"Show", OptForm::BoolWord, "True"};
inline constexpr OptKey WinTop{"WinTop", OptForm::BoolWord, "True"};

inline constexpr const OptKey* kAll[] = {
    &scX,     &scY,    &ScaleOn, &Trans,    &TransOn, &ScaleAutoOff, &ScaleSinc, &FrmSliderL, &FrmSliderT,
    &IndShow, &IndPos, &IndSize, &TmprFrmt, &Prov,    &ARun,         &VerChk,    &TrTrans,    &TrCif,
    &TrBold,  &TrCol0, &TrCol1,  &TrCol2,   &TrCol3,  &PosMain,      &PosOpt,    &Show,       &WinTop,
};
} // namespace opt

// Typed access through the table. A reader returns the key's default when the
// key is absent AND when the stored text does not convert to the reader's type
// (letters in "scX", "7" in "IndPos"): a damaged value must never stop the
// program or spill into its state. The overloads with `def` are for the keys
// whose default is named at each read; they use `def` in both cases.

// The stored text, or the key's default (an empty text for keys without one).
std::string GetOpt(const OptKey& key);
// "True"/"False" in any letter case, or a number (non-zero is true).
bool GetOptBool(const OptKey& key);
bool GetOptBool(const OptKey& key, bool def);
// A number with the locale's decimal separator.
double GetOptDouble(const OptKey& key);
double GetOptDouble(const OptKey& key, double def);
// A whole number (decimal, or "&H" hex) inside the key's range.
int32_t GetOptInt(const OptKey& key);
int32_t GetOptInt(const OptKey& key, int32_t def);

// The numeric value of the stored text (the key's default when absent): the
// number at its start, with a point as the separator, rounded to a whole
// number with halves to even and held to 16 bits; no number at all is 0. So
// "12" gives 12, "-1" -1, "7x" 7 and "6.5" 6.
int16_t GetOptLeadingWhole(const OptKey& key);

// Writers in the key's own form: booleans as "0"/"1" or "True"/"False",
// decimals with the locale separator, whole numbers in decimal.
bool SaveOptBool(const OptKey& key, bool value);
bool SaveOptNumber(const OptKey& key, double value);
bool SaveOptText(const OptKey& key, std::string_view value);

} // namespace cv

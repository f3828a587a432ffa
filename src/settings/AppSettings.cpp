// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/AppSettings.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "platform/stores/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace cv {

namespace {

// Reads and writes the program's options as texts in the platform's settings store, under one
// fixed application and section. A typed reader fetches the text through stored(), converts it
// and, where int or double needs it, checks the result. An empty optional then stands for both an
// absent and an unusable value, so one test picks the fallback: the key's table default or the
// caller's. Writers format the value by the key's form and end in SaveOpt. Nothing is cached here,
// so each read asks the store again.
std::optional<std::string> stored(std::string_view key) {
    return platform::settingsRead(kOptApp, kOptSection, key);
}

// Runs a conversion of the stored text; nullopt when the key is absent or the
// text does not convert.
template <class T, class F> std::optional<T> convertStored(const OptKey& key, F convert) {
    auto text = stored(key.name);
    if (!text) return std::nullopt;
    try {
        return convert(*text);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

bool boolFromDefault(const OptKey& key) {
    try {
        // A key without a default text reads as false; parseBool never gets the null pointer.
        return key.def ? parseBool(key.def) : false;
    } catch (const AppError&) {
        return false;
    }
}

double doubleFromDefault(const OptKey& key) {
    // Table defaults are written with a point whatever the locale.
    try {
        return key.def ? parseDoubleWith(key.def, '.') : 0.0;
    } catch (const AppError&) {
        return 0.0;
    }
}

int32_t intFromDefault(const OptKey& key) {
    try {
        return key.def ? parseInt32(key.def) : 0;
    } catch (const AppError&) {
        return 0;
    }
}

std::optional<int32_t> storedInt(const OptKey& key) {
    auto v = convertStored<int32_t>(key, [](const std::string& t) { return parseInt32(t); });
    // A value out of range is dropped, not clamped: with a range of 0 to 255, a stored "256" gives
    // the default, not 255.
    if (v && (*v < key.min || *v > key.max)) return std::nullopt;
    return v;
}

std::optional<double> storedDouble(const OptKey& key) {
    auto v = convertStored<double>(key, [](const std::string& t) { return parseLocaleDouble(t); });
    // Infinity and NaN count as damaged text, so they cannot reach the caller's arithmetic from
    // the store.
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

} // namespace

bool SaveOpt(std::string_view key, std::string_view value) {
    return platform::settingsWrite(kOptApp, kOptSection, key, value);
}

std::string GetOpt(std::string_view key, std::string_view def) {
    auto v = stored(key);
    return v ? *v : std::string(def);
}

bool DelOpt(std::string_view key) {
    return platform::settingsDelete(kOptApp, kOptSection, key);
}

std::string GetOpt(const OptKey& key) {
    // A std::string_view must not be built from a null pointer, hence the empty text.
    return GetOpt(key.name, key.def ? key.def : "");
}

bool GetOptBool(const OptKey& key) {
    auto v = convertStored<bool>(key, [](const std::string& t) { return parseBool(t); });
    return v ? *v : boolFromDefault(key);
}

bool GetOptBool(const OptKey& key, bool def) {
    auto v = convertStored<bool>(key, [](const std::string& t) { return parseBool(t); });
    return v ? *v : def;
}

double GetOptDouble(const OptKey& key) {
    auto v = storedDouble(key);
    return v ? *v : doubleFromDefault(key);
}

double GetOptDouble(const OptKey& key, double def) {
    auto v = storedDouble(key);
    return v ? *v : def;
}

int32_t GetOptInt(const OptKey& key) {
    auto v = storedInt(key);
    return v ? *v : intFromDefault(key);
}

int32_t GetOptInt(const OptKey& key, int32_t def) {
    auto v = storedInt(key);
    return v ? *v : def;
}

int16_t GetOptLeadingWhole(const OptKey& key) {
    const double v = leadingNumber(GetOpt(key));
    // NaN has to leave here, because std::clamp would pass it on and its conversion to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    // Clamping comes before the cast so that the value fits 16 bits: 40000 becomes 32767.
    return static_cast<int16_t>(roundTo(std::clamp(v, -32768.0, 32767.0), 0, Rounding::HalfToEven));
}

bool SaveOptBool(const OptKey& key, bool value) {
    if (key.form == OptForm::BoolWord) return SaveOpt(key.name, value ? "True" : "False");
    return SaveOpt(key.name, value ? "1" : "0");
}

bool SaveOptNumber(const OptKey& key, double value) {
    if (key.form == OptForm::Decimal) return SaveOpt(key.name, formatGeneral(value));
    // Infinity and NaN have no whole number; the stored value stays as it was.
    if (!std::isfinite(value)) return false;
    return SaveOpt(key.name, std::to_string(roundWhole(value, Rounding::HalfToEven)));
}

bool SaveOptText(const OptKey& key, std::string_view value) {
    return SaveOpt(key.name, value);
}

} // namespace cv

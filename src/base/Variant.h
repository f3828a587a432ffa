// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cv {

using Bytes = std::vector<uint8_t>;

// Currency: a fixed-point value stored as the amount times 10000.
struct Currency {
    int64_t scaled = 0;
    auto operator<=>(const Currency&) const = default;
};

// Kind numbers as the socket layer's typed reads name them.
enum class VarKind : int32_t {
    Empty = 0,
    Int16 = 2,
    Int32 = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    Text = 8,
    Boolean = 11,
    Byte = 17,
    ByteArray = 8209, // array (0x2000) of bytes
};

// A tagged value of one of the kinds above. Text is UTF-8 inside the program.
class Variant {
public:
    using Storage = std::variant<std::monostate, int16_t, int32_t, float, double, Currency, DateTime,
                                 std::string, bool, uint8_t, Bytes>;

    Variant() = default;
    Variant(int16_t v) : v_(v) {}
    Variant(int32_t v) : v_(v) {}
    Variant(float v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(Currency v) : v_(v) {}
    Variant(DateTime v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(bool v) : v_(v) {}
    Variant(uint8_t v) : v_(v) {}
    Variant(Bytes v) : v_(std::move(v)) {}

    VarKind kind() const;
    bool isEmpty() const { return v_.index() == 0; }

    template <class T> bool is() const { return std::holds_alternative<T>(v_); }
    template <class T> const T& get() const { return std::get<T>(v_); }
    template <class T> T& get() { return std::get<T>(v_); }
    const Storage& storage() const { return v_; }

    bool operator==(const Variant&) const = default;

private:
    Storage v_;
};

// An optional argument: std::nullopt is "absent", which differs from an empty
// text or a zero.
using OptArg = std::optional<Variant>;

} // namespace cv

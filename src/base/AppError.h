// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace cv {

// The system's own error: a number, a description and the source text that names
// the failing operation ("CSocketCore.Connect"). Operations throw it; callers
// receive all three unchanged.
class AppError : public std::exception {
public:
    AppError(int32_t number, std::string description, std::string source)
        : number_(number), description_(std::move(description)), source_(std::move(source)) {}

    int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    const std::string& source() const noexcept { return source_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    int32_t number_;
    std::string description_;
    std::string source_;
};

// Common numbers raised by the conversions of the base layer.
inline constexpr int32_t kErrOverflow = 6;       // "Overflow"
inline constexpr int32_t kErrSubscript = 9;      // "Subscript out of range"
inline constexpr int32_t kErrTypeMismatch = 13;  // "Type mismatch"
inline constexpr int32_t kErrInvalidProperty = 380; // "Invalid property value"
inline constexpr int32_t kErrReadOnly = 382;     // "Property is read-only" (set not permitted at run time)

} // namespace cv

#pragma once
// Basic value types shared by every layer.

#include <cstdint>
#include <string>

namespace tamarack {

// Names, paths and masks: UTF-16, compared and indexed by code unit.
using String = std::u16string;
// Passwords, comments and stored name bytes: 8-bit strings, one byte per char.
using RawBytes = std::string;
// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// The system's path delimiter (stored names use '/' or '\', both become this).
inline constexpr char16_t PathDelim = u'/';

} // namespace tamarack

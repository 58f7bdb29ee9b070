#pragma once
// Text encodings: UTF-8, the OEM (850) and ANSI (1252) code pages, and
// locale-independent lower-casing. These are the only places where a
// string changes encoding inside the engine.

#include <initializer_list>
#include <string_view>

#include "platform/Types.h"

namespace tamarack {

// UTF-16 -> UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);
// UTF-8 -> UTF-16. Malformed sequences become U+FFFD, never refused.
String Utf8ToUtf16(std::string_view Bytes);
// Whether Bytes is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view Bytes);

// Byte-for-byte conversions between the OEM and ANSI code pages; the
// length is kept and a character the target lacks becomes '?'.
RawBytes OemToAnsi(std::string_view Bytes);
RawBytes AnsiToOem(std::string_view Bytes);

// ANSI code page <-> UTF-16; a character outside the page becomes '?'.
String AnsiToUtf16(std::string_view Bytes);
RawBytes Utf16ToAnsi(std::u16string_view Text);

// Unicode simple lower-case mapping per UTF-16 code unit, whatever the locale.
char16_t LowerChar(char16_t C);
String LowerCase(std::u16string_view Text);

// Formats with the design's placeholders: each "%s" takes the next string
// argument and "%d" the next number, in order.
String FormatMessage(std::u16string_view Format, std::initializer_list<String> Args);

// Decimal text of a number.
String IntToStr(int64_t Value);

} // namespace tamarack

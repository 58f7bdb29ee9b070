/*
 * Converts text between UTF-16, UTF-8 and two single-byte code pages, and provides lowercasing,
 * message formatting and number text. Each code page is a 256-entry table from byte to UTF-16.
 * Conversion to bytes searches a table, and conversion between the pages uses a byte map built
 * once from both tables. UTF-8 decoding validates as it goes, so Utf8ToUtf16 and IsValidUtf8 share
 * DecodeUtf8 and differ only in which result they keep. Case mapping uses a fixed C.UTF-8 locale
 * so results don't depend on the user's environment.
 */
#include "platform/Text.h"

#include <array>
#include <string>

#include <locale.h>
#include <wctype.h>

namespace tamarack {

namespace {

// Stands for every unit or byte sequence that can't be converted, in both UTF-8 directions.
constexpr char16_t ReplacementChar = 0xFFFD;

// Code page 850 (the OEM page), byte -> UTF-16.
constexpr std::array<char16_t, 256> Cp850ToUnicode = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 1252 (the ANSI page), byte -> UTF-16. The five bytes the page
// leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the C1 controls of the
// same value, so every byte survives a round trip.
constexpr std::array<char16_t, 256> Cp1252ToUnicode = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Unicode -> byte of a code page, '?' when the page lacks the character.
char ByteOfPage(const std::array<char16_t, 256>& page, char16_t c)
{
    // Linear search: the first byte whose entry equals c wins, and a character the page lacks
    // becomes '?', so the conversion loses it for good.
    for (size_t i = 0; i < page.size(); ++i)
        if (page[i] == c)
            return char(i);
    return '?';
}

// A byte-for-byte table from one page to the other, built once per direction.
using TByteMap = std::array<char, 256>;

// Maps each byte through its character in the source page to the byte holding that character in
// the target page, or '?' when the target lacks it.
TByteMap MakeByteMap(const std::array<char16_t, 256>& from, const std::array<char16_t, 256>& to)
{
    TByteMap map{};
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = ByteOfPage(to, from[i]);
    return map;
}

RawBytes MapBytes(std::string_view bytes, const TByteMap& map)
{
    // Output length always equals input length, one byte per byte.
    RawBytes result(bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        result[i] = map[uint8_t(bytes[i])];
    return result;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Picks the shortest form by range. Example: U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9
    // (0x80 | 0x29).
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(String& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // Supplementary code points are split into a surrogate pair. Example: U+1F600 less 0x10000
        // is 0xF600, giving 0xD83D from its top ten bits and 0xDE00 from its low ten.
        cp -= 0x10000;
        out += char16_t(0xD800 | (cp >> 10));
        out += char16_t(0xDC00 | (cp & 0x3FF));
    }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The locale whose case mapping we use, whatever the user's environment says.
locale_t CaseLocale()
{
    // Made once, on first use, and kept for the process; if the system lacks this locale,
    // newlocale gives null and LowerChar then leaves non-ASCII unchanged.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view Text)
{
    std::string result;
    // A lower bound only: characters outside ASCII take two to four bytes.
    result.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        char16_t c = Text[i];
        // A high surrogate followed by a low one is joined into one code point; either half alone
        // becomes U+FFFD, so the output is always well-formed UTF-8.
        if (IsHighSurrogate(c) && i + 1 < Text.size() && IsLowSurrogate(Text[i + 1])) {
            AppendUtf8(result, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (Text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendUtf8(result, ReplacementChar);
        } else {
            AppendUtf8(result, c);
        }
    }
    return result;
}

// Each maximal subpart of an ill-formed sequence becomes one U+FFFD: a
// sequence is cut at the first byte that could not continue it, and that
// byte starts afresh.
namespace {

// Malformed sequences become U+FFFD and clear Valid.
String DecodeUtf8(std::string_view Bytes, bool& Valid)
{
    Valid = true;
    String result;
    result.reserve(Bytes.size());
    size_t i = 0;
    while (i < Bytes.size()) {
        uint8_t lead = uint8_t(Bytes[i]);
        if (lead < 0x80) {
            result += char16_t(lead);
            ++i;
            continue;
        }
        int trailCount;
        uint8_t secondLow = 0x80, secondHigh = 0xBF;
        char32_t cp;
        // Leads 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailCount = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailCount = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                secondLow = 0xA0;   // no overlong forms
            else if (lead == 0xED)
                secondHigh = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailCount = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                secondLow = 0x90;
            else if (lead == 0xF4)
                secondHigh = 0x8F;  // nothing above U+10FFFF
        } else {
            // A stray continuation byte or a lead no sequence can start (0x80-0xBF, 0xC0, 0xC1,
            // 0xF5 and above) gives one U+FFFD and moves one byte on.
            result += ReplacementChar;
            Valid = false;
            ++i;
            continue;
        }
        size_t next = i + 1;
        bool complete = true;
        // Each trail byte must lie in 0x80-0xBF, the first within the narrower bounds set above;
        // each one adds its low six bits to cp.
        for (int k = 0; k < trailCount; ++k, ++next) {
            uint8_t low = k == 0 ? secondLow : 0x80;
            uint8_t high = k == 0 ? secondHigh : 0xBF;
            if (next >= Bytes.size() || uint8_t(Bytes[next]) < low || uint8_t(Bytes[next]) > high) {
                complete = false;
                // The break leaves next at the offending byte, which then starts afresh. Example:
                // E2 82 41 gives one U+FFFD for E2 82, then 'A'; a sequence cut off by the end of
                // the input gives one U+FFFD.
                break;
            }
            cp = (cp << 6) | (uint8_t(Bytes[next]) & 0x3F);
        }
        if (complete) {
            AppendUtf16(result, cp);
        } else {
            result += ReplacementChar;
            Valid = false;
        }
        // After a complete sequence next is past it; after a broken one it is at the byte that
        // broke it.
        i = next;
    }
    return result;
}

} // namespace

String Utf8ToUtf16(std::string_view Bytes)
{
    bool valid;
    // The validity flag is dropped: malformed input still decodes, with U+FFFD in place of each
    // bad part.
    return DecodeUtf8(Bytes, valid);
}

bool IsValidUtf8(std::string_view Bytes)
{
    bool valid;
    // Decodes the whole input just for the flag; the text is discarded.
    DecodeUtf8(Bytes, valid);
    return valid;
}

RawBytes OemToAnsi(std::string_view Bytes)
{
    // Built on the first call and kept; C++ runs this initialization once even when threads race
    // to it.
    static const TByteMap map = MakeByteMap(Cp850ToUnicode, Cp1252ToUnicode);
    return MapBytes(Bytes, map);
}

RawBytes AnsiToOem(std::string_view Bytes)
{
    static const TByteMap map = MakeByteMap(Cp1252ToUnicode, Cp850ToUnicode);
    return MapBytes(Bytes, map);
}

String AnsiToUtf16(std::string_view Bytes)
{
    String result(Bytes.size(), u'\0');
    // Every byte has an entry, so this never fails and the result has one unit per byte.
    for (size_t i = 0; i < Bytes.size(); ++i)
        result[i] = Cp1252ToUnicode[uint8_t(Bytes[i])];
    return result;
}

RawBytes Utf16ToAnsi(std::u16string_view Text)
{
    RawBytes result(Text.size(), '\0');
    for (size_t i = 0; i < Text.size(); ++i)
        result[i] = Text[i] < 0x80 ? char(Text[i]) : ByteOfPage(Cp1252ToUnicode, Text[i]);
    return result;
}

char16_t LowerChar(char16_t C)
{
    // ASCII takes a fast path that never consults the locale.
    if (C < 0x80)
        return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C;
    locale_t locale = CaseLocale();
    // Surrogate halves are no characters and stay as they are.
    if (locale == locale_t(nullptr) || IsHighSurrogate(C) || IsLowSurrogate(C))
        return C;
    wint_t lower = towlower_l(wint_t(C), locale);
    // A lowercase form that doesn't fit one UTF-16 unit is not taken; the character stays.
    return lower <= 0xFFFF ? char16_t(lower) : C;
}

String LowerCase(std::u16string_view Text)
{
    String result(Text);
    // Each unit is mapped alone, so the length never changes and a surrogate pair passes through
    // unchanged.
    for (char16_t& c : result)
        c = LowerChar(c);
    return result;
}

String FormatMessage(std::u16string_view Format, std::initializer_list<String> Args)
{
    String result;
    auto arg = Args.begin();
    for (size_t i = 0; i < Format.size(); ++i) {
        // Both %s and %d take the next argument in order and insert it as given, with no number
        // formatting; any other '%' is copied.
        bool placeholder = Format[i] == u'%' && i + 1 < Format.size()
            && (Format[i + 1] == u's' || Format[i + 1] == u'd');
        // With the arguments used up, a placeholder is copied literally, and surplus arguments are
        // ignored. Example: "%s of %s" with {"3"} gives "3 of %s".
        if (placeholder && arg != Args.end()) {
            result += *arg++;
            ++i;
        } else {
            result += Format[i];
        }
    }
    return result;
}

String IntToStr(int64_t Value)
{
    std::string digits = std::to_string(Value);
    // to_string gives ASCII digits and any leading '-', each widened to one UTF-16 unit.
    return String(digits.begin(), digits.end());
}

} // namespace tamarack

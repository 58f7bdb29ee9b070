/*
 * Keeps an INI file in memory as a vector of UTF-8 lines and edits it in place, so blank lines,
 * comments and entries it doesn't understand survive a write. ReadLines loads the file when a
 * TProfile is made. FindSection locates a section's header and the end of its key lines, and
 * ReadString, WriteString and EraseSection all work inside that range. Save writes every line back
 * with LF endings. The free functions build a fresh TProfile for each call, so each one rereads
 * the file and, when it writes, saves at once.
 */
#include "platform/Profile.h"

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace tamarack {

namespace {

using TLines = std::vector<std::string>;

// Strips spaces and tabs only, from both ends; a line of nothing but blanks gives an empty string,
// which callers treat as a blank line.
std::string Trimmed(const std::string& Text)
{
    const auto first = Text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const auto last = Text.find_last_not_of(" \t");
    return Text.substr(first, last - first + 1);
}

// Both sides go through LowerCase, so names match case-insensitively beyond ASCII as far as
// LowerChar maps them; A is text from the file in UTF-8, B is the caller's UTF-16 name.
bool SameName(const std::string& A, const String& B)
{
    return LowerCase(Utf8ToUtf16(A)) == LowerCase(B);
}

// The name of a "[section]" line.
std::optional<std::string> SectionName(const std::string& Line)
{
    const std::string text = Trimmed(Line);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    // The name runs to the first ']' (or to the end of the line without one) and is trimmed again:
    // "[ Main ]x" gives "Main".
    const auto close = text.find(']');
    return Trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// Key and value of a "key=value" line.
std::optional<std::pair<std::string, std::string>> KeyAndValue(const std::string& Line)
{
    // Splits at the first '=', so a value may hold further '=' signs while a key never can; a line
    // without '=' is no entry and callers skip it.
    const auto equals = Line.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    return std::make_pair(Trimmed(Line.substr(0, equals)), Trimmed(Line.substr(equals + 1)));
}

TLines ReadLines(const String& FileName)
{
    TLines lines;
    // A file that can't be opened makes getline fail at once, so a missing file reads as no lines.
    std::ifstream file(Utf16ToUtf8(FileName), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        // Drops the CR of CRLF endings; Save writes LF only, so such a file comes back with LF
        // endings after any write.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    // Editors may start the file with a byte-order mark.
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (!lines.empty() && lines.front().starts_with(ByteOrderMark))
        lines.front().erase(0, ByteOrderMark.size());
    return lines;
}

bool WriteLines(const TLines& Lines, const String& FileName)
{
    // Truncates and rewrites the whole file, ending every line, the last included, in LF; good()
    // after the flush reports whether opening or any write failed.
    std::ofstream file(Utf16ToUtf8(FileName), std::ios::binary | std::ios::trunc);
    for (const std::string& line : Lines)
        file << line << '\n';
    file.flush();
    return file.good();
}

// Where a section's lines are: its header, and one past its last key line
// (trailing blank lines excluded). Npos when the section is missing.
struct TSectionRange {
    size_t Header = std::string::npos;
    size_t End = std::string::npos;
};

// Only the first section with a matching name is used: the scan stops at the next header after it,
// so later duplicates are never read, changed or erased.
TSectionRange FindSection(const TLines& Lines, const String& Section)
{
    TSectionRange range;
    for (size_t i = 0; i < Lines.size(); ++i) {
        const auto name = SectionName(Lines[i]);
        if (!name)
            continue;
        if (range.Header != std::string::npos)
            break;
        if (SameName(*name, Section))
            range.Header = i;
    }
    if (range.Header == std::string::npos)
        return range;
    // Starting End just past the header makes an empty section's range empty. Example: lines
    // "[a]", "x=1", "", "[b]" give Header 0 and End 2, so the blank line before "[b]" stays
    // outside the range.
    range.End = range.Header + 1;
    for (size_t i = range.Header + 1; i < Lines.size() && !SectionName(Lines[i]); ++i)
        if (!Trimmed(Lines[i]).empty())
            range.End = i + 1;
    return range;
}

} // namespace

TProfile::TProfile(String FileName) : FFileName(std::move(FileName)), FLines(ReadLines(FFileName)) {}

String TProfile::ReadString(const String& Section, const String& Key, const String& Default) const
{
    const TSectionRange range = FindSection(FLines, Section);
    if (range.Header == std::string::npos)
        return Default;
    // Only lines between the header and End are searched, and the first matching key wins; its
    // value is cut to ProfileValueLimit UTF-16 units.
    for (size_t i = range.Header + 1; i < range.End; ++i) {
        const auto entry = KeyAndValue(FLines[i]);
        if (entry && SameName(entry->first, Key)) {
            String value = Utf8ToUtf16(entry->second);
            if (value.size() > ProfileValueLimit)
                value.resize(ProfileValueLimit);
            return value;
        }
    }
    return Default;
}

void TProfile::WriteString(const String& Section, const String& Key, const String& Value)
{
    const std::string line = Utf16ToUtf8(Key) + '=' + Utf16ToUtf8(Value);
    const TSectionRange range = FindSection(FLines, Section);
    if (range.Header == std::string::npos) {
        // A missing section is appended at the end, after one blank line unless the last line is
        // blank already, with the header written as Section was given.
        if (!FLines.empty() && !Trimmed(FLines.back()).empty())
            FLines.emplace_back();
        FLines.push_back('[' + Utf16ToUtf8(Section) + ']');
        FLines.push_back(line);
        return;
    }
    for (size_t i = range.Header + 1; i < range.End; ++i) {
        const auto entry = KeyAndValue(FLines[i]);
        if (entry && SameName(entry->first, Key)) {
            FLines[i] = line;
            return;
        }
    }
    // A key the section lacks goes right after its last non-blank line, so trailing blank lines
    // stay as the gap before the next section.
    FLines.insert(FLines.begin() + std::ptrdiff_t(range.End), line);
}

bool TProfile::EraseSection(const String& Section)
{
    const TSectionRange range = FindSection(FLines, Section);
    if (range.Header == std::string::npos)
        return false;
    size_t end = range.End;
    // The blank lines after the section go with it, so removing it leaves no doubled gap between
    // its neighbours.
    while (end < FLines.size() && Trimmed(FLines[end]).empty())
        ++end;
    FLines.erase(FLines.begin() + std::ptrdiff_t(range.Header), FLines.begin() + std::ptrdiff_t(end));
    return true;
}

bool TProfile::Save() const
{
    return WriteLines(FLines, FFileName);
}

String ReadProfileString(const String& Section, const String& Key, const String& Default,
                         const String& FileName)
{
    return TProfile(FileName).ReadString(Section, Key, Default);
}

bool WriteProfileString(const String& Section, const String& Key, const String& Value,
                        const String& FileName)
{
    TProfile profile(FileName);
    profile.WriteString(Section, Key, Value);
    return profile.Save();
}

bool EraseProfileSection(const String& Section, const String& FileName)
{
    TProfile profile(FileName);
    // A missing section returns true without rewriting the file; only an actual removal is saved.
    return !profile.EraseSection(Section) || profile.Save();
}

} // namespace tamarack

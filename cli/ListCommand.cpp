// The l command: one line per entry in archive order, a totals line and the
// archive comment.

#include <array>
#include <cstdio>
#include <iostream>
#include <string>

#include "archive/ZipEntry.h"
#include "archive/Helpers.h"
#include "cli/Arguments.h"
#include "cli/ArchiveReader.h"
#include "cli/Commands.h"
#include "engine/Messages.h"
#include "engine/methods/Methods.h"
#include "engine/Ottar.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// --repair is the l command's only option, a switch without a value.
constexpr std::array<TOptionRule, 1> ListOptions{{{"--repair", false}}};

std::string EncryptionMark(const TZipEntry& Entry)
{
    if (!Entry.Encrypted())
        return "";
    // Checked before the switch, so an AES entry of unknown strength shows plain "AES"; any other
    // strength value falls to "PK".
    if (Entry.HasUnknownAesStrength())
        return "AES";
    switch (Entry.EncryptionStrength()) {
    case esAES128: return "AES128";
    case esAES192: return "AES192";
    case esAES256: return "AES256";
    default: return "PK";
    }
}

// The stamp's own fields: they are local time already, and a stored stamp
// that names no real day is still shown as stored.
std::string DosStampText(uint32_t Stamp)
{
    // MS-DOS layout: date in the high half, with years since 1980 in bits 9 to 15, month in 5 to 8
    // and day in 0 to 4; time has hours in 11 to 15 and minutes in 5 to 10, and seconds are not
    // shown. Date 0x5A21 prints 2025-01-01, time 0x6000 prints 12:00.
    const unsigned date = Stamp >> 16;
    const unsigned time = Stamp & 0xFFFF;
    char text[20];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", (date >> 9) + 1980,
                  (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F);
    return text;
}

// Names and comments come from the archive: control characters would let
// it break lines or steer the terminal.
std::string Printable(std::u16string_view Text, bool KeepLineBreaks)
{
    String clean;
    clean.reserve(Text.size());
    for (char16_t c : Text) {
        // With KeepLineBreaks, newline and tab pass, carriage return is dropped, so CRLF becomes
        // LF, and other control characters become '?'; without it, every control character becomes
        // '?'.
        const bool control = c < 0x20 || c == 0x7F;
        if (!control || (KeepLineBreaks && (c == u'\n' || c == u'\t')))
            clean += c;
        else if (!(KeepLineBreaks && c == u'\r'))
            clean += u'?';
    }
    return Utf16ToUtf8(clean);
}

std::string ListingLine(int64_t Size, int64_t Packed, const std::string& Method,
                        const std::string& When, const std::string& Mark,
                        const std::string& Name)
{
    char numbers[40];
    // Sizes are right-aligned in ten columns and the ratio in four, matching the header; the rest
    // buffer holds 47 characters, and snprintf cuts anything longer.
    std::snprintf(numbers, sizeof numbers, "%10lld %10lld %4lld%%", static_cast<long long>(Size),
                  static_cast<long long>(Packed),
                  static_cast<long long>(PercentOf(Size, Packed)));
    char rest[48];
    std::snprintf(rest, sizeof rest, " %-6s %-16s %-6s ", Method.c_str(), When.c_str(),
                  Mark.c_str());
    return numbers + std::string(rest) + Name;
}

void PrintListing(TOttar& Zip)
{
    std::cout << "      Size     Packed Ratio Method Date       Time  Enc    Name\n"
                 "---------- ---------- ----- ------ ---------------- ------ ----\n";
    int64_t totalSize = 0;
    int64_t totalPacked = 0;
    // Totals are summed as int64_t in the same pass that prints each line.
    for (int32_t i = 0; i < Zip.Count(); ++i) {
        const TZipEntry& entry = Zip.Entry(i);
        totalSize += entry.uncompressed_size();
        totalPacked += entry.compressed_size();
        std::cout << ListingLine(entry.uncompressed_size(), entry.compressed_size(),
                                 Utf16ToUtf8(MethodName(entry.compression_method())),
                                 DosStampText(entry.last_mod_file_date_time()),
                                 EncryptionMark(entry),
                                 Printable(entry.FullName(), false))
                  << '\n';
    }
    // The totals line reuses ListingLine with empty method, date and mark, so its numbers sit
    // under the columns; one entry is worded "1 entry".
    const int32_t count = Zip.Count();
    std::cout << "---------- ---------- -----                                ----\n"
              << ListingLine(totalSize, totalPacked, "", "", "",
                             std::to_string(count) + (count == 1 ? " entry" : " entries"))
              << '\n';
    // The comment is converted from ANSI and keeps its line breaks, so a comment of several lines
    // prints as several lines.
    if (Zip.ZipHasComment())
        std::cout << '\n' << Printable(AnsiToUtf16(Zip.ZipComment()), true) << '\n';
    if (Zip.PrecedingBytes() > 0)
        std::cout << Zip.PrecedingBytes() << " bytes precede the archive\n";
}

} // namespace

TExitCode RunList(TCommandArgs Args, TTerminalUi& Ui)
{
    const TParsedArguments parsed = ParseArguments(Args, ListOptions);
    if (parsed.Positional.size() != 1)
        throw EUsageError("l takes exactly one archive");
    const std::string& archive = parsed.Positional[0];

    TOttar zip(nullptr);
    TCancelOnInterrupt cancel(Ui, zip);
    try {
        // A rebuilt directory, or findings that ReportDirectoryFindings reports, give ecWarning
        // even though the listing itself was printed.
        const bool rebuilt = ReadArchiveDirectory(zip, archive, parsed.Has("--repair"));
        PrintListing(zip);
        // Flushed before the findings are reported, so the listing comes out ahead of them.
        std::cout.flush();
        if (ReportDirectoryFindings(zip, archive, true) || rebuilt)
            return ecWarning;
    } catch (const std::exception& e) {
        // What was already listed is flushed before the error line, so a partial listing comes
        // first.
        std::cout.flush();
        return ReportFailure(archive, e);
    }
    return ecOk;
}

} // namespace tamarack

// TOttar: entry queries, entry and archive comments, decryption headers,
// ZipSize, isZip64, FillList and the selection count.
#include "engine/Ottar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "archive/ZipRecords.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/methods/Methods.h"
#include "engine/run/ExtractionRun.h"
#include "engine/run/OutputPath.h"
#include "platform/DateTime.h"
#include "platform/Text.h"

namespace tamarack {

namespace {


// Yields Now() when the stamp does not decode to a valid date and time.
TDateTime StampOrNow(uint32_t Stamp)
{
    TDateTime result = 0;
    return DosDateTimeToDateTime(Stamp, result) ? result : Now();
}

// Reads up to Length bytes; a comment cut short by the end of the file
// keeps what is there.
RawBytes ReadUpTo(TStream& S, int32_t Length)
{
    RawBytes bytes(size_t(Length), '\0');
    // A zero or negative Length reads nothing, and a negative count from ReadFully is taken as
    // zero, so the result is empty instead of failing.
    const int32_t got = Length > 0 ? ReadFully(S, bytes.data(), Length) : 0;
    bytes.resize(size_t(got > 0 ? got : 0));
    return bytes;
}

// "mm/dd/yy\thh:mmam" of a date-time, each part padded to its width.
String ListingDateTime(TDateTime Value)
{
    // Takes the DOS stamp apart: the year counts from 1980 in the top seven bits, followed by
    // month, day, hour and minute; seconds are dropped. Hour 0 lists as 12am and hour 13 as 01pm.
    const uint32_t stamp = DateTimeToDosDateTime(Value);
    const int year = int(stamp >> 25) + 1980;
    const int month = int(stamp >> 21) & 0x0F;
    const int day = int(stamp >> 16) & 0x1F;
    const int hour = int(stamp >> 11) & 0x1F;
    const int minute = int(stamp >> 5) & 0x3F;
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", month, day, year % 100);
    std::snprintf(time, sizeof time, "%02d:%02d%s", hour % 12 == 0 ? 12 : hour % 12, minute,
                  hour < 12 ? "am" : "pm");
    char text[32];
    std::snprintf(text, sizeof text, "%8s\t%7s", date, time);
    return Utf8ToUtf16(text);
}

} // namespace

// Index counts in the current sort order, not archive order; anything outside 0..Count()-1 raises
// EListError naming the index.
TZipEntry& TOttar::EntryAt(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(FormatMessage(LoadMessage(IndexOutOfRangeMsg), {IntToStr(Index)}));
    return *sortfiles->Header(Index);
}

String TOttar::EntryFileName(int32_t Index) const
{
    return EntryAt(Index).filename();
}

String TOttar::EntryPathName(int32_t Index) const
{
    return EntryAt(Index).directory();
}

String TOttar::EntryFullName(int32_t Index) const
{
    const TZipEntry& header = EntryAt(Index);
    return header.FullName();
}

TDateTime TOttar::EntryDateTime(int32_t Index) const
{
    return StampOrNow(EntryAt(Index).last_mod_file_date_time());
}

int64_t TOttar::EntryUncompressedSize(int32_t Index) const
{
    return EntryAt(Index).uncompressed_size();
}

bool TOttar::EntryEncrypted(int32_t Index) const
{
    return EntryAt(Index).Encrypted();
}

// Seeks to the entry's central header, skips its name and extra field and reads the comment that
// follows; a short header read or a wrong signature yields an empty comment instead of raising.
RawBytes TOttar::ReadStoredEntryComment(TStream& S, const TZipEntry& Header)
{
    S.Seek(Header.central_offset(), soBeginning);
    uint8_t raw[CentralFileHeaderSize];
    if (ReadFully(S, raw, CentralFileHeaderSize) != CentralFileHeaderSize)
        return {};
    const central_file_header record = ParseCentralFileHeader(raw);
    if (record.Signature.Sig != CentralFileHeaderSig)
        return {};
    S.Seek(int64_t(record.filename_length) + record.extra_field_length, soCurrent);
    return ReadUpTo(S, Header.file_comment_length());
}

RawBytes TOttar::ReadStoredZipComment(TStream& S)
{
    S.Seek(ecrec->ZipCommentPos(), soBeginning);
    return ReadUpTo(S, ecrec->zip_comment_length());
}

// Opens the archive and runs Read on it. Whether Read returns or raises, the stream then seeks
// back to where it stood, and the archive is closed unless it is on several parts. Position stays
// -1 when OpenZip raised, so no seek happens then.
void TOttar::ReadFromArchive(const std::function<void(TStream&)>& Read)
{
    int64_t position = -1;
    auto putBack = [&] {
        if (theZipFile && position >= 0)
            theZipFile->Seek(position, soBeginning);
        if (FMultiMode == mmNone)
            CloseZip();
    };
    try {
        OpenZip();
        position = theZipFile->Position();
        Read(*theZipFile);
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
}

// A comment not yet held is read from the archive on first use and kept on the entry, so later
// calls return it without reading.
RawBytes TOttar::EntryComment(int32_t Index)
{
    if (!EntryAt(Index).HasComment())
        return {};
    if (!EntryAt(Index).filecomment().empty())
        return EntryAt(Index).filecomment();
    RawBytes comment;
    // OpenZip may have read the directory again: the entry is looked up afresh.
    ReadFromArchive([&](TStream& S) { comment = ReadStoredEntryComment(S, EntryAt(Index)); });
    // Storing the comment sets Modified; the earlier value is put back so that merely reading a
    // comment never marks the archive changed.
    const bool modified = ecrec->Modified();
    SetEntryComment(Index, comment);
    ecrec->SetModified(modified);
    return comment;
}

void TOttar::SetEntryComment(int32_t Index, const RawBytes& Comment)
{
    EntryAt(Index).SetNewFileComment(Comment);
    ecrec->SetModified(true);
}

RawBytes TOttar::ZipComment()
{
    // Returns at once when there is no comment or it is already held; otherwise it is read and
    // cached as entry comments are.
    if (!ecrec->ZipHasComment() || !ecrec->ZipComment().empty())
        return ecrec->ZipComment();
    RawBytes comment;
    ReadFromArchive([&](TStream& S) { comment = ReadStoredZipComment(S); });
    const bool modified = ecrec->Modified();
    SetZipComment(comment);
    ecrec->SetModified(modified);
    return comment;
}

void TOttar::SetZipComment(const RawBytes& Comment)
{
    ecrec->SetNewZipComment(Comment);
    ecrec->SetModified(true);
}

bool TOttar::ZipHasComment() const
{
    return ecrec->ZipHasComment();
}

RawBytes TOttar::EntryDecryptHeader(int32_t Index)
{
    // An entry without encryption gets DecryptHeaderSize zero bytes. An encrypted one reads the
    // bytes right after its local header's name and extra field, and a wrong local signature
    // raises EBadZipFile.
    if (!EntryAt(Index).Encrypted())
        return RawBytes(DecryptHeaderSize, '\0');
    RawBytes result(DecryptHeaderSize, '\0');
    ReadFromArchive([&](TStream& S) {
        S.Seek(EntryAt(Index).relative_offset(), soBeginning);
        uint8_t raw[LocalFileHeaderSize];
        S.ReadBuffer(raw, LocalFileHeaderSize);
        const local_file_header record = ParseLocalFileHeader(raw);
        if (record.Signature.Sig != LocalFileHeaderSig)
            throw EBadZipFile(NotAValidZipMsg);
        S.Seek(int64_t(record.filename_length) + record.extra_field_length, soCurrent);
        S.ReadBuffer(result.data(), DecryptHeaderSize);
    });
    return result;
}

void TOttar::GetDecryptHeaderPtr(int32_t Index, uint8_t* dhPtr)
{
    const RawBytes header = EntryDecryptHeader(Index);
    // dhPtr must have room for DecryptHeaderSize bytes.
    std::memcpy(dhPtr, header.data(), header.size());
}

int64_t TOttar::ZipSize()
{
    // With neither a file name nor a caller's stream there is no archive to measure, so the size
    // is 0.
    if (FZipName.empty() && !ArchiveIsStream)
        return 0;
    int64_t size = 0;
    ReadFromArchive([&](TStream& S) { size = S.Size(); });
    return size;
}

bool TOttar::isZip64() const
{
    // Without entries held, false. Otherwise true when the end record's directory offset or entry
    // count reaches its 32- or 16-bit escape value, or when the sorted view reports Zip64.
    if (!sortfiles)
        return false;
    return ecrec->offset_central() >= int64_t(Escape32) || ecrec->num_entries() >= Escape16 ||
           sortfiles->isZip64();
}

// Writes one lowercased line per entry in sort order: the name with # for encryption and @ for a
// comment, then tab-separated date, time, both sizes, the percentage, the method name and the
// folder.
void TOttar::FillList(TStringList& List)
{
    List.Clear();
    for (int32_t i = 0; i < Count(); ++i) {
        const TZipEntry& header = *sortfiles->Header(i);
        String line = header.filename();
        if (header.general_purpose_bit_flag() & FlagEncrypted)
            line += u'#';
        if (header.HasComment())
            line += u'@';
        char sizes[64];
        std::snprintf(sizes, sizeof sizes, "\t%8lld\t%8lld\t%3lld%%",
                      static_cast<long long>(header.uncompressed_size()),
                      static_cast<long long>(header.compressed_size()),
                      static_cast<long long>(
                          PercentOf(header.uncompressed_size(), header.compressed_size())));
        line += u'\t' + ListingDateTime(StampOrNow(header.last_mod_file_date_time())) +
                Utf8ToUtf16(sizes) + u'\t' + MethodName(header.compression_method()) + u'\t' +
                header.directory();
        List.Add(LowerCase(line));
    }
}

void TOttar::ClearEntryFlags()
{
    // Both flag vectors are indexed by archive position, which HasFlag and SetFlag reach through
    // sortfiles->Position, so a new sort leaves them valid.
    FSelectedEntries.assign(size_t(Count()), false);
    FMatchedEntries.assign(size_t(Count()), false);
}

bool TOttar::HasFlag(const std::vector<bool>& Flags, int32_t Index) const
{
    // Called only for its range check, which raises before the vector is indexed.
    EntryAt(Index);
    return Flags[size_t(sortfiles->Position(Index))];
}

void TOttar::SetFlag(std::vector<bool>& Flags, int32_t Index, bool Value)
{
    EntryAt(Index);
    Flags[size_t(sortfiles->Position(Index))] = Value;
}

bool TOttar::EntrySelected(int32_t Index) const
{
    return HasFlag(FSelectedEntries, Index);
}

bool TOttar::EntryMatched(int32_t Index) const
{
    return HasFlag(FMatchedEntries, Index);
}

void TOttar::SetEntrySelected(int32_t Index, bool Value)
{
    // Only a real change moves FNumSelected, so an entry is never counted twice. Selecting widens
    // the first-last range and deselecting never narrows it, so the range may hold unselected
    // entries.
    if (EntrySelected(Index) == Value)
        return;
    SetFlag(FSelectedEntries, Index, Value);
    FNumSelected += Value ? 1 : -1;
    if (Value) {
        FSelectedFirst = std::min(FSelectedFirst, Index);
        FSelectedLast = std::max(FSelectedLast, Index);
    }
}

bool TOttar::EntryIsLink(int32_t Index) const
{
    return IsLinkEntry(EntryAt(Index));
}

String TOttar::EntryOutputPath(int32_t Index) const
{
    return EntryPathBelowDestination(EntryAt(Index), FReCreateDir, StrippedFolders());
}

} // namespace tamarack

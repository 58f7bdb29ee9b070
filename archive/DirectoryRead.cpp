// The directory reader's second stage: the central headers, one entry each.
#include "archive/DirectoryReader.h"

#include <sys/stat.h>

#include <limits>

#include "archive/EndCentral.h"
#include "archive/ZipRecords.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// Low byte of the external attributes: the DOS attributes.
constexpr uint32_t DosDirectoryAttribute = 0x10;

// Writers mark a folder by a trailing slash, and some only by its
// attributes. An entry with data is kept as a file: its data would be lost.
bool StoredAsFolder(const TZipHeaderInfo& Entry)
{
    const uint32_t attributes = Entry.external_file_attributes();
    const bool folderAttributes = (attributes & DosDirectoryAttribute) != 0
        || ((attributes >> 16) & S_IFMT) == S_IFDIR;
    return !Entry.filename().empty() && folderAttributes && Entry.uncompressed_size() == 0
        && Entry.compressed_size() == 0;
}

// The end of the directory by its size; the largest position when the
// size reaches past anything a file can hold.
int64_t DirectoryEnd(const TDirectoryLocation& Location, const TEndCentral& Trailer)
{
    int64_t end = 0;
    if (__builtin_add_overflow(Location.DirectoryStart, Trailer.size_central(), &end))
        return std::numeric_limits<int64_t>::max();
    return end;
}

} // namespace

void ResolveEntry(TZipHeaderInfo& Entry, int64_t Shift, bool SingleFile)
{
    int64_t offset = 0;
    if (Shift != 0 && Entry.relative_offset() >= 0
        && !__builtin_add_overflow(Entry.relative_offset(), Shift, &offset))
        Entry.Setrelative_offset(offset);
    if (SingleFile)
        Entry.Setdisk_number_start(0);
    if (StoredAsFolder(Entry)) {
        Entry.Setdirectory(Entry.directory() + Entry.filename());
        Entry.Setfilename(String());
    }
}

TDirectoryFindings ReadCentralHeaders(TStream*& S, const TDirectoryLocation& Location, const TEndCentral& Trailer,
                                      const TReadingContext& Context, TZipEntries& Entries)
{
    TDirectoryFindings findings;
    // Across disks positions cannot say where the directory ends: its
    // count does.
    const bool acrossDisks = bool(Context.NextDisk);
    const bool singleFile = Trailer.this_disk() == 0;
    const int64_t counted = Trailer.num_entries();
    const int64_t directoryEnd = DirectoryEnd(Location, Trailer);
    auto insideDirectory = [&] { return !acrossDisks && S->Position() < directoryEnd; };

    // One header record serves every header: only the entry made from it stays.
    const std::unique_ptr<TZipHeaderInfo> header = Context.NewHeader();
    uint16_t previousExtraLength = 0;
    int32_t held = 0;
    while (held < counted || insideDirectory()) {
        if (Context.CheckCancel)
            Context.CheckCancel();
        bool read = header->ReadCentralFromStream(S, Context.NextDisk);
        if (!read && previousExtraLength > 0) {
            // Some writers announce an extra field they never wrote.
            S->Seek(-int64_t(previousExtraLength), soCurrent);
            read = header->ReadCentralFromStream(S, Context.NextDisk);
        }
        previousExtraLength = 0;
        if (!read) {
            // Headers the count promises, cut off before the directory's
            // size is used up: the rest of the directory is not there.
            if (held < counted && (acrossDisks || insideDirectory()))
                findings.push_back({dcDirectoryCutShort, held,
                                    u"central header " + IntToStr(held + 1) + u" of " + IntToStr(counted)
                                        + u" cannot be read"});
            break;
        }
        ResolveEntry(*header, Location.Shift, singleFile);
        Entries.Add(*header);
        // Across disks the header reader took the extra field and comment along.
        if (!acrossDisks)
            S->Seek(int64_t(header->Cextra_field_length()) + header->file_comment_length(), soCurrent);
        previousExtraLength = header->Cextra_field_length();
        ++held;
    }
    // Two headers naming one local header make the whole directory suspect,
    // whatever else it shows.
    if (const int32_t repeated = Entries.PutInArchiveOrder(); repeated >= 0)
        return {{dcSameLocalHeader, repeated,
                 u"central header " + IntToStr(repeated + 1) + u" names the local header of another entry"}};
    if (findings.empty() && held != counted)
        findings.push_back({dcCountMismatch, -1,
                            u"the end record counts " + IntToStr(counted) + u" entries, the directory holds "
                                + IntToStr(held)});
    return findings;
}

} // namespace tamarack

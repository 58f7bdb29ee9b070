// The directory reader's third stage: what makes an entry, or the whole
// directory, untrustworthy.
#include "archive/DirectoryReader.h"

#include <limits>

#include "archive/ZipRecords.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr int64_t NoEnd = std::numeric_limits<int64_t>::max();

// Where the entry's data ends when its local header holds NameAndExtra bytes
// of name and extra field; NoEnd when that lies past any file.
int64_t DataEnd(const TZipEntry& Entry, int64_t NameAndExtra)
{
    int64_t end = 0;
    if (__builtin_add_overflow(Entry.relative_offset(), LocalFileHeaderSize + NameAndExtra, &end)
        || __builtin_add_overflow(end, Entry.compressed_size(), &end))
        return NoEnd;
    return end;
}

// Whether the entry's data reaches past Boundary (the next local header or
// the directory). Names and extra fields only make an entry longer, so the
// fixed header alone decides for most; the central name's length for most
// others. Only where that length would make the difference is the local
// header read, whose own lengths decide; a local extra field is not waited
// for, so no sound archive is ever refused for it.
bool ReachesPast(const TZipEntry& Entry, int64_t Boundary, TStream* LocalHeaders)
{
    if (DataEnd(Entry, 0) > Boundary)
        return true;
    if (DataEnd(Entry, Entry.filename_length()) <= Boundary || !LocalHeaders)
        return false;
    uint8_t raw[LocalFileHeaderSize];
    if (LocalHeaders->Seek(Entry.relative_offset(), soBeginning) != Entry.relative_offset()
        || ReadFully(*LocalHeaders, raw, LocalFileHeaderSize) != LocalFileHeaderSize)
        return false;
    const local_file_header local = ParseLocalFileHeader(std::span<const uint8_t, LocalFileHeaderSize>(raw));
    if (local.Signature.Sig != LocalFileHeaderSig)
        return false;
    return DataEnd(Entry, int64_t(local.filename_length) + local.extra_field_length) > Boundary;
}

struct TDamage {
    TDirectoryCause Cause;
    String Text;  // empty: the entry is sound
};

// Why this entry alone cannot be extracted.
TDamage DamageOf(const TZipEntry& Entry, const TArchiveBounds& Bounds)
{
    if (Entry.compressed_size() < 0 || Entry.uncompressed_size() < 0 || Entry.relative_offset() < 0)
        return {dcImpossibleZip64Value, u"its Zip64 sizes or offset cannot be"};
    if (Entry.HasUnknownAesStrength())
        return {dcUnknownAesStrength, u"AES key strength " + IntToStr(Entry.AesStrengthByte())
                                          + u" does not exist"};
    if (Bounds.ArchiveSize >= 0 && DataEnd(Entry, 0) > Bounds.ArchiveSize)
        return {dcEntryPastEnd, u"its data would lie past the end of the archive"};
    return {dcEntryPastEnd, String()};
}

// A damaged entry is listed, but never with a negative size.
void DropImpossibleValues(TZipEntry& Entry)
{
    if (Entry.compressed_size() < 0)
        Entry.Setcompressed_size(0);
    if (Entry.uncompressed_size() < 0)
        Entry.Setuncompressed_size(0);
}

} // namespace

TCauseWeight WeightOf(TDirectoryCause Cause)
{
    switch (Cause) {
    case dcCountMismatch:
        return cwWarning;
    case dcEntryPastEnd:
    case dcImpossibleZip64Value:
    case dcUnknownAesStrength:
        return cwEntryDamaged;
    case dcImpossibleZip64Record:
    case dcDirectoryCutShort:
    case dcSameLocalHeader:
        return cwUntrusted;
    default:
        return cwRefused;
    }
}

bool AnyFinding(const TDirectoryFindings& Findings, TCauseWeight Weight)
{
    for (const TDirectoryFinding& finding : Findings)
        if (WeightOf(finding.Cause) >= Weight)
            return true;
    return false;
}

const TDirectoryFinding* FirstFinding(const TDirectoryFindings& Findings, TCauseWeight Weight)
{
    for (const TDirectoryFinding& finding : Findings)
        if (WeightOf(finding.Cause) == Weight)
            return &finding;
    return nullptr;
}

TDirectoryFindings CheckEntries(TZipEntries& Entries, const TArchiveBounds& Bounds)
{
    TDirectoryFindings findings;
    for (int32_t i = 0; i < Entries.Count(); ++i) {
        TZipEntry& entry = Entries[i];
        if (Bounds.LastDisk > 0 && entry.disk_number_start() > Bounds.LastDisk) {
            findings.push_back({dcEntryOnMissingDisk, i,
                                entry.FullName() + u": starts on disk " + IntToStr(entry.disk_number_start() + 1)
                                    + u" of " + IntToStr(Bounds.LastDisk + 1)});
            continue;
        }
        const TDamage damage = DamageOf(entry, Bounds);
        if (damage.Text.empty())
            continue;
        findings.push_back({damage.Cause, i, entry.FullName() + u": " + damage.Text});
        entry.SetDamage(damage.Text);
        DropImpossibleValues(entry);
    }

    // Entries in archive order (by disk, then offset): each sound entry's
    // data must end before the next sound entry on its disk begins, and the
    // last one before the directory, or they share data: one stretch of
    // data extracted over and over is what zip bombs are made of.
    const TZipEntry* previous = nullptr;
    int32_t previousIndex = -1;
    auto shares = [&](int32_t Index, const String& What) {
        findings.push_back({dcSharedData, Index, previous->FullName() + u": its data reaches into " + What});
    };
    for (int32_t i = 0; i < Entries.Count(); ++i) {
        const TZipEntry& entry = Entries[i];
        if (!entry.Damage().empty())
            continue;
        if (previous && previous->disk_number_start() == entry.disk_number_start()
            && ReachesPast(*previous, entry.relative_offset(), Bounds.LocalHeaders))
            shares(previousIndex, entry.FullName());
        previous = &entry;
        previousIndex = i;
    }
    if (previous && Bounds.DirectoryStart >= 0 && ReachesPast(*previous, Bounds.DirectoryStart, Bounds.LocalHeaders))
        shares(previousIndex, u"the directory");
    return findings;
}

} // namespace tamarack

#include "archive/EndCentral.h"

#include <algorithm>
#include <vector>

namespace tamarack {

namespace {

// The end record plus the longest comment it can announce.
constexpr int32_t MaxTrailerSearch = EndOfCentralSize + MaxZipCommentLength;

bool Above16(uint64_t Value) { return Value > 0xFFFE; }
bool Above32(uint64_t Value) { return Value > 0xFFFFFFFE; }

} // namespace

TEndCentral::TEndCentral()
{
    Clear();
}

TEndCentral::~TEndCentral() = default;

void TEndCentral::Clear()
{
    Fecrec = end_of_central{};
    FZipComment.clear();
    FZipCommentPos = 0;
    FModified = false;
    FZip64EOC.reset();
    FZip64EOCL.reset();
}

bool TEndCentral::ReadFromStream(TStream& S)
{
    // Nothing of an archive read earlier may leak into this one.
    Clear();
    const int64_t size = S.Size();
    if (size < EndOfCentralSize)
        return size == 0;  // an empty stream is an empty archive

    const auto n = int32_t(std::min<int64_t>(MaxTrailerSearch, size));
    std::vector<uint8_t> tail(static_cast<size_t>(n));
    S.Seek(-n, soEnd);
    if (ReadFully(S, tail.data(), n) != n)
        return false;

    // A comment may hold the signature too. The true record's comment length
    // reaches exactly the end of the file, and the directory it names ends
    // right before it (or before the Zip64 records). The nearest hit that
    // fits best is taken: a padded or cut comment, or a directory moved by a
    // stub glued on in front, still finds its record.
    int32_t chosen = -1;
    int bestFit = -1;
    for (int32_t hit = n - EndOfCentralSize; hit >= 0 && bestFit < 2; --hit) {
        const uint8_t* at = tail.data() + hit;
        if (at[0] != 0x50 || GetLE32(at) != EndCentralSig)
            continue;
        const end_of_central record = ParseEndOfCentral(std::span<const uint8_t, EndOfCentralSize>(at, EndOfCentralSize));
        const bool reachesEnd = hit + EndOfCentralSize + record.zip_comment_length == n;
        const bool followsDirectory =
            (hit >= Zip64LocatorSize && GetLE32(at - Zip64LocatorSize) == Zip64EndCentralLocatorSig)
            || int64_t(record.offset_central) + record.size_central == (size - n) + hit;
        const int fit = reachesEnd ? (followsDirectory ? 2 : 1) : 0;
        if (fit > bestFit) {
            bestFit = fit;
            chosen = hit;
        }
    }
    if (chosen < 0)
        return false;
    const uint8_t* at = tail.data() + chosen;
    Fecrec = ParseEndOfCentral(std::span<const uint8_t, EndOfCentralSize>(at, EndOfCentralSize));
    FZipCommentPos = (size - n) + chosen + EndOfCentralSize;
    // The locator is looked for only where it must stand: right before
    // the end record, inside what was read.
    if (chosen >= Zip64LocatorSize && GetLE32(at - Zip64LocatorSize) == Zip64EndCentralLocatorSig)
        ReadZip64Trailer(S, at - Zip64LocatorSize);
    return true;
}

bool TEndCentral::Zip64RecordImpossible(int64_t ArchiveSize) const
{
    if (!FZip64EOC)
        return false;
    const int64_t entries = num_entries();
    const int64_t directorySize = size_central();
    const int64_t directoryStart = offset_central();
    if (entries < 0 || directorySize < 0 || directoryStart < 0
        || entries > directorySize / CentralFileHeaderSize)
        return true;
    return this_disk() == 0
        && (directorySize > ArchiveSize || directoryStart > ArchiveSize - directorySize);
}

// A Zip64 record that cannot be read in full is dropped with its locator:
// half a record would widen counts and offsets to garbage, while without it
// the escaped fields answer their escape values and the directory reader
// deals with those. The record's signature is not checked.
void TEndCentral::ReadZip64Trailer(TStream& S, const uint8_t* Locator)
{
    FZip64EOCL = std::make_unique<zip64_end_of_central_locator>(
        ParseZip64Locator(std::span<const uint8_t, Zip64LocatorSize>(Locator, Zip64LocatorSize)));
    const uint64_t offset = FZip64EOCL->offset_zip64_end_central;
    const auto size = uint64_t(S.Size());
    uint8_t raw[Zip64EndOfCentralSize];
    if (size < uint64_t(Zip64EndOfCentralSize) || offset > size - Zip64EndOfCentralSize
        || S.Seek(int64_t(offset), soBeginning) != int64_t(offset)
        || ReadFully(S, raw, Zip64EndOfCentralSize) != Zip64EndOfCentralSize) {
        FZip64EOCL.reset();
        return;
    }
    FZip64EOC = std::make_unique<zip64_end_of_central>(ParseZip64EndOfCentral(raw));
}

void TEndCentral::SetNewZipComment(const RawBytes& NewComment)
{
    FZipComment = NewComment;
    Fecrec.zip_comment_length = uint16_t(NewComment.size());
}

void TEndCentral::SetFromEndCentral(const end_of_central& crec)
{
    Fecrec = crec;
    FZipComment.clear();
    FZipCommentPos = 0;
}

zip64_end_of_central& TEndCentral::Zip64Record()
{
    if (!FZip64EOC)
        FZip64EOC = std::make_unique<zip64_end_of_central>();
    return *FZip64EOC;
}

zip64_end_of_central_locator& TEndCentral::Zip64Locator()
{
    if (!FZip64EOCL)
        FZip64EOCL = std::make_unique<zip64_end_of_central_locator>();
    return *FZip64EOCL;
}

// ---- Widening accessors ----

uint32_t TEndCentral::this_disk() const
{
    return Fecrec.this_disk == Escape16 && FZip64EOC ? FZip64EOC->this_disk : Fecrec.this_disk;
}

void TEndCentral::Setthis_disk(uint32_t Value)
{
    if (Above16(Value)) {
        Zip64Record().this_disk = Value;
        Fecrec.this_disk = Escape16;
    } else {
        Fecrec.this_disk = uint16_t(Value);
    }
}

uint32_t TEndCentral::start_central_disk() const
{
    return Fecrec.start_central_disk == Escape16 && FZip64EOC ? FZip64EOC->start_central_disk
                                                               : Fecrec.start_central_disk;
}

void TEndCentral::Setstart_central_disk(uint32_t Value)
{
    if (Above16(Value)) {
        Zip64Record().start_central_disk = Value;
        Fecrec.start_central_disk = Escape16;
    } else {
        Fecrec.start_central_disk = uint16_t(Value);
    }
}

uint32_t TEndCentral::num_entries_this_disk() const
{
    return Fecrec.num_entries_this_disk == Escape16 && FZip64EOC ? uint32_t(FZip64EOC->num_entries_this_disk)
                                                                  : Fecrec.num_entries_this_disk;
}

void TEndCentral::Setnum_entries_this_disk(uint32_t Value)
{
    if (Above16(Value)) {
        Zip64Record().num_entries_this_disk = Value;
        Fecrec.num_entries_this_disk = Escape16;
    } else {
        Fecrec.num_entries_this_disk = uint16_t(Value);
        if (FZip64EOC)
            FZip64EOC->num_entries_this_disk = Value;
    }
}

int64_t TEndCentral::num_entries() const
{
    return Fecrec.num_entries == Escape16 && FZip64EOC ? int64_t(FZip64EOC->num_entries) : Fecrec.num_entries;
}

void TEndCentral::Setnum_entries(int64_t Value)
{
    if (Above16(uint64_t(Value))) {
        Zip64Record().num_entries = uint64_t(Value);
        Fecrec.num_entries = Escape16;
    } else {
        Fecrec.num_entries = uint16_t(Value);
        if (FZip64EOC)
            FZip64EOC->num_entries = uint64_t(Value);
    }
}

int64_t TEndCentral::size_central() const
{
    return Fecrec.size_central == Escape32 && FZip64EOC ? int64_t(FZip64EOC->size_central) : Fecrec.size_central;
}

void TEndCentral::Setsize_central(int64_t Value)
{
    if (Above32(uint64_t(Value))) {
        Zip64Record().size_central = uint64_t(Value);
        Fecrec.size_central = Escape32;
    } else {
        Fecrec.size_central = uint32_t(Value);
        if (FZip64EOC)
            FZip64EOC->size_central = uint64_t(Value);
    }
}

int64_t TEndCentral::offset_central() const
{
    return Fecrec.offset_central == Escape32 && FZip64EOC ? int64_t(FZip64EOC->offset_central)
                                                           : Fecrec.offset_central;
}

void TEndCentral::Setoffset_central(int64_t Value)
{
    if (Above32(uint64_t(Value))) {
        Zip64Record().offset_central = uint64_t(Value);
        Fecrec.offset_central = Escape32;
    } else {
        Fecrec.offset_central = uint32_t(Value);
    }
}

// ---- Locator ----

uint32_t TEndCentral::num_disk_start_zip64_end_central() const
{
    return FZip64EOCL ? FZip64EOCL->num_disk_start_zip64_end_central : 0;
}

void TEndCentral::Setnum_disk_start_zip64_end_central(uint32_t Value)
{
    Zip64Locator().num_disk_start_zip64_end_central = Value;
}

int64_t TEndCentral::offset_zip64_end_central() const
{
    return FZip64EOCL ? int64_t(FZip64EOCL->offset_zip64_end_central) : 0;
}

void TEndCentral::Setoffset_zip64_end_central(int64_t Value)
{
    Zip64Locator().offset_zip64_end_central = uint64_t(Value);
}

uint32_t TEndCentral::num_disks() const
{
    return FZip64EOCL ? FZip64EOCL->num_disks : 0;
}

void TEndCentral::Setnum_disks(uint32_t Value)
{
    Zip64Locator().num_disks = Value;
}

// ---- Copying ----

// The record, the comment position and a comment that was read. An unread
// (empty) comment leaves the length from the record standing, so the
// comment can still be fetched later; no stale comment is kept.
void TEndCentral::CopyFrom(const TEndCentral& Source)
{
    Fecrec = Source.Fecrec;
    if (Source.FZipComment.empty())
        FZipComment.clear();
    else
        SetNewZipComment(Source.FZipComment);
    FZipCommentPos = Source.FZipCommentPos;
}

void TEndCentral::Assign(const TPersistent* Source)
{
    if (const auto* other = dynamic_cast<const TEndCentral*>(Source))
        CopyFrom(*other);
    else
        TPersistent::Assign(Source);
}

void TEndCentral::AssignTo(TPersistent* Dest) const
{
    if (auto* other = dynamic_cast<TEndCentral*>(Dest))
        other->CopyFrom(*this);
    else
        TPersistent::AssignTo(Dest);
}

} // namespace tamarack

// The directory reader's first stage: finding the trailer and where the
// directory really is.
#include "archive/DirectoryReader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "archive/EndCentral.h"
#include "archive/ZipRecords.h"

namespace tamarack {

namespace {

// The end record plus the longest comment it can announce.
constexpr int32_t MaxTrailerSearch = EndOfCentralSize + MaxZipCommentLength;

// How well an end record fits the archive around it, worst first.
enum TFit : int32_t {
    fitNone,            // its comment does not reach the end of the file
    fitReachesEnd,      // it does, but its directory is nowhere to be seen
    fitShiftedDirectory,// the directory is there, moved by bytes in front
    fitStatedDirectory, // the directory is exactly where the record says
};

struct TCandidate {
    TFit Fit = fitNone;
    end_of_central Record;
    int64_t RecordPos = 0;
    std::optional<zip64_end_of_central_locator> Locator;
    std::optional<zip64_end_of_central> Zip64;
    int64_t Shift = 0;
};

bool ReadAt(TStream& S, int64_t Position, uint8_t* Buffer, int32_t Count)
{
    return Position >= 0 && S.Seek(Position, soBeginning) == Position && ReadFully(S, Buffer, Count) == Count;
}

bool SignatureAt(TStream& S, int64_t Position, uint32_t Signature)
{
    uint8_t raw[4];
    return ReadAt(S, Position, raw, 4) && GetLE32(raw) == Signature;
}

// The Zip64 end record the locator points to, at the stated position or, on
// a single file, right before the locator (where a stub moved it); only a
// record that carries its signature counts.
std::optional<int64_t> FindZip64Record(TStream& S, const zip64_end_of_central_locator& Locator,
                                       int64_t LocatorPos, bool SingleFile)
{
    const uint64_t stated = Locator.offset_zip64_end_central;
    if (stated <= uint64_t(LocatorPos) && SignatureAt(S, int64_t(stated), Zip64EndCentralSig))
        return int64_t(stated);
    const int64_t beforeLocator = LocatorPos - Zip64EndOfCentralSize;
    if (SingleFile && beforeLocator >= 0 && SignatureAt(S, beforeLocator, Zip64EndCentralSig))
        return beforeLocator;
    return std::nullopt;
}

// Widened as TEndCentral widens them: the Zip64 value for an escaped field.
struct TDirectoryFields {
    uint32_t ThisDisk;
    int64_t Entries;
    int64_t Size;
    int64_t Offset;
};

TDirectoryFields FieldsOf(const TCandidate& C)
{
    const end_of_central& r = C.Record;
    const zip64_end_of_central* z = C.Zip64 ? &*C.Zip64 : nullptr;
    return {r.this_disk == Escape16 && z ? z->this_disk : r.this_disk,
            r.num_entries == Escape16 && z ? int64_t(z->num_entries) : r.num_entries,
            r.size_central == Escape32 && z ? int64_t(z->size_central) : r.size_central,
            r.offset_central == Escape32 && z ? int64_t(z->offset_central) : r.offset_central};
}

// Where the record's directory is: it ends where the trailer begins (the
// Zip64 record, else the end record). Stated offsets that leave out a stub
// in front put it too early by the stub's length, the shift.
void JudgeDirectory(TStream& S, TCandidate& C, int64_t Zip64Pos)
{
    const TDirectoryFields fields = FieldsOf(C);
    const int64_t directoryEnd = C.Zip64 ? Zip64Pos : C.RecordPos;
    if (fields.Size < 0 || fields.Offset < 0 || fields.Size > directoryEnd)
        return;
    const int64_t realStart = directoryEnd - fields.Size;
    // An empty directory has no header to show for itself.
    const bool headerThere = fields.Size == 0 || SignatureAt(S, realStart, CentralFileHeaderSig);
    if (fields.ThisDisk != 0) {
        // The directory may begin on an earlier disk: only its end is known.
        if (fields.Offset == realStart)
            C.Fit = fitStatedDirectory;
        return;
    }
    if (!headerThere)
        return;
    if (fields.Offset == realStart) {
        C.Fit = fitStatedDirectory;
    } else if (realStart > fields.Offset) {
        C.Fit = fitShiftedDirectory;
        C.Shift = realStart - fields.Offset;
    }
}

TCandidate Examine(TStream& S, const std::vector<uint8_t>& Tail, int64_t TailStart, int32_t Hit)
{
    TCandidate c;
    c.Record = ParseEndOfCentral(std::span<const uint8_t, EndOfCentralSize>(Tail.data() + Hit, EndOfCentralSize));
    c.RecordPos = TailStart + Hit;
    if (Hit + EndOfCentralSize + c.Record.zip_comment_length != int64_t(Tail.size()))
        return c;
    c.Fit = fitReachesEnd;

    // The locator is looked for only where it must stand: right before the
    // end record, inside what was read.
    int64_t zip64Pos = -1;
    if (Hit >= Zip64LocatorSize && GetLE32(Tail.data() + Hit - Zip64LocatorSize) == Zip64EndCentralLocatorSig) {
        const zip64_end_of_central_locator locator = ParseZip64Locator(
            std::span<const uint8_t, Zip64LocatorSize>(Tail.data() + Hit - Zip64LocatorSize, Zip64LocatorSize));
        const int64_t locatorPos = c.RecordPos - Zip64LocatorSize;
        const bool singleFile = c.Record.this_disk == 0 || c.Record.this_disk == Escape16;
        uint8_t raw[Zip64EndOfCentralSize];
        const std::optional<int64_t> at = FindZip64Record(S, locator, locatorPos, singleFile);
        if (at && ReadAt(S, *at, raw, Zip64EndOfCentralSize)) {
            c.Locator = locator;
            c.Zip64 = ParseZip64EndOfCentral(raw);
            zip64Pos = *at;
        }
    }
    JudgeDirectory(S, c, zip64Pos);
    return c;
}

// No directory could hold what this Zip64 record names: more entries than
// its size has room for, or, on a single file, a directory past the end.
bool Zip64RecordImpossible(const TCandidate& C, int64_t ArchiveSize)
{
    if (!C.Zip64)
        return false;
    const TDirectoryFields fields = FieldsOf(C);
    if (fields.Entries < 0 || fields.Size < 0 || fields.Offset < 0
        || fields.Entries > fields.Size / CentralFileHeaderSize)
        return true;
    return fields.ThisDisk == 0
        && (fields.Size > ArchiveSize || fields.Offset > ArchiveSize - fields.Size);
}

} // namespace

TDirectoryLocation LocateDirectory(TStream& S, TEndCentral& Trailer)
{
    // Nothing of an archive read earlier may leak into this one.
    Trailer.Clear();
    TDirectoryLocation location;
    const int64_t size = S.Size();
    if (size < EndOfCentralSize) {
        location.Found = location.EmptyFile = size == 0;
        return location;
    }
    const auto n = int32_t(std::min<int64_t>(MaxTrailerSearch, size));
    const int64_t tailStart = size - n;
    std::vector<uint8_t> tail(static_cast<size_t>(n));
    if (!ReadAt(S, tailStart, tail.data(), n))
        return location;

    // A comment may hold the signature too, even a whole archive. The true
    // record's comment reaches exactly the end of the file and its directory
    // is where it says (or where a stub in front moved it). Of records that
    // fit alike and reach the end, the one farther from the end wins: the
    // nearer ones lie inside its comment. Of records that reach nothing, the
    // nearest wins, so a padded or cut comment still finds its record.
    std::optional<TCandidate> best;
    for (int32_t hit = n - EndOfCentralSize; hit >= 0; --hit) {
        if (tail[size_t(hit)] != 0x50 || GetLE32(tail.data() + hit) != EndCentralSig)
            continue;
        TCandidate candidate = Examine(S, tail, tailStart, hit);
        if (!best || candidate.Fit > best->Fit || (candidate.Fit == best->Fit && candidate.Fit != fitNone))
            best = std::move(candidate);
    }
    if (!best)
        return location;

    Trailer.SetFromEndCentral(best->Record);
    Trailer.SetZipCommentPos(best->RecordPos + EndOfCentralSize);
    if (best->Zip64)
        Trailer.SetZip64Trailer(*best->Locator, *best->Zip64);
    location.Found = true;
    location.DirectoryFound = best->Fit >= fitShiftedDirectory;
    location.Shift = best->Shift;
    location.DirectoryStart = FieldsOf(*best).Offset + best->Shift;
    location.ImpossibleZip64Record = Zip64RecordImpossible(*best, size);
    return location;
}

} // namespace tamarack

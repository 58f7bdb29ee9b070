#pragma once
// The directory reader: turns an archive's trailer and central directory
// into its entries, in four stages, one file each:
//
//   locate   (DirectoryLocate.cpp)  the end record whose directory really is
//            where it says, the Zip64 locator and end record with their
//            signatures checked, and the bytes in front of the archive (a
//            stub glued on) that its offsets leave out, found once;
//   read     (DirectoryRead.cpp)    the central headers the directory holds,
//            each entry with its Zip64 values resolved and the shift added;
//   check    (DirectoryCheck.cpp)   what makes the directory or an entry
//            untrustworthy, each finding with its own cause and entry;
//   recover  (DirectoryRecover.cpp) the entries rebuilt from the local
//            headers, when the checks say the directory cannot be trusted.
//
// The caller (the component) decides what a finding means for the user;
// WeightOf says what it means for the entries.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "archive/EntryHeader.h"
#include "archive/SortedZip.h"
#include "platform/Stream.h"
#include "platform/Types.h"

namespace tamarack {

class TEndCentral;

enum TDirectoryCause : int32_t {
    dcEmptyFile,             // no byte at all
    dcNoEndRecord,           // no end record within reach of the end
    dcImpossibleZip64Record, // a Zip64 end record no directory can match
    dcDirectoryCutShort,     // a central header the count and size promise is not there
    dcSameLocalHeader,       // two central headers name one local header
    dcCountMismatch,         // the end record counts other than the directory holds
    dcEntryOnMissingDisk,    // an entry starts on a disk after the last one
    dcEntryPastEnd,          // an entry's header or data would lie past the end of the archive
    dcImpossibleZip64Value,  // a Zip64 size or offset no archive can have
    dcUnknownAesStrength,    // an AES entry names a key length that does not exist
    dcSharedData,            // entries share their data: possible zip bomb
};

// What a finding means: the entries stand with a warning, one entry fails
// alone, the directory must be rebuilt from the local headers, or the
// archive cannot be read at all.
enum TCauseWeight : int32_t { cwWarning, cwEntryDamaged, cwUntrusted, cwRefused };

TCauseWeight WeightOf(TDirectoryCause Cause);

struct TDirectoryFinding {
    TDirectoryCause Cause;
    // The entry concerned: for the read stage the position of its header in
    // the directory (0 for the first), for the check its position in the
    // entry list (archive order); -1 for the directory as a whole.
    int32_t Entry = -1;
    // One line for people, e.g. "central header 3 of 5 is missing".
    String Text;
};
using TDirectoryFindings = std::vector<TDirectoryFinding>;

// Whether any finding weighs at least Weight.
bool AnyFinding(const TDirectoryFindings& Findings, TCauseWeight Weight);
// The first finding that weighs exactly Weight; nullptr when there is none.
const TDirectoryFinding* FirstFinding(const TDirectoryFindings& Findings, TCauseWeight Weight);

// What the stages need from the component that reads the archive.
struct TReadingContext {
    // Every new entry header gets it (how names without the UTF-8 flag are read).
    TOEMConvert OEMConvert = oemNever;
    // Called in every long loop; may raise to end the read.
    std::function<void()> CheckCancel;
    // For a set of disks: replaces the stream by the next disk's (see
    // TZipHeaderInfo::ReadCentralFromStream). Null for a single file.
    TNewDiskEvent NextDisk;

    std::unique_ptr<TZipHeaderInfo> NewHeader() const
    {
        auto header = std::make_unique<TZipHeaderInfo>();
        header->SetOEMConvert(OEMConvert);
        return header;
    }
};

// ---- locate ----

struct TDirectoryLocation {
    bool Found = false;       // an end record was found (or the stream is empty)
    bool EmptyFile = false;
    // The directory is where the end record says, or moved by Shift.
    bool DirectoryFound = false;
    // Bytes in front of the archive that its offsets leave out; 0 when the
    // offsets are right or the directory cannot be found.
    int64_t Shift = 0;
    // Where the first central header really is on its disk: the stated
    // offset plus Shift.
    int64_t DirectoryStart = 0;
    // The end record's Zip64 record names a directory that cannot be.
    bool ImpossibleZip64Record = false;
};

// Finds the trailer of the archive in S and puts it into Trailer: among
// the end records in the last 65557 bytes, one whose comment reaches the end
// of S and whose directory is found as stated wins, then one whose directory
// is found through a shift, then one whose comment reaches the end (of
// these alike, the one farther from the end: the others lie in its comment),
// then the nearest to the end. A Zip64 locator just before it counts only
// when its end record carries its signature. The comment is not read.
// Raises nothing of its own.
TDirectoryLocation LocateDirectory(TStream& S, TEndCentral& Trailer);

// ---- read ----

// Reads the central headers from S's position into Entries (archive order:
// by disk, then offset): on a single file every header the directory's size
// holds and any the count promises beyond it, on a set the count. Each
// entry comes out resolved: Zip64 values taken, Shift added to its offset,
// disk 0 on a single file, a folder when its attributes say so. Answers the
// findings: the count disagreeing, a header missing, or two on one local
// header (then the only finding). S may be replaced by the next disk's stream.
TDirectoryFindings ReadCentralHeaders(TStream*& S, const TDirectoryLocation& Location, const TEndCentral& Trailer,
                                      const TReadingContext& Context, TZipEntries& Entries);

// What the rest of the program takes an entry for: Shift added to its
// offset, disk 0 on a single file (where a disk number means nothing,
// whatever a writer put there), a folder whatever marks it as one.
void ResolveEntry(TZipHeaderInfo& Entry, int64_t Shift, bool SingleFile);

// ---- check ----

struct TArchiveBounds {
    // Bytes of the file holding the entries; -1 when they lie on several disks.
    int64_t ArchiveSize = -1;
    // Where the directory starts in that file; -1 when it is elsewhere.
    int64_t DirectoryStart = -1;
    // Number of the set's last disk; 0 for a single file.
    uint32_t LastDisk = 0;
    // The file holding the entries, to read a local header whose length
    // decides whether two entries meet; null when it is not at hand.
    TStream* LocalHeaders = nullptr;
};

// Checks the entries: each damaged entry carries its cause (Damage) and is
// left out of the overlap check. Answers the findings in order of the entries.
TDirectoryFindings CheckEntries(TZipEntries& Entries, const TArchiveBounds& Bounds);

// ---- recover ----

struct TRecoveredDirectory {
    std::unique_ptr<TZipEntries> Entries;  // null when no local header was found
    int64_t StoppedAt = 0;                // where the last entry ended
};

// Rebuilds the entries from the local headers of S, searching from From for
// the first one and going from entry to entry; an entry streamed with a data
// descriptor is measured by the descriptor behind its data.
TRecoveredDirectory RecoverFromLocalHeaders(TStream& S, int64_t From, const TReadingContext& Context);

// After a rebuild: the central headers that follow where the scan stopped
// lend their names, comments and attributes to the entries found at their
// offsets; at most Entries.Count() headers are read.
void TakeCentralHeadersAfterScan(TStream& S, const TReadingContext& Context, TZipEntries& Entries);

} // namespace tamarack

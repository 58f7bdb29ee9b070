#pragma once
// Reading an archive that may lie on several disks of a set: a record or a
// chunk of data may be cut anywhere by a disk boundary, so reads and skips
// go on at the start of the next disk when one ends.

#include <cstdint>

namespace tamarack {

class TStream;

// Whoever can open the disks of a set.
class TDiskOpener {
public:
    virtual ~TDiskOpener() = default;
    // Opens disk Number (1-based) and answers its stream, which stays the
    // opener's. Raises when the disk cannot be had.
    virtual TStream* OpenDisk(int32_t Number) = 0;
};

// A disk of the set (0-based) and an offset on it.
struct TArchivePlace {
    uint32_t Disk;
    int64_t Offset;
};

class TArchiveReader {
public:
    // Stream is disk Disk (0-based) of a set whose last disk is LastDisk;
    // LastDisk 0 means a single file, which never needs the opener.
    TArchiveReader(TStream* Stream, uint32_t Disk, uint32_t LastDisk, TDiskOpener& Opener)
        : FStream(Stream), FDisk(Disk), FLastDisk(LastDisk), FOpener(Opener)
    {
    }

    TArchivePlace Place() const;
    // Moves to Place, opening its disk when another one is open.
    void GoTo(const TArchivePlace& Place);
    // Reads up to Count bytes into Dest; fewer only at the end of the last disk.
    int32_t Read(uint8_t* Dest, int32_t Count);
    // Moves Count bytes forward; past the end of the last disk the next
    // read finds nothing.
    void Skip(int64_t Count);
    bool IsSet() const { return FLastDisk != 0; }

private:
    // Opens the disk after the current one; false on the last disk or a
    // single file.
    bool MoveToNextDisk();
    void Open(uint32_t Disk);

    TStream* FStream;
    uint32_t FDisk;
    const uint32_t FLastDisk;
    TDiskOpener& FOpener;
};

} // namespace tamarack

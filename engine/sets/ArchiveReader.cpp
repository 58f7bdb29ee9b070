/*
 * Reads across the disks of a set: Read and Skip carry on into the next disk when the current one
 * ends, and GoTo reopens a disk only when the place lies on another.
 */
#include "engine/sets/ArchiveReader.h"

#include "platform/Stream.h"

namespace tamarack {

TArchivePlace TArchiveReader::Place() const
{
    return {FDisk, FStream->Position()};
}

void TArchiveReader::Open(uint32_t Disk)
{
    // The opener counts disks from 1, the reader from 0, so disk 0 is asked for as number 1.
    FStream = FOpener.OpenDisk(int32_t(Disk) + 1);
    FDisk = Disk;
}

void TArchiveReader::GoTo(const TArchivePlace& Place)
{
    if (Place.Disk != FDisk)
        Open(Place.Disk);
    FStream->Seek(Place.Offset, soBeginning);
}

bool TArchiveReader::MoveToNextDisk()
{
    if (FLastDisk == 0 || FDisk >= FLastDisk)
        return false;
    Open(FDisk + 1);
    return true;
}

int32_t TArchiveReader::Read(uint8_t* Dest, int32_t Count)
{
    int32_t got = ReadFully(*FStream, Dest, Count);
    while (got < Count && MoveToNextDisk())
        got += ReadFully(*FStream, Dest + got, Count - got);
    return got;
}

void TArchiveReader::Skip(int64_t Count)
{
    // A single archive has no next disk: no need to ask where this one ends.
    if (FLastDisk == 0) {
        FStream->Seek(Count, soCurrent);
        return;
    }
    for (;;) {
        const int64_t left = FStream->Size() - FStream->Position();
        if (Count <= left || !MoveToNextDisk()) {
            FStream->Seek(Count, soCurrent);
            return;
        }
        // Skipping 100 with 30 left here goes on as 70 into the next disk.
        Count -= left;
    }
}

} // namespace tamarack

#pragma once
// The entries of an archive: TZipEntries holds them as read, with their
// names, in archive order; TSortedZip shows them in the order of a sort mode.

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/ZipEntry.h"

namespace tamarack {

class TZipHeaderInfo;

enum TZipSortMode : int32_t {
    ByName,
    ByFileName,
    ByDirectoryName,
    ByDate,
    ByCompressedSize,
    ByUnCompressedSize,
    ByRate,
    ByNone,
};

// The entries' paths, one after another in blocks that never move, so an
// entry points at its path and no path has a heap block of its own.
class TEntryNames {
public:
    // Answers the copy of Text, valid while the names live.
    std::string_view Add(std::string_view Text);

private:
    std::vector<std::unique_ptr<char[]>> FBlocks;
    size_t FUsed = 0;
    size_t FRoom = 0;
};

// The entries of an archive, each read once and kept here, never copied.
// Entries are added in the order their headers come; PutInArchiveOrder
// then orders them by disk and offset, the order every index of this list
// refers to.
class TZipEntries {
public:
    int32_t Count() const { return int32_t(FEntries.size()); }
    TZipEntry& operator[](int32_t Index) { return FEntries[size_t(Index)]; }
    const TZipEntry& operator[](int32_t Index) const { return FEntries[size_t(Index)]; }

    // Appends the entry Header describes.
    TZipEntry& Add(const TZipHeaderInfo& Header);
    // The entry at Index becomes what Header describes.
    void Replace(int32_t Index, const TZipHeaderInfo& Header);

    // Orders the entries by disk, then offset. When two start at one place
    // the entries stay as added and the answer is the position, in the order
    // of adding, of the first entry whose place an earlier one has; -1 when
    // each place is its own.
    int32_t PutInArchiveOrder();
    // Finds the entry at Disk and Offset (archive order).
    bool Find(uint32_t Disk, int64_t Offset, int32_t& Index) const;

    // Some entry added so far had a Zip64 record.
    bool isZip64() const { return FIsZip64; }

private:
    TZipEntry Make(const TZipHeaderInfo& Header);

    std::deque<TZipEntry> FEntries;
    TEntryNames FNames;
    bool FIsZip64 = false;
    // Every entry added lies after the one before it.
    bool FInOrder = true;
};

// The entries of a TZipEntries in the order of a sort mode; ByNone is the
// archive order itself. The view holds only positions: the entries stay
// where they are. Equal keys: by date and by size an entry goes after the
// equal ones before it, by name and rate before them.
class TSortedZip {
public:
    TSortedZip(TZipEntries& Entries, TZipSortMode Mode);

    TZipSortMode SortMode() const { return FSortMode; }
    int32_t Count() const { return FEntries.Count(); }
    TZipEntry* Header(int32_t Index) const;
    // Where the entry at Index stands in archive order.
    int32_t Position(int32_t Index) const { return FOrder.empty() ? Index : int32_t(FOrder[size_t(Index)]); }
    bool isZip64() const { return FEntries.isZip64(); }

private:
    // Negative, 0 or positive as Item sorts before, with or after Key.
    int32_t Compare(const TZipEntry& Item, const TZipEntry& Key) const;
    // Where Key goes among the positions placed so far.
    size_t PlaceOf(const TZipEntry& Key) const;

    TZipEntries& FEntries;
    TZipSortMode FSortMode;
    // Positions in FEntries; empty for ByNone.
    std::vector<uint32_t> FOrder;
};

} // namespace tamarack

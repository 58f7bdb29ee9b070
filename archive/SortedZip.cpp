#include "archive/SortedZip.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "archive/EntryHeader.h"
#include "archive/Helpers.h"
#include "platform/DateTime.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// Large enough that a million paths take a few dozen blocks, small enough
// that a small archive does not notice it.
constexpr size_t NameBlockSize = 1 << 20;

template <class T>
int32_t SignOfDifference(T Larger, T Smaller)
{
    return Larger > Smaller ? 1 : Larger < Smaller ? -1 : 0;
}

TDateTime DateOf(const TZipEntry& Entry)
{
    TDateTime result = 0;
    if (!DosDateTimeToDateTime(Entry.last_mod_file_date_time(), result))
        return 0;
    return result;
}

// Compressed size as a whole percentage of the uncompressed size.
int64_t RateOf(const TZipEntry& Entry)
{
    return PercentOf(Entry.uncompressed_size(), Entry.compressed_size());
}

// Wraps like 32-bit arithmetic: only the low 32 bits of each size take part.
int32_t LowSizeDifference(int64_t KeySize, int64_t ItemSize)
{
    return static_cast<int32_t>(static_cast<uint32_t>(KeySize) - static_cast<uint32_t>(ItemSize));
}

int32_t ComparePlaces(const TZipEntry& Item, const TZipEntry& Key)
{
    if (Item.disk_number_start() != Key.disk_number_start())
        return SignOfDifference(Item.disk_number_start(), Key.disk_number_start());
    return SignOfDifference(Item.relative_offset(), Key.relative_offset());
}

bool SamePlace(const TZipEntry& A, const TZipEntry& B)
{
    return ComparePlaces(A, B) == 0;
}

bool BeforeInPlace(const TZipEntry& A, const TZipEntry& B)
{
    return ComparePlaces(A, B) < 0;
}

} // namespace

// ---- TEntryNames ------------------------------------------------------------

std::string_view TEntryNames::Add(std::string_view Text)
{
    if (Text.empty())
        return {};
    if (Text.size() > FRoom - FUsed) {
        FRoom = std::max(NameBlockSize, Text.size());
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(FRoom));
        FUsed = 0;
    }
    char* copy = FBlocks.back().get() + FUsed;
    std::memcpy(copy, Text.data(), Text.size());
    FUsed += Text.size();
    return {copy, Text.size()};
}

// ---- TZipEntries ------------------------------------------------------------

TZipEntry TZipEntries::Make(const TZipHeaderInfo& Header)
{
    const std::string directory = Utf16ToUtf8(Header.directory());
    const std::string path = directory + Utf16ToUtf8(Header.filename());
    FIsZip64 |= Header.Zip64_Extended() != nullptr;
    return TZipEntry(Header, FNames.Add(path), uint32_t(directory.size()));
}

TZipEntry& TZipEntries::Add(const TZipHeaderInfo& Header)
{
    TZipEntry& added = FEntries.emplace_back(Make(Header));
    if (FEntries.size() > 1 && !BeforeInPlace(FEntries[FEntries.size() - 2], added))
        FInOrder = false;
    return added;
}

void TZipEntries::Replace(int32_t Index, const TZipHeaderInfo& Header)
{
    FEntries[size_t(Index)] = Make(Header);
}

int32_t TZipEntries::PutInArchiveOrder()
{
    // Nearly every archive lists its entries in the order they lie: then
    // two places can only be the same side by side, and nothing moves.
    if (FInOrder)
        return -1;
    std::vector<uint32_t> order(FEntries.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t A, uint32_t B) { return BeforeInPlace(FEntries[A], FEntries[B]); });
    // Among entries at one place the first added comes first; each after
    // it names a place taken already.
    uint32_t firstRepeat = UINT32_MAX;
    for (size_t i = 1; i < order.size(); ++i)
        if (SamePlace(FEntries[order[i - 1]], FEntries[order[i]]))
            firstRepeat = std::min(firstRepeat, order[i]);
    if (firstRepeat != UINT32_MAX)
        return int32_t(firstRepeat);
    // Each place is its own, so the order of places is total.
    std::sort(FEntries.begin(), FEntries.end(), BeforeInPlace);
    FInOrder = true;
    return -1;
}

bool TZipEntries::Find(uint32_t Disk, int64_t Offset, int32_t& Index) const
{
    const auto at = std::partition_point(FEntries.begin(), FEntries.end(), [&](const TZipEntry& Entry) {
        return Entry.disk_number_start() < Disk
            || (Entry.disk_number_start() == Disk && Entry.relative_offset() < Offset);
    });
    Index = int32_t(at - FEntries.begin());
    return at != FEntries.end() && at->disk_number_start() == Disk && at->relative_offset() == Offset;
}

// ---- TSortedZip -------------------------------------------------------------

TSortedZip::TSortedZip(TZipEntries& Entries, TZipSortMode Mode) : FEntries(Entries), FSortMode(Mode)
{
    if (Mode == ByNone)
        return;
    // Each entry is placed among those before it, as they come: the size
    // orders compare only the low 32 bits, which no sort algorithm's
    // assumptions hold for, and equal keys keep their documented places.
    FOrder.reserve(size_t(Entries.Count()));
    for (int32_t i = 0; i < Entries.Count(); ++i)
        FOrder.insert(FOrder.begin() + ptrdiff_t(PlaceOf(Entries[i])), uint32_t(i));
}

TZipEntry* TSortedZip::Header(int32_t Index) const
{
    return &FEntries[Position(Index)];
}

size_t TSortedZip::PlaceOf(const TZipEntry& Key) const
{
    // Entries mostly come in order: one look at the last spares a search.
    if (!FOrder.empty() && Compare(FEntries[int32_t(FOrder.back())], Key) < 0)
        return FOrder.size();
    // The first place whose entry does not sort before Key.
    size_t low = 0;
    size_t high = FOrder.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (Compare(FEntries[int32_t(FOrder[middle])], Key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int32_t TSortedZip::Compare(const TZipEntry& Item, const TZipEntry& Key) const
{
    switch (FSortMode) {
    case ByName:
        return CompareTextNoCase(Item.FullName(), Key.FullName());
    case ByFileName:
        return CompareTextNoCase(Item.filename(), Key.filename());
    case ByDirectoryName:
        return CompareTextNoCase(Item.directory(), Key.directory());
    case ByDate:
        // Never "equal", so an entry goes after those of the same date.
        return DateOf(Key) > DateOf(Item) ? 1 : -1;
    case ByCompressedSize:
        return LowSizeDifference(Key.compressed_size(), Item.compressed_size()) > 0 ? 1 : -1;
    case ByUnCompressedSize:
        return LowSizeDifference(Key.uncompressed_size(), Item.uncompressed_size()) > 0 ? 1 : -1;
    case ByRate:
        return SignOfDifference(RateOf(Key), RateOf(Item));
    case ByNone:
        break;
    }
    return ComparePlaces(Item, Key);
}

} // namespace tamarack

#include "archive/SortedZip.h"

#include <algorithm>
#include <cmath>

#include "archive/EntryHeader.h"
#include "archive/Helpers.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr int32_t MaxListCapacity = 0x1FFFFFFE;

[[noreturn]] void NotInItemList(const TObject* Item)
{
    throw EListError(FormatMessage(SNotInItemList, {Utf8ToUtf16(Item->ClassName())}));
}

template <class T>
int32_t SignOfDifference(T Larger, T Smaller)
{
    return Larger > Smaller ? 1 : Larger < Smaller ? -1 : 0;
}

TDateTime DateOf(const TZipHeaderInfo& Header)
{
    TDateTime result = 0;
    if (!DosDateTimeToDateTime(Header.last_mod_file_date_time(), result))
        return 0;
    return result;
}

// Compressed size as a whole percentage of the uncompressed size.
int64_t RateOf(const TZipHeaderInfo& Header)
{
    return PercentOf(Header.uncompressed_size(), Header.compressed_size());
}

// Wraps like 32-bit arithmetic: only the low 32 bits of each size take part.
int32_t LowSizeDifference(int64_t KeySize, int64_t ItemSize)
{
    return static_cast<int32_t>(static_cast<uint32_t>(KeySize) - static_cast<uint32_t>(ItemSize));
}

} // namespace

// ---- TObjectList -----------------------------------------------------------

TObjectList::TObjectList() = default;

TObjectList::TObjectList(bool DestroyObjects, int32_t InitialCapacity) : FDestroy(DestroyObjects)
{
    SetCapacity(InitialCapacity);
}

TObjectList::~TObjectList()
{
    FreeAll();
}

void TObjectList::IndexError() const
{
    throw EListError(SListIndexError);
}

void TObjectList::CheckIndex(int32_t Index) const
{
    if (Index < 0 || Index >= FCount)
        IndexError();
}

void TObjectList::SetCapacity(int32_t NewCapacity)
{
    if (NewCapacity < FCount || NewCapacity > MaxListCapacity)
        IndexError();
    FList.resize(static_cast<size_t>(NewCapacity), nullptr);
    FCapacity = NewCapacity;
}

void TObjectList::Grow()
{
    int32_t delta = 0;
    if (FCapacity <= 4)
        delta = 4;
    else if (FCapacity <= 8)
        delta = 8;
    else
        delta = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(FCapacity))));
    SetCapacity(FCapacity + delta);
}

void TObjectList::FreeItem(TObject* Item)
{
    if (FDestroy)
        delete Item;
}

void TObjectList::Refuse(TObject* Item)
{
    if (Item && IndexOf(Item) < 0)
        FreeItem(Item);
}

void TObjectList::PlaceAt(int32_t Index, TObject* Item)
{
    if (FCount == FCapacity) {
        try {
            Grow();
        } catch (...) {
            Refuse(Item);
            throw;
        }
    }
    std::copy_backward(FList.begin() + Index, FList.begin() + FCount, FList.begin() + FCount + 1);
    FList[static_cast<size_t>(Index)] = Item;
    ++FCount;
}

TObject* TObjectList::Items(int32_t Index) const
{
    CheckIndex(Index);
    return FList[static_cast<size_t>(Index)];
}

void TObjectList::SetItems(int32_t Index, TObject* Item)
{
    if (Index < 0 || Index >= FCount) {
        Refuse(Item);
        IndexError();
    }
    TObject*& slot = FList[static_cast<size_t>(Index)];
    TObject* replaced = slot;
    slot = Item;
    if (replaced != Item)
        FreeItem(replaced);
}

int32_t TObjectList::AddObject(TObject* Item)
{
    PlaceAt(FCount, Item);
    return FCount - 1;
}

void TObjectList::Insert(int32_t Index, TObject* Item)
{
    if (Index < 0 || Index > FCount) {
        Refuse(Item);
        IndexError();
    }
    PlaceAt(Index, Item);
}

int32_t TObjectList::IndexOf(TObject* Item) const
{
    const auto end = FList.begin() + FCount;
    const auto found = std::find(FList.begin(), end, Item);
    return found == end ? -1 : static_cast<int32_t>(found - FList.begin());
}

TObject* TObjectList::First() const
{
    return FCount > 0 ? FList.front() : nullptr;
}

TObject* TObjectList::Last() const
{
    return FCount > 0 ? FList[static_cast<size_t>(FCount - 1)] : nullptr;
}

TObject* TObjectList::Next(TObject* Item, bool Forward) const
{
    if (!Item)
        return Forward ? First() : Last();
    const int32_t index = IndexOf(Item);
    if (index < 0)
        NotInItemList(Item);
    const int32_t neighbour = Forward ? index + 1 : index - 1;
    return neighbour >= 0 && neighbour < FCount ? FList[static_cast<size_t>(neighbour)] : nullptr;
}

void TObjectList::Delete(int32_t Index)
{
    CheckIndex(Index);
    std::copy(FList.begin() + Index + 1, FList.begin() + FCount, FList.begin() + Index);
    --FCount;
    FList[static_cast<size_t>(FCount)] = nullptr;
}

void TObjectList::FreeAt(int32_t Index)
{
    TObject* item = Items(Index);
    Delete(Index);
    FreeItem(item);
}

void TObjectList::FreeObject(TObject* Item)
{
    const int32_t index = IndexOf(Item);
    if (index < 0)
        NotInItemList(Item);
    FreeAt(index);
}

void TObjectList::FreeAll()
{
    if (FDestroy) {
        for (int32_t i = 0; i < FCount; ++i)
            delete FList[static_cast<size_t>(i)];
    }
    Clear();
}

void TObjectList::Clear()
{
    FList = {};
    FCount = 0;
    FCapacity = 0;
}

void TObjectList::Move(int32_t CurIndex, int32_t NewIndex)
{
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    const auto from = FList.begin() + CurIndex;
    const auto to = FList.begin() + NewIndex;
    if (CurIndex < NewIndex)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
}

void TObjectList::Pack()
{
    const auto end = FList.begin() + FCount;
    const auto kept = std::remove(FList.begin(), end, nullptr);
    std::fill(kept, end, nullptr);
    FCount = static_cast<int32_t>(kept - FList.begin());
}

// ---- TSortedObjectList -----------------------------------------------------

TSortedObjectList::TSortedObjectList(TDuplicates WithDuplicates) : FDuplicates(WithDuplicates) {}

void TSortedObjectList::SetItems(int32_t, TObject* Item)
{
    Refuse(Item);
    throw EListError(SSortedListPut);
}

int32_t TSortedObjectList::AddObject(TObject* Item)
{
    Insert(0, Item);
    return 0;
}

void TSortedObjectList::Insert(int32_t, TObject* Item)
{
    int32_t index = 0;
    if (Search(KeyOf(Item), index)) {
        if (FDuplicates == dupIgnore) {
            Refuse(Item);
            return;
        }
        if (FDuplicates == dupError) {
            Refuse(Item);
            throw EListError(SDuplicateObject);
        }
    }
    PlaceAt(index, Item);
}

bool TSortedObjectList::Search(TObject* Key, int32_t& Index) const
{
    // Items mostly come in order (a directory is read front to back): one
    // look at the last spares a walk through items long out of the cache.
    if (Count() > 0 && Compare(Items(Count() - 1), Key) < 0) {
        Index = Count();
        return false;
    }
    int32_t low = 0;
    int32_t high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const int32_t c = Compare(Items(middle), Key);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != dupAccept)
                    low = middle;
            }
        }
    }
    Index = low;
    return found;
}

int32_t TSortedObjectList::IndexOf(TObject* Item) const
{
    int32_t index = 0;
    if (Item && Search(KeyOf(Item), index)) {
        // Equal items sit side by side; the held one is among them.
        TObject* key = KeyOf(Item);
        for (int32_t i = index; i < Count() && Compare(Items(i), key) == 0; ++i) {
            if (Items(i) == Item)
                return i;
        }
        for (int32_t i = index - 1; i >= 0 && Compare(Items(i), key) == 0; --i) {
            if (Items(i) == Item)
                return i;
        }
    }
    // Orders that never answer "equal" (newest first, largest first) can't
    // be searched for an item.
    return TObjectList::IndexOf(Item);
}

// ---- TSortedZip ------------------------------------------------------------

TSortedZip::TSortedZip(TDuplicates WithDuplicates) : TSortedObjectList(WithDuplicates) {}

int32_t TSortedZip::AddObject(TObject* Item)
{
    // Looked at first: a refused item is freed on the way.
    const bool hasZip64 = Item && static_cast<TZipHeaderInfo*>(Item)->Zip64_Extended() != nullptr;
    TSortedObjectList::AddObject(Item);
    if (hasZip64)
        FIsZip64 = true;
    return 0;
}

TZipHeaderInfo* TSortedZip::Header(int32_t Index) const
{
    return static_cast<TZipHeaderInfo*>(Items(Index));
}

int32_t TSortedZip::Compare(TObject* ItemObject, TObject* KeyObject) const
{
    const auto& item = *static_cast<const TZipHeaderInfo*>(ItemObject);
    const auto& key = *static_cast<const TZipHeaderInfo*>(KeyObject);
    switch (FSortMode) {
    case ByName:
        return CompareTextNoCase(item.directory() + item.filename(), key.directory() + key.filename());
    case ByFileName:
        return CompareTextNoCase(item.filename(), key.filename());
    case ByDirectoryName:
        return CompareTextNoCase(item.directory(), key.directory());
    case ByDate:
        // Never "equal", so an entry goes after those of the same date.
        return DateOf(key) > DateOf(item) ? 1 : -1;
    case ByCompressedSize:
        return LowSizeDifference(key.compressed_size(), item.compressed_size()) > 0 ? 1 : -1;
    case ByUnCompressedSize:
        return LowSizeDifference(key.uncompressed_size(), item.uncompressed_size()) > 0 ? 1 : -1;
    case ByRate:
        return SignOfDifference(RateOf(key), RateOf(item));
    case ByNone:
        break;
    }
    if (item.disk_number_start() != key.disk_number_start())
        return SignOfDifference(item.disk_number_start(), key.disk_number_start());
    return SignOfDifference(item.relative_offset(), key.relative_offset());
}

} // namespace tamarack

#pragma once
// Lists of objects: a plain growable list that may own its items, a list
// kept in order by a comparison, and the entry list of an archive with its
// sort orders.

#include <cstdint>
#include <vector>

#include "platform/Classes.h"

namespace tamarack {

class TZipHeaderInfo;

enum TDuplicates : int32_t { dupIgnore, dupAccept, dupError };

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

// The placeholder stays unformatted: the message never carries the index.
inline constexpr char16_t SListIndexError[] = u"Listenindex überschreitet das Maximum (%d)";
inline constexpr char16_t SNotInItemList[] = u"tObject %s not in item list";
inline constexpr char16_t SSortedListPut[] = u"Cannot <Put> an Object in a sorted list!";
inline constexpr char16_t SDuplicateObject[] = u"Duplicate Object index";

// A list of object pointers. An owning list (DestroyObjects) frees its items
// when they are freed, replaced or the list is destroyed, and also frees an
// item it refuses (bad index, duplicate), so handing an item over always
// hands over its ownership. Bad indexes raise EListError
// "Listenindex überschreitet das Maximum (%d)".
class TObjectList : public TPersistent {
public:
    TObjectList(); // owning, empty, capacity 0
    TObjectList(bool DestroyObjects, int32_t InitialCapacity);
    ~TObjectList() override;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }
    // Between Count and 0x1FFFFFFE.
    void SetCapacity(int32_t NewCapacity);
    bool DestroyObjects() const { return FDestroy; }
    void SetDestroyObjects(bool Value) { FDestroy = Value; }

    TObject* Items(int32_t Index) const;
    virtual void SetItems(int32_t Index, TObject* Item);

    // Appends; returns the new index.
    virtual int32_t AddObject(TObject* Item);
    // Index 0 to Count.
    virtual void Insert(int32_t Index, TObject* Item);
    // By identity; -1 when absent.
    virtual int32_t IndexOf(TObject* Item) const;

    // Null when the list is empty.
    TObject* First() const;
    TObject* Last() const;
    // The neighbour of Item; the first (last) item when Item is null; null past
    // either end. Raises EListError "tObject %s not in item list".
    TObject* Next(TObject* Item, bool Forward) const;

    // Removes without freeing.
    void Delete(int32_t Index);
    // Frees the item when owning, then removes it.
    void FreeAt(int32_t Index);
    // Raises EListError "tObject %s not in item list" when Item is not held.
    void FreeObject(TObject* Item);
    // Frees every item when owning, then clears.
    void FreeAll();
    // Count and capacity become 0; items are not freed.
    void Clear();
    void DeleteAll() { Clear(); }
    void Move(int32_t CurIndex, int32_t NewIndex);
    // Removes null slots.
    void Pack();

    const char* ClassName() const override { return "TObjectList"; }

protected:
    [[noreturn]] void IndexError() const;
    void CheckIndex(int32_t Index) const;
    // The next capacity when the list is full: +4 up to 4, +8 up to 8, then
    // + the rounded square root (0, 4, 8, 16, 20, 24, 29, 34, ...).
    void Grow();
    void FreeItem(TObject* Item);
    // Frees an item the list will not take, unless it already holds it.
    void Refuse(TObject* Item);
    // Places Item at Index (0 to Count) with no further checks.
    void PlaceAt(int32_t Index, TObject* Item);

private:
    bool FDestroy = true;
    std::vector<TObject*> FList; // FCapacity slots, the first FCount in use
    int32_t FCount = 0;
    int32_t FCapacity = 0;
};

// A list kept in ascending order of Compare. Items cannot be put at an index:
// Insert ignores its index and SetItems raises EListError
// "Cannot <Put> an Object in a sorted list!".
class TSortedObjectList : public TObjectList {
public:
    explicit TSortedObjectList(TDuplicates WithDuplicates);

    TDuplicates Duplicates() const { return FDuplicates; }

    void SetItems(int32_t Index, TObject* Item) override;
    // Returns 0, wherever the item went.
    int32_t AddObject(TObject* Item) override;
    // Places Item where Search puts it. An item equal to a held one is
    // dropped (dupIgnore), raises EListError "Duplicate Object index"
    // (dupError) or goes before the equal ones (dupAccept).
    void Insert(int32_t Index, TObject* Item) override;
    // By identity, found by binary search where the order allows it.
    int32_t IndexOf(TObject* Item) const override;

    // Binary search for Key. Index is where Key belongs: before all equal
    // items with dupAccept, else at an equal one. True when an equal item
    // was met.
    bool Search(TObject* Key, int32_t& Index) const;

    const char* ClassName() const override { return "TSortedObjectList"; }

protected:
    virtual TObject* KeyOf(TObject* Item) const { return Item; }
    // Negative, 0 or positive as the held Item sorts before, with or after Key.
    virtual int32_t Compare(TObject* Item, TObject* Key) const = 0;

private:
    TDuplicates FDuplicates;
};

// The entries of an archive, each a TZipHeaderInfo, in the order of SortMode.
// SortMode is meant to be set while the list is empty.
class TSortedZip : public TSortedObjectList {
public:
    explicit TSortedZip(TDuplicates WithDuplicates);

    TZipSortMode SortMode() const { return FSortMode; }
    void SetSortMode(TZipSortMode Value) { FSortMode = Value; }
    // Some entry added so far has a Zip64 record.
    bool isZip64() const { return FIsZip64; }

    // Item must be a TZipHeaderInfo. Returns 0.
    int32_t AddObject(TObject* Item) override;
    TZipHeaderInfo* Header(int32_t Index) const;

    const char* ClassName() const override { return "TSortedZip"; }

protected:
    int32_t Compare(TObject* Item, TObject* Key) const override;

private:
    TZipSortMode FSortMode = ByNone;
    bool FIsZip64 = false;
};

} // namespace tamarack

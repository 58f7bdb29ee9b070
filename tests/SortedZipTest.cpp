#include "archive/SortedZip.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/EntryHeader.h"
#include "platform/Exceptions.h"
#include "TestSupport.h"

namespace tamarack {
namespace {

// An item that reports its own destruction, to see who frees what.
class TItem : public TObject {
public:
    explicit TItem(int key, char tag = '?', int* destroyed = nullptr)
        : Key(key), Tag(tag), FDestroyed(destroyed) {}
    ~TItem() override
    {
        if (FDestroyed)
            ++*FDestroyed;
    }
    const char* ClassName() const override { return "TItem"; }
    int Key;
    char Tag;

private:
    int* FDestroyed;
};

class TItemList : public TSortedObjectList {
public:
    using TSortedObjectList::TSortedObjectList;

protected:
    int32_t Compare(TObject* Item, TObject* Key) const override
    {
        return static_cast<TItem*>(Item)->Key - static_cast<TItem*>(Key)->Key;
    }
};

std::vector<int> KeysOf(const TObjectList& list)
{
    std::vector<int> keys;
    for (int32_t i = 0; i < list.Count(); ++i)
        keys.push_back(static_cast<TItem*>(list.Items(i))->Key);
    return keys;
}

std::string TagsOf(const TObjectList& list)
{
    std::string tags;
    for (int32_t i = 0; i < list.Count(); ++i)
        tags += static_cast<TItem*>(list.Items(i))->Tag;
    return tags;
}

TEST(ObjectList, CapacityGrowsByFourThenEightThenTheSquareRoot)
{
    // Count reached -> capacity afterwards.
    const std::pair<int, int> steps[] = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16},
                                         {16, 16}, {17, 20}, {21, 24}, {25, 29}, {30, 34}};
    TObjectList list;
    EXPECT_EQ(list.Capacity(), 0);
    for (const auto& [count, capacity] : steps) {
        while (list.Count() < count) {
            const int32_t index = list.AddObject(new TItem(list.Count()));
            EXPECT_EQ(index, list.Count() - 1);
        }
        EXPECT_EQ(list.Capacity(), capacity) << "after " << count << " items";
    }
}

TEST(ObjectList, BadIndexesRaiseTheListIndexMessage)
{
    int destroyed = 0;
    TObjectList list;
    for (int key = 0; key < 3; ++key)
        list.AddObject(new TItem(key));

    const std::pair<const char*, std::function<void()>> actions[] = {
        {"item below 0", [&] { list.Items(-1); }},
        {"item at Count", [&] { list.Items(3); }},
        {"insert past Count", [&] { list.Insert(4, new TItem(9, '?', &destroyed)); }},
        {"set item at Count", [&] { list.SetItems(3, new TItem(9, '?', &destroyed)); }},
        {"delete at Count", [&] { list.Delete(3); }},
        {"free below 0", [&] { list.FreeAt(-1); }},
        {"move past the end", [&] { list.Move(0, 3); }},
        {"capacity below Count", [&] { list.SetCapacity(2); }},
        {"capacity above the maximum", [&] { list.SetCapacity(0x1FFFFFFF); }},
    };
    for (const auto& [what, action] : actions) {
        SCOPED_TRACE(what);
        EXPECT_EQ(MessageOf<EListError>(action), u"Listenindex überschreitet das Maximum (%d)");
    }
    EXPECT_EQ(KeysOf(list), (std::vector<int>{0, 1, 2}));
    // Handed-over items the list refused were freed.
    EXPECT_EQ(destroyed, 2);
}

TEST(ObjectList, ItemsNotHeldRaiseWithTheirClassName)
{
    TObjectList list;
    list.AddObject(new TItem(1));
    TItem stranger(2);
    EXPECT_EQ(MessageOf<EListError>([&] { list.FreeObject(&stranger); }), u"tObject TItem not in item list");
    EXPECT_EQ(MessageOf<EListError>([&] { list.Next(&stranger, true); }), u"tObject TItem not in item list");
}

TEST(ObjectList, NextWalksBothWaysAndStopsAtTheEnds)
{
    TObjectList list;
    TItem* a = new TItem(1);
    TItem* b = new TItem(2);
    list.AddObject(a);
    list.AddObject(b);

    EXPECT_EQ(list.Next(nullptr, true), a);
    EXPECT_EQ(list.Next(a, true), b);
    EXPECT_EQ(list.Next(b, true), nullptr);
    EXPECT_EQ(list.Next(nullptr, false), b);
    EXPECT_EQ(list.Next(a, false), nullptr);
    EXPECT_EQ(TObjectList().First(), nullptr);
}

TEST(ObjectList, OnlyAnOwningListFreesItsItems)
{
    int destroyed = 0;
    {
        TObjectList list;
        for (int key = 0; key < 4; ++key)
            list.AddObject(new TItem(key, '?', &destroyed));
        TObject* kept = list.Items(0);
        list.Delete(0);
        EXPECT_EQ(destroyed, 0);
        delete kept;
        list.FreeAt(0);
        EXPECT_EQ(destroyed, 2);
        list.FreeObject(list.Last());
        EXPECT_EQ(destroyed, 3);
        EXPECT_EQ(KeysOf(list), (std::vector<int>{2}));
    }
    EXPECT_EQ(destroyed, 4);

    TItem outside(7, '?', &destroyed);
    {
        TObjectList view(false, 8);
        EXPECT_EQ(view.Capacity(), 8);
        view.AddObject(&outside);
        view.FreeAll();
        EXPECT_EQ(view.Count(), 0);
        EXPECT_EQ(view.Capacity(), 0);
    }
    EXPECT_EQ(destroyed, 4);
}

TEST(ObjectList, MoveInsertAndPackReorder)
{
    TObjectList list;
    for (int key = 0; key < 4; ++key)
        list.AddObject(new TItem(key));
    list.Move(0, 3);
    EXPECT_EQ(KeysOf(list), (std::vector<int>{1, 2, 3, 0}));
    list.Move(3, 1);
    EXPECT_EQ(KeysOf(list), (std::vector<int>{1, 0, 2, 3}));
    list.Insert(4, new TItem(4));
    list.Insert(0, new TItem(5));
    EXPECT_EQ(KeysOf(list), (std::vector<int>{5, 1, 0, 2, 3, 4}));

    TObjectList holes(false, 0);
    TItem a(1), b(2);
    holes.AddObject(nullptr);
    holes.AddObject(&a);
    holes.AddObject(nullptr);
    holes.AddObject(&b);
    holes.Pack();
    EXPECT_EQ(KeysOf(holes), (std::vector<int>{1, 2}));
}

TEST(SortedObjectList, DuplicatePolicies)
{
    struct PolicyCase {
        const char* what;
        TDuplicates policy;
        std::string order;
        bool raises;
        int freed;
    };
    const PolicyCase cases[] = {
        {"accepted equal goes before the held ones", dupAccept, "cdba", false, 0},
        {"ignored equal is dropped and freed", dupIgnore, "cba", false, 1},
        {"refused equal raises and is freed", dupError, "cba", true, 1},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.what);
        int freed = 0;
        TItemList list(c.policy);
        list.AddObject(new TItem(3, 'a'));
        list.AddObject(new TItem(2, 'b'));
        list.AddObject(new TItem(1, 'c'));
        auto addEqual = [&] { return list.AddObject(new TItem(2, 'd', &freed)); };
        if (c.raises) {
            EXPECT_EQ(MessageOf<EListError>(addEqual), u"Duplicate Object index");
        } else {
            EXPECT_EQ(addEqual(), 0);
        }
        EXPECT_EQ(TagsOf(list), c.order);
        EXPECT_EQ(freed, c.freed);
    }
}

TEST(SortedObjectList, SameItemTwiceIsRefusedAndKept)
{
    int freed = 0;
    TItemList list(dupError);
    TItem* item = new TItem(5, 'a', &freed);
    list.AddObject(item);
    EXPECT_EQ(MessageOf<EListError>([&] { list.AddObject(item); }), u"Duplicate Object index");
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(TagsOf(list), "a");
    EXPECT_EQ(list.IndexOf(item), 0);
}

TEST(SortedObjectList, PlacementIgnoresIndexes)
{
    TItemList list(dupAccept);
    list.AddObject(new TItem(10, 'a'));
    list.AddObject(new TItem(30, 'c'));
    EXPECT_EQ(list.AddObject(new TItem(40, 'd')), 0);
    list.Insert(0, new TItem(20, 'b'));
    EXPECT_EQ(TagsOf(list), "abcd");
    EXPECT_EQ(MessageOf<EListError>([&] { list.SetItems(0, list.Items(0)); }),
              u"Cannot <Put> an Object in a sorted list!");
    EXPECT_EQ(TagsOf(list), "abcd");

    int32_t index = -1;
    TItem probe(25, 'x');
    EXPECT_FALSE(list.Search(&probe, index));
    EXPECT_EQ(index, 2);
}

TEST(SortedObjectList, IndexOfFindsTheItemItselfAmongEqualOnes)
{
    TItemList list(dupAccept);
    TItem* items[] = {new TItem(1, 'a'), new TItem(1, 'b'), new TItem(1, 'c'), new TItem(0, 'd')};
    for (TItem* item : items)
        list.AddObject(item);
    ASSERT_EQ(TagsOf(list), "dcba");
    EXPECT_EQ(list.IndexOf(items[0]), 3);
    EXPECT_EQ(list.IndexOf(items[1]), 2);
    EXPECT_EQ(list.IndexOf(items[3]), 0);
    TItem stranger(1, 'x');
    EXPECT_EQ(list.IndexOf(&stranger), -1);
}

// What a sort looks at; the CRC field carries a tag naming the entry.
struct TEntry {
    char tag;
    String directory;
    String filename;
    uint32_t stamp = 0;
    int64_t compressed = 0;
    int64_t uncompressed = 0;
    uint32_t disk = 0;
    int64_t offset = 0;
};

TZipHeaderInfo* MakeHeader(const TEntry& e)
{
    auto* header = new TZipHeaderInfo();
    header->Setcrc32(uint32_t(e.tag));
    header->Setdirectory(e.directory);
    header->Setfilename(e.filename);
    header->Setlast_mod_file_date_time(e.stamp);
    header->Setcompressed_size(e.compressed);
    header->Setuncompressed_size(e.uncompressed);
    header->Setdisk_number_start(e.disk);
    header->Setrelative_offset(e.offset);
    return header;
}

std::string TagsOf(const TSortedZip& list)
{
    std::string tags;
    for (int32_t i = 0; i < list.Count(); ++i)
        tags += char(list.Header(i)->crc32());
    return tags;
}

uint32_t DosStamp(int year, int month, int day)
{
    return uint32_t((year - 1980) << 9 | month << 5 | day) << 16;
}

TEST(SortedZip, EachModeOrdersAndPlacesEqualKeys)
{
    struct ModeCase {
        const char* what;
        TZipSortMode mode;
        std::vector<TEntry> added; // in this order
        std::string order;
    };
    const ModeCase cases[] = {
        {"full path, letters folded, underscore after letters, equal before", ByName,
         {{'a', u"dir/", u"b.txt"}, {'b', u"", u"_.txt"}, {'c', u"DIR/", u"B.TXT"}, {'d', u"", u"Z.txt"}},
         "cadb"},
        {"file name, equal before", ByFileName,
         {{'a', u"x/", u"b"}, {'b', u"y/", u"a"}, {'c', u"z/", u"b"}}, "bca"},
        {"directory, equal before", ByDirectoryName,
         {{'a', u"b/", u"1"}, {'b', u"a/", u"2"}, {'c', u"b/", u"3"}}, "bca"},
        {"newest first, equal after, unconvertible stamp oldest", ByDate,
         {{'a', u"", u"1", DosStamp(2010, 1, 1)},
          {'b', u"", u"2", DosStamp(2020, 6, 1)},
          {'c', u"", u"3", DosStamp(2010, 1, 1)},
          {'d', u"", u"4", DosStamp(2030, 0, 1)}},
         "bacd"},
        {"largest first by the low 32 bits, equal after", ByCompressedSize,
         {{'a', u"", u"1", 0, 100}, {'b', u"", u"2", 0, 0x100000005}, {'c', u"", u"3", 0, 100},
          {'d', u"", u"4", 0, 200}},
         "dacb"},
        {"largest first by the low 32 bits, equal after", ByUnCompressedSize,
         {{'a', u"", u"1", 0, 0, 100}, {'b', u"", u"2", 0, 0, 0x100000005}, {'c', u"", u"3", 0, 0, 100},
          {'d', u"", u"4", 0, 0, 200}},
         "dacb"},
        {"highest rate first, equal before", ByRate,
         {{'a', u"", u"1", 0, 50, 100}, {'b', u"", u"2", 0, 80, 100}, {'c', u"", u"3", 0, 100, 200},
          {'d', u"", u"4", 0, 10, 0}},
         "bcad"},
        {"disk, then offset", ByNone,
         {{'a', u"", u"1", 0, 0, 0, 0, 500}, {'b', u"", u"2", 0, 0, 0, 1, 0},
          {'c', u"", u"3", 0, 0, 0, 0, 100}, {'d', u"", u"4", 0, 0, 0, 0, 0x100000000}},
         "cadb"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSortedZip list(dupAccept);
        list.SetSortMode(c.mode);
        for (const TEntry& e : c.added)
            EXPECT_EQ(list.AddObject(MakeHeader(e)), 0);
        EXPECT_EQ(TagsOf(list), c.order);
    }
}

TEST(SortedZip, SameDiskAndOffsetIsADuplicate)
{
    TSortedZip files(dupError);
    EXPECT_EQ(files.SortMode(), ByNone);
    files.AddObject(MakeHeader({'a', u"", u"1", 0, 0, 0, 0, 64}));
    auto addSamePlace = [&] { files.AddObject(MakeHeader({'b', u"", u"2", 0, 0, 0, 0, 64})); };
    EXPECT_EQ(MessageOf<EListError>(addSamePlace), u"Duplicate Object index");
    EXPECT_EQ(TagsOf(files), "a");
}

TEST(SortedZip, Zip64RecordOfAnyEntryMarksTheList)
{
    TSortedZip files(dupError);
    files.AddObject(MakeHeader({'a', u"", u"1", 0, 10, 10, 0, 0}));
    EXPECT_FALSE(files.isZip64());
    files.AddObject(MakeHeader({'b', u"", u"2", 0, 0x100000000, 0x100000000, 0, 100}));
    EXPECT_TRUE(files.isZip64());
    files.AddObject(MakeHeader({'c', u"", u"3", 0, 10, 10, 0, 200}));
    EXPECT_TRUE(files.isZip64());
}

} // namespace
} // namespace tamarack

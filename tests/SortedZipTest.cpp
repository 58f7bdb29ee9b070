/*
 * Checks how TSortedZip orders a TZipEntries list in each TZipSortMode, how PutInArchiveOrder puts
 * entries in disk and offset order and reports a repeated place, how Find looks a place up, and
 * when a list counts as Zip64. Entries are built from TEntry rows through TZipHeaderInfo, with a
 * one-letter tag stored in the CRC field. TagsOf reads the tags back in list order, so an expected
 * order is just a string such as "cadb".
 */
#include "archive/SortedZip.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/EntryHeader.h"

namespace tamarack {
namespace {

// What a sort looks at; the CRC field carries a tag naming the entry.
struct TEntry {
    char tag;
    String directory;
    String filename;
    uint32_t stamp = 0;
    int64_t compressed = 0;
    int64_t uncompressed = 0;
    // Disk and offset of the entry's local header: the place that ByNone, PutInArchiveOrder and
    // Find go by.
    uint32_t disk = 0;
    int64_t offset = 0;
};

void AddEntry(TZipEntries& Entries, const TEntry& e)
{
    TZipHeaderInfo header;
    // The tag goes in widened to 32 bits and TagsOf narrows it back with char, so each letter
    // survives the round trip.
    header.Setcrc32(uint32_t(e.tag));
    header.Setdirectory(e.directory);
    header.Setfilename(e.filename);
    header.Setlast_mod_file_date_time(e.stamp);
    header.Setcompressed_size(e.compressed);
    header.Setuncompressed_size(e.uncompressed);
    header.Setdisk_number_start(e.disk);
    header.Setrelative_offset(e.offset);
    Entries.Add(header);
}

TZipEntries EntriesOf(const std::vector<TEntry>& Added)
{
    TZipEntries entries;
    for (const TEntry& e : Added)
        AddEntry(entries, e);
    return entries;
}

std::string TagsOf(const TSortedZip& list)
{
    std::string tags;
    for (int32_t i = 0; i < list.Count(); ++i)
        tags += char(list.Header(i)->crc32());
    return tags;
}

// Packs year minus 1980 into bits 9 to 15, month into bits 5 to 8 and day into bits 0 to 4 of the
// date half, and leaves the time half zero. For example, DosStamp(2010, 1, 1) is (30 << 9 | 1 << 5
// | 1) << 16, which is 15393 << 16.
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
    // How the expected orders come about: ByDate puts d, with month 0, last. In both size modes
    // b's 0x100000005 counts as 5 and goes last. ByRate puts b (80 of 100) before c and a (half
    // each), and puts d, with nothing uncompressed, last. ByNone puts d at 0x100000000 after a at
    // 500, so offsets compare in full, and puts b on disk 1 after all of disk 0.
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
        TZipEntries entries = EntriesOf(c.added);
        // The other cases' entries share one place: they stay as added.
        if (c.mode == ByNone) {
            // A result of -1 means no two entries share a disk and offset; the call also leaves
            // the entries in place order for the ByNone list.
            ASSERT_EQ(entries.PutInArchiveOrder(), -1);
        }
        const TSortedZip list(entries, c.mode);
        EXPECT_EQ(list.SortMode(), c.mode);
        EXPECT_EQ(TagsOf(list), c.order);
    }
}

TEST(SortedZip, EntriesOutOfPlaceAreOrderedAndARepeatedPlaceIsFound)
{
    struct PlaceCase {
        const char* what;
        std::vector<TEntry> added;
        int32_t repeated;   // position, in the order added, of the first repeat
        std::string order;  // archive order after PutInArchiveOrder
    };
    // When a repeat exists, the expected order is the order added, so nothing is reordered. In the
    // last case d, which repeats b's offset 100, is at position 3, ahead of e at 4, which repeats
    // a's 300.
    const PlaceCase cases[] = {
        {"in order", {{'a', u"", u"1", 0, 0, 0, 0, 0}, {'b', u"", u"2", 0, 0, 0, 0, 64}}, -1, "ab"},
        {"out of order", {{'a', u"", u"1", 0, 0, 0, 1, 0}, {'b', u"", u"2", 0, 0, 0, 0, 64},
                          {'c', u"", u"3", 0, 0, 0, 0, 0}}, -1, "cba"},
        {"repeat side by side", {{'a', u"", u"1", 0, 0, 0, 0, 64}, {'b', u"", u"2", 0, 0, 0, 0, 64}}, 1, "ab"},
        {"the earlier of two repeats", {{'a', u"", u"1", 0, 0, 0, 0, 300}, {'b', u"", u"2", 0, 0, 0, 0, 100},
                                        {'c', u"", u"3", 0, 0, 0, 0, 200}, {'d', u"", u"4", 0, 0, 0, 0, 100},
                                        {'e', u"", u"5", 0, 0, 0, 0, 300}}, 3, "abcde"},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        TZipEntries entries = EntriesOf(c.added);
        EXPECT_EQ(entries.PutInArchiveOrder(), c.repeated);
        EXPECT_EQ(TagsOf(TSortedZip(entries, ByNone)), c.order);
    }
}

TEST(SortedZip, FindLooksUpAPlace)
{
    TZipEntries entries = EntriesOf({{'a', u"", u"1", 0, 0, 0, 0, 0}, {'b', u"", u"2", 0, 0, 0, 0, 100},
                                     {'c', u"", u"3", 0, 0, 0, 1, 50}});
    int32_t index = -1;
    // Find gives the position of the entry whose local header starts at that disk and offset;
    // offset 50 exists only on disk 1, so disk 0 finds nothing there.
    EXPECT_TRUE(entries.Find(0, 100, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(entries.Find(1, 50, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(entries.Find(0, 50, index));
    EXPECT_FALSE(entries.Find(2, 0, index));
}

TEST(SortedZip, Zip64RecordOfAnyEntryMarksTheList)
{
    TZipEntries files;
    AddEntry(files, {'a', u"", u"1", 0, 10, 10, 0, 0});
    EXPECT_FALSE(files.isZip64());
    // Sizes of 0x100000000 do not fit in 32 bits; once such an entry is added the flag stays set,
    // even after a small entry follows.
    AddEntry(files, {'b', u"", u"2", 0, 0x100000000, 0x100000000, 0, 100});
    EXPECT_TRUE(files.isZip64());
    AddEntry(files, {'c', u"", u"3", 0, 10, 10, 0, 200});
    EXPECT_TRUE(files.isZip64());
}

} // namespace
} // namespace tamarack

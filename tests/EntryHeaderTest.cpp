/*
 * Checks how TZipHeaderInfo reads an entry's central and local headers from a stream. This covers
 * the fixed fields, the split of the stored path, name decoding under the OEM setting, and the
 * walk over extra blocks for Zip64 sizes, AES strength and Unicode paths. It also covers refusing
 * damaged headers and carrying a cut header onto the next disk through a callback.
 * TOneEntryArchive builds a one-entry archive, finds its central directory through TEndCentral and
 * leaves the stream there. Setter escaping and defaults are checked too, and the last tests fold a
 * read header into a TZipEntry through TZipEntries::Add.
 */
#include "archive/EntryHeader.h"

#include <gtest/gtest.h>

#include "archive/EndCentral.h"
#include "archive/SortedZip.h"
#include "platform/DateTime.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

// An archive of one entry in a memory stream, positioned on its central header.
struct TOneEntryArchive {
    // Reading the trailer first gives the real central offset whatever the comment and entry sizes
    // are, and the stream is left on the central header for ReadCentral.
    explicit TOneEntryArchive(const TZipEntryRecipe& entry, std::string comment = {})
    {
        TZipWriter zip;
        zip.Entries.push_back(entry);
        zip.Comment = std::move(comment);
        Bytes = zip.Bytes();
        LoadStream(Stream, Bytes);
        TEndCentral ec;
        EXPECT_TRUE(ec.ReadFromStream(Stream));
        CentralOffset = ec.offset_central();
        Stream.SetPosition(CentralOffset);
    }

    // ReadCentralFromStream takes a pointer variable that it may replace with the next disk's
    // stream, so a local pointer is passed and Stream itself stays the object that is read.
    bool ReadCentral(TZipHeaderInfo& h)
    {
        TStream* s = &Stream;
        return h.ReadCentralFromStream(s);
    }

    // No prefix is written, so the single local header starts at offset 0.
    bool ReadLocal(TZipHeaderInfo& h)
    {
        Stream.SetPosition(0);
        return h.ReadLocalFromStream(Stream);
    }

    // The serialized archive is kept so tests can cut headers out of it at CentralOffset.
    std::string Bytes;
    TMemoryStream Stream;
    int64_t CentralOffset = 0;
};

TEST(EntryHeader, ReadsCentralHeaderFields)
{
    TZipEntryRecipe e = DeflatedEntry("docs/readme.txt", "text text text text");
    e.VersionMadeBy = 0x031E;
    e.Flags = FlagDescriptor;
    e.InternalAttributes = 1;
    e.ExternalAttributes = 0x81A40020;
    e.Comment = "note";
    e.Extra = ExtraBlock(0x5455, "abcde");  // unknown blocks are stepped over
    TOneEntryArchive a(e);

    TZipHeaderInfo h;
    ASSERT_TRUE(a.ReadCentral(h));
    EXPECT_EQ(h.version_made_by(), 0x031E);
    EXPECT_EQ(h.version_needed_to_extract(), 20);
    EXPECT_EQ(h.general_purpose_bit_flag(), FlagDescriptor);
    EXPECT_TRUE(h.HasDescriptor());
    EXPECT_FALSE(h.Encrypted());
    EXPECT_EQ(h.compression_method(), 8);
    EXPECT_EQ(h.last_mod_file_date_time(), DefaultDosStamp);
    EXPECT_EQ(h.crc32(), Crc32Of("text text text text"));
    EXPECT_EQ(h.compressed_size(), int64_t(e.Data.size()));
    EXPECT_EQ(h.uncompressed_size(), 19);
    // 15 is the length of the whole stored "docs/readme.txt"; directory() and filename() return
    // its two parts.
    EXPECT_EQ(h.filename_length(), 15);
    // 9 = a 4-byte block header plus the 5 payload bytes.
    EXPECT_EQ(h.Cextra_field_length(), 9);
    EXPECT_EQ(h.file_comment_length(), 4);
    EXPECT_TRUE(h.HasComment());
    EXPECT_TRUE(h.filecomment().empty()) << "comments are read on demand";
    EXPECT_EQ(h.disk_number_start(), 0u);
    EXPECT_EQ(h.internal_file_attributes(), 1);
    EXPECT_EQ(h.external_file_attributes(), 0x81A40020u);
    EXPECT_EQ(h.relative_offset(), 0);
    EXPECT_EQ(h.central_offset(), a.CentralOffset);
    EXPECT_EQ(h.directory(), u"docs/");
    EXPECT_EQ(h.filename(), u"readme.txt");
    // 46-byte fixed part plus the name (15), extra (9) and comment (4) lengths: 74.
    EXPECT_EQ(h.CentralSize(), 46 + 15 + 9 + 4);
    EXPECT_EQ(h.Zip64_Extended(), nullptr);
    EXPECT_EQ(a.Stream.Position(), a.CentralOffset + 46 + 15) << "left just after the name";
}

TEST(EntryHeader, ReadsLocalHeaderFields)
{
    TZipEntryRecipe e = StoredEntry("0123456789", "payload");
    // 4-byte block header plus 16 payload bytes makes the 20-byte local extra; with the 30-byte
    // fixed part and the 10-byte name, LocalSize is 60.
    e.LocalExtra = ExtraBlock(0x5455, std::string(16, 'x'));
    TZipWriter zip;
    zip.Prefix = std::string(12, 'p');
    zip.Entries.push_back(e);
    TMemoryStream ms;
    LoadStream(ms, zip.Bytes());
    // The 12-byte prefix puts the local header at 12, the value relative_offset must report.
    ms.SetPosition(12);

    TZipHeaderInfo h;
    ASSERT_TRUE(h.ReadLocalFromStream(ms));
    EXPECT_EQ(h.relative_offset(), 12) << "the position the header was read at";
    // A local header carries no made-by value or external attributes, so both read as 0.
    EXPECT_EQ(h.version_made_by(), 0);
    EXPECT_EQ(h.Lextra_field_length(), 20);
    EXPECT_EQ(h.LocalSize(), 60);
    EXPECT_EQ(h.filename(), u"0123456789");
    EXPECT_EQ(h.compressed_size(), 7);
    EXPECT_EQ(h.crc32(), Crc32Of("payload"));
    EXPECT_EQ(h.external_file_attributes(), 0u);
    // Reading stops right after the name, before the extra field.
    EXPECT_EQ(ms.Position(), 12 + 30 + 10);
}

TEST(EntryHeader, DateIsSanitisedOnRead)
{
    TZipEntryRecipe e = StoredEntry("a", "");
    // A zero DOS stamp is not a valid date; on read it is replaced by the stamp the message names.
    e.DosStamp = 0;
    TOneEntryArchive a(e);
    TZipHeaderInfo h;
    ASSERT_TRUE(a.ReadCentral(h));
    EXPECT_EQ(h.last_mod_file_date_time(), 0x00210000u) << "1980-01-01 00:00:00";
}

TEST(EntryHeader, StoredPathsSplitIntoDirectoryAndName)
{
    struct Case { const char* what; std::string stored; String directory; String name; };
    const Case cases[] = {
        {"directory entry", "dir/sub/", u"dir/sub/", u""},
        {"backslashes become slashes", "a\\b\\c.txt", u"a/b/", u"c.txt"},
        {"mixed delimiters", "a/b\\c.txt", u"a/b/", u"c.txt"},
        {"no directory", "c.txt", u"", u"c.txt"},
        {"no name at all", "", u"", u""},
    };
    // Both readers must split every path alike: backslashes become slashes, and everything up to
    // the last delimiter is the directory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOneEntryArchive a(StoredEntry(c.stored, "x"));
        TZipHeaderInfo central;
        ASSERT_TRUE(a.ReadCentral(central));
        EXPECT_EQ(central.directory(), c.directory);
        EXPECT_EQ(central.filename(), c.name);
        TZipHeaderInfo local;
        ASSERT_TRUE(a.ReadLocal(local));
        EXPECT_EQ(local.directory(), c.directory);
        EXPECT_EQ(local.filename(), c.name);
    }
}

TEST(EntryHeader, DecodesStoredNames)
{
    // 0x84 is a-umlaut in the OEM code page and no valid UTF-8; C3 A4 is the
    // same letter in UTF-8 and does not survive the OEM/ANSI round trip.
    struct Case {
        const char* what;
        std::string stored;
        bool utf8Flag;
        uint16_t madeBy;
        TOEMConvert oem;
        String expected;
    };
    // With the flag off, C3 A4 fails the OEM/ANSI round trip and is read as UTF-8. The last case's
    // made-by value makes even oemFlexible read the OEM byte as UTF-8, giving U+FFFD.
    const Case cases[] = {
        {"ASCII, OEM allowed", "Read Me.TXT", false, 0x0014, oemFlexible, u"Read Me.TXT"},
        {"ASCII, UTF-8 only", "Read Me.TXT", false, 0x0014, oemNever, u"Read Me.TXT"},
        {"OEM name, OEM allowed", "\x84rger.txt", false, 0x0014, oemFlexible, u"\u00E4rger.txt"},
        {"OEM name, UTF-8 only", "\x84rger.txt", false, 0x0014, oemNever, u"\uFFFDrger.txt"},
        {"UTF-8 flag wins over OEM", "\xC3\xA4rger.txt", true, 0x0014, oemFlexible, u"\u00E4rger.txt"},
        {"UTF-8 without flag fails the round trip", "\xC3\xA4rger.txt", false, 0x0014, oemFlexible,
         u"\u00E4rger.txt"},
        {"host that writes UTF-8 is never OEM", "\x84rger.txt", false, 0x0B14, oemFlexible, u"\uFFFDrger.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipEntryRecipe e = StoredEntry(c.stored, "x");
        e.Utf8Flag = c.utf8Flag;
        e.VersionMadeBy = c.madeBy;
        TOneEntryArchive a(e);
        TZipHeaderInfo h;
        // The OEM setting must be in place before the read, because the name is decoded inside
        // ReadCentralFromStream.
        h.SetOEMConvert(c.oem);
        ASSERT_TRUE(a.ReadCentral(h));
        EXPECT_EQ(h.filename(), c.expected);
    }
}

TEST(EntryHeader, LocalNamesIgnoreTheHostByte)
{
    // A local header has no host byte, so under oemFlexible the OEM byte is decoded as OEM.
    TOneEntryArchive a(StoredEntry("\x84rger.txt", "x"));
    TZipHeaderInfo h;
    h.SetOEMConvert(oemFlexible);
    ASSERT_TRUE(a.ReadLocal(h));
    EXPECT_EQ(h.filename(), u"\u00E4rger.txt");
}

TEST(EntryHeader, Zip64ExtraWidensEscapedFields)
{
    struct Case {
        const char* what;
        std::optional<uint32_t> compressed, uncompressed, offset;
        uint16_t disk;
        std::string extra;
        int64_t expectCompressed, expectUncompressed, expectOffset;
        uint32_t expectDisk;
    };
    const int64_t dataSize = 4;  // "data"
    // Zip64 values are taken in the order uncompressed size, compressed size, offset, disk, and
    // only for fields that hold the escape. So with both sizes escaped and one value, it goes to
    // the uncompressed size and the compressed size keeps 0xFFFFFFFF. An escape with no value left
    // is reported as stored.
    const Case cases[] = {
        {"compressed size only", Escape32, {}, {}, 0, Zip64Extra({0x123456789}),
         0x123456789, dataSize, 0, 0},
        {"all four fields", Escape32, Escape32, Escape32, Escape16,
         Zip64Extra({0x500000000, 0x400000000, 0x300000000}, 70000),
         0x400000000, 0x500000000, 0x300000000, 70000},
        {"escape without a Zip64 block", Escape32, {}, {}, 0, "",
         0xFFFFFFFF, dataSize, 0, 0},
        {"block shorter than the escaped fields", Escape32, Escape32, {}, 0, Zip64Extra({0x500000000}),
         0xFFFFFFFF, 0x500000000, 0, 0},
        {"unescaped fields ignore the block", {}, {}, {}, 0, Zip64Extra({0x500000000}),
         dataSize, dataSize, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipEntryRecipe e = StoredEntry("f", "data");
        e.CompressedSize = c.compressed;
        e.UncompressedSize = c.uncompressed;
        e.RelativeOffset = c.offset;
        e.DiskNumberStart = c.disk;
        e.Extra = c.extra;
        TOneEntryArchive a(e);
        TZipHeaderInfo h;
        ASSERT_TRUE(a.ReadCentral(h));
        EXPECT_EQ(h.compressed_size(), c.expectCompressed);
        EXPECT_EQ(h.uncompressed_size(), c.expectUncompressed);
        EXPECT_EQ(h.relative_offset(), c.expectOffset);
        EXPECT_EQ(h.disk_number_start(), c.expectDisk);
    }
}

TEST(EntryHeader, LocalZip64ExtraWidensSizes)
{
    TZipEntryRecipe e = StoredEntry("f", "data");
    // The writer adds a Zip64 block to the local header, whose values must match the 4 data bytes.
    e.Zip64 = true;
    TOneEntryArchive a(e);
    TZipHeaderInfo h;
    ASSERT_TRUE(a.ReadLocal(h));
    ASSERT_NE(h.Zip64_Extended(), nullptr);
    EXPECT_EQ(h.compressed_size(), 4);
    EXPECT_EQ(h.uncompressed_size(), 4);
}

TEST(EntryHeader, AesExtraGivesMethodAndStrength)
{
    struct Case { const char* what; std::string extra; uint16_t method; TEncryptStrength strength; };
    // AesExtra takes the strength byte and the real method, which is reported in place of the AES
    // method. Strengths outside 1 to 3 give esPKStandard, and with no block the method reads 0.
    const Case cases[] = {
        {"128-bit", AesExtra(1, 8), 8, esAES128},
        {"192-bit", AesExtra(2, 0), 0, esAES192},
        {"256-bit", AesExtra(3, 8), 8, esAES256},
        {"strength 0", AesExtra(0, 8), 8, esPKStandard},
        {"unknown strength", AesExtra(9, 8), 8, esPKStandard},
        {"no AES block", "", 0, esPKStandard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipEntryRecipe e = StoredEntry("secret", "cipher");
        e.Method = AesMethod;
        e.Flags = FlagEncrypted;
        e.Extra = c.extra;
        TOneEntryArchive a(e);
        TZipHeaderInfo h;
        ASSERT_TRUE(a.ReadCentral(h));
        EXPECT_EQ(h.compression_method(), c.method);
        EXPECT_EQ(h.EncryptionStrength(), c.strength);
        EXPECT_TRUE(h.Encrypted());
    }
}

// A directory rebuilt from local headers has nothing else to go by: without
// the strength the entry would be taken for traditional encryption.
TEST(EntryHeader, LocalAesEntryTakesStrengthAndMethodFromItsRecord)
{
    TZipEntryRecipe e = StoredEntry("secret", "cipher");
    e.Method = AesMethod;
    // No FlagEncrypted is set, so Encrypted() must follow from the AES record alone.
    e.Extra = AesExtra(3, 8);
    TOneEntryArchive a(e);
    TZipHeaderInfo h;
    ASSERT_TRUE(a.ReadLocal(h));
    EXPECT_EQ(h.compression_method(), 8);
    EXPECT_TRUE(h.Encrypted());
    EXPECT_EQ(h.EncryptionStrength(), esAES256);
}

// The Unicode path counts only while it belongs to the stored name: a tool
// that renamed the entry may have left the old one behind.
TEST(EntryHeader, UnicodePathReplacesHeaderNameItWasMadeFor)
{
    // The stored name has a backslash and an OEM byte; the Unicode path below mixes backslash and
    // slash in UTF-8.
    const std::string stored = "old\\\x84.txt";
    struct Case { const char* what; uint32_t nameCrc; std::u16string directory, filename; bool taken; };
    const Case cases[] = {
        {"CRC of the stored name", Crc32Of(stored), u"neu/\u00E4/", u"f\u00FC.txt", true},
        {"stale CRC", Crc32Of("other.txt"), u"old/", u"\u00E4.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipEntryRecipe e = StoredEntry(stored, "x");
        // The second argument is the CRC the block claims for the stored name; only a match lets
        // the block replace the header's name.
        e.Extra = UnicodePathExtra("neu\\\xC3\xA4/f\xC3\xBC.txt", c.nameCrc);
        TOneEntryArchive a(e);
        TZipHeaderInfo h;
        h.SetOEMConvert(oemFlexible);
        ASSERT_TRUE(a.ReadCentral(h));
        EXPECT_EQ(h.directory(), c.directory);
        EXPECT_EQ(h.filename(), c.filename);
        EXPECT_EQ(h.UPATH_Extra() != nullptr, c.taken);
    }
}

// Unix writers store the locale's names, UTF-8 today, without the flag;
// other hosts and names that are no UTF-8 keep the code-page rules.
TEST(EntryHeader, UnixHostNamesThatAreUtf8ReadAsUtf8)
{
    struct Case { const char* what; uint16_t madeBy; std::string name; std::u16string expected; };
    // The DOS case expects the OEM reading of the four UTF-8 bytes, so those bytes are not taken
    // as UTF-8 for that host.
    const Case cases[] = {
        {"Unix, emoji", 0x031E, "\xF0\x9F\x98\x80.txt", u"\U0001F600.txt"},
        {"Unix, CJK", 0x031E, "\xE6\x97\xA5\xE6\x9C\xAC.txt", u"\u65E5\u672C.txt"},
        {"Unix, umlaut", 0x031E, "gr\xC3\xBC\xC3\x9F.txt", u"gr\u00FC\u00DF.txt"},
        {"Unix, not UTF-8: OEM", 0x031E, "\x84.txt", u"\u00E4.txt"},
        {"DOS, UTF-8 bytes: OEM", 0x0014, "\xF0\x9F\x98\x80.txt", u"\u00AD\u0192\u00FF\u00C7.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipEntryRecipe e = StoredEntry(c.name, "x");
        e.VersionMadeBy = c.madeBy;
        TOneEntryArchive a(e);
        TZipHeaderInfo h;
        h.SetOEMConvert(oemFlexible);
        ASSERT_TRUE(a.ReadCentral(h));
        EXPECT_EQ(h.filename(), c.expected);
    }
}

// Each bound of the extra-field walk: values come only from inside the area
// the header declares, however the blocks inside it lie. The bytes just past
// the area (the entry comment) would be taken if a bound were missed.
TEST(EntryHeader, ExtraFieldValuesComeOnlyFromTheArea)
{
    // These 8 bytes form the value that the check below must never see as compressed_size.
    const std::string lure = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

    struct Case { const char* what; std::string extra; };
    // ExtraBlock's third argument declares a size that differs from the payload. In every case
    // both sizes stay escaped with no usable Zip64 value, method 99 has no usable AES block, and
    // no usable Unicode path is found.
    const Case cases[] = {
        {"Zip64 block declares more than the area", ExtraBlock(Zip64ExtraTag, std::string(8, '\x11'), 16)},
        {"area ends inside a block header", std::string("\x01\x00", 2)},
        {"area ends inside the Zip64 value", Zip64Extra({0x1111111111111111}).substr(0, 8)},
        {"AES block cut short", AesExtra(3, 8).substr(0, 9)},
        {"AES block declares a short size", ExtraBlock(AesExtraTag, std::string("\x01\x00" "AE\x03\x08\x00", 7), 5)},
        {"Unicode path runs past the area", UnicodePathExtra("new.txt").substr(0, 10)},
        {"Unicode path with no name", UnicodePathExtra("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipEntryRecipe e = StoredEntry("keep.txt", "data");
        e.Method = AesMethod;
        e.CompressedSize = Escape32;
        e.UncompressedSize = Escape32;
        e.Extra = c.extra;
        // The comment follows the extra area directly, so any read past the area lands on the
        // lure, a Unicode path and an AES block.
        e.Comment = lure + UnicodePathExtra("lured.txt") + AesExtra(3, 8);
        TOneEntryArchive a(e);
        TZipHeaderInfo h;
        ASSERT_TRUE(a.ReadCentral(h));
        // Each result is what the header gives alone: escaped size, stored name, no AES strength,
        // and method 0 as for method 99 without its block.
        EXPECT_NE(h.compressed_size(), 0x0807060504030201);
        EXPECT_EQ(h.compressed_size(), 0xFFFFFFFF);
        EXPECT_EQ(h.filename(), u"keep.txt");
        EXPECT_EQ(h.EncryptionStrength(), esPKStandard);
        EXPECT_EQ(h.compression_method(), 0);
    }
}

TEST(EntryHeader, WalkSkipsLeftoverBytesInsideAZip64Block)
{
    // Only the uncompressed size is escaped, yet the block holds two values;
    // the AES block behind it must still be found.
    TZipEntryRecipe e = StoredEntry("f", "data");
    e.Method = AesMethod;
    e.UncompressedSize = Escape32;
    // The Zip64 block's declared size covers both values, so the walk must step over the unused
    // second value by that size to reach the AES block.
    e.Extra = Zip64Extra({0x500000000, 0x9901000700010000}) + AesExtra(2, 8);
    TOneEntryArchive a(e);
    TZipHeaderInfo h;
    ASSERT_TRUE(a.ReadCentral(h));
    EXPECT_EQ(h.uncompressed_size(), 0x500000000);
    EXPECT_EQ(h.compressed_size(), 4);
    EXPECT_EQ(h.EncryptionStrength(), esAES192);
    EXPECT_EQ(h.compression_method(), 8);
}

TEST(EntryHeader, ReadersRefuseAndRestorePosition)
{
    struct Case { const char* what; std::string bytes; };
    // The damaged headers are cut from real archives: a central header with its 8-byte name and
    // nothing after, and the first local header.
    std::string central;
    {
        TOneEntryArchive a(StoredEntry("name.txt", "x"));
        central = a.Bytes.substr(size_t(a.CentralOffset), 46 + 8);
    }
    std::string local = TOneEntryArchive(StoredEntry("name.txt", "x")).Bytes.substr(0, 30 + 8);
    std::string badCentral = central;
    // Changing the third byte breaks each signature.
    badCentral[2] = 3;
    std::string badLocal = local;
    badLocal[2] = 1;

    const Case centralCases[] = {
        {"wrong signature", badCentral},
        {"fixed part cut short", central.substr(0, 45)},
        {"name cut short", central.substr(0, 46 + 7)},
        {"nothing left", ""},
    };
    const Case localCases[] = {
        {"wrong signature", badLocal},
        {"fixed part cut short", local.substr(0, 29)},
        {"name cut short", local.substr(0, 30 + 7)},
        {"nothing left", ""},
    };
    for (const Case& c : centralCases) {
        SCOPED_TRACE(c.what);
        TMemoryStream ms;
        // Four lead bytes put the start at 4, so a restored position can be told apart from a
        // rewind to 0.
        LoadStream(ms, "lead" + c.bytes);
        ms.SetPosition(4);
        TStream* s = &ms;
        TZipHeaderInfo h;
        EXPECT_FALSE(h.ReadCentralFromStream(s));
        EXPECT_EQ(ms.Position(), 4);
    }
    for (const Case& c : localCases) {
        SCOPED_TRACE(c.what);
        TMemoryStream ms;
        LoadStream(ms, "lead" + c.bytes);
        ms.SetPosition(4);
        TZipHeaderInfo h;
        EXPECT_FALSE(h.ReadLocalFromStream(ms));
        EXPECT_EQ(ms.Position(), 4);
    }
}

TEST(EntryHeader, HeaderCutAtDiskEndContinuesOnNextDisk)
{
    TZipEntryRecipe e = StoredEntry("dir/split.txt", "x");
    // An empty Zip64 block gives the header an extra field, so a cut can fall inside it: 46 +
    // 13-byte name + 2.
    e.Extra = Zip64Extra({});
    TOneEntryArchive a(e);
    // Runs from the central header to the end of the archive, end record included.
    const std::string header = a.Bytes.substr(size_t(a.CentralOffset));

    struct Case { const char* what; size_t onFirstDisk; int calls; };
    // Any cut asks for the next disk exactly once, even a cut at 0 bytes; only a header wholly on
    // the first disk asks for none.
    const Case cases[] = {
        {"20 bytes on the first disk", 20, 1},
        {"two signature bytes", 2, 1},
        {"nothing on the first disk", 0, 1},
        {"the name on the next disk", 46, 1},
        {"inside the name", 48, 1},
        {"inside the extra field", 46 + 13 + 2, 1},
        {"the whole header on the first disk", header.size(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream first, second;
        // A leading byte puts the header at offset 1, which central_offset must report even when
        // the rest comes from the second stream.
        LoadStream(first, "x" + header.substr(0, c.onFirstDisk));
        first.SetPosition(1);
        LoadStream(second, header.substr(c.onFirstDisk));
        TStream* s = &first;
        int calls = 0;
        TZipHeaderInfo h;
        // The callback replaces the stream pointer; the reader goes on with the new stream and
        // leaves it in s.
        const bool ok = h.ReadCentralFromStream(s, [&](TStream*& S) {
            ++calls;
            S = &second;
        });
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(ok);
        EXPECT_EQ(s, c.calls == 1 ? static_cast<TStream*>(&second) : &first);
        EXPECT_EQ(h.filename(), u"split.txt");
        EXPECT_EQ(h.directory(), u"dir/");
        EXPECT_EQ(h.central_offset(), 1);
        // On a set the whole header is read: the stream stands after it,
        // on the end record.
        EXPECT_EQ(s->Position(), s->Size() - EndOfCentralSize);
    }
}

TEST(EntryHeader, BytesThatAreNoSignatureDoNotAskForANewDisk)
{
    // The bytes look like a signature but are not a central header's, so the read must fail
    // without a disk change and with the position back at 0.
    TMemoryStream ms;
    LoadStream(ms, "PK\x03\x04 and more");
    TStream* s = &ms;
    bool asked = false;
    TZipHeaderInfo h;
    EXPECT_FALSE(h.ReadCentralFromStream(s, [&](TStream*&) { asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(ms.Position(), 0);
}

TEST(EntryHeader, WideningSettersEscapeValuesThatDoNotFit)
{
    TZipHeaderInfo h;
    // 0xFFFFFFFE is the largest size the 32-bit field holds without escaping, so no Zip64 record
    // is made.
    h.Setcompressed_size(0xFFFFFFFE);
    EXPECT_EQ(h.Zip64_Extended(), nullptr);
    EXPECT_EQ(h.compressed_size(), 0xFFFFFFFE);

    // A value above the limit, or exactly the escape 0xFFFFFFFF, is escaped and kept whole in a
    // Zip64 record; a disk number of 0xFFFF is handled the same way and lands in DiskStart.
    h.Setcompressed_size(0x100000000);
    h.Setuncompressed_size(0xFFFFFFFF);
    h.Setrelative_offset(0x700000000);
    h.Setdisk_number_start(0xFFFF);
    ASSERT_NE(h.Zip64_Extended(), nullptr);
    EXPECT_EQ(h.compressed_size(), 0x100000000);
    EXPECT_EQ(h.uncompressed_size(), 0xFFFFFFFF);
    EXPECT_EQ(h.relative_offset(), 0x700000000);
    EXPECT_EQ(h.disk_number_start(), 0xFFFFu);
    EXPECT_EQ(h.Zip64_Extended()->DiskStart, 0xFFFFu);

    // Counting a Zip64 size down below the escape leaves the record behind.
    h.Setcompressed_size(5);
    EXPECT_EQ(h.compressed_size(), 5);
}

TEST(EntryHeader, ClearGivesDefaults)
{
    TZipHeaderInfo h;
    // Clear starts from Zip64 data, a name and a non-default OEM setting, so every one of them
    // must return to the defaults checked below.
    h.Setcompressed_size(0x100000000);
    h.Setfilename(u"x");
    h.SetOEMConvert(oemFlexible);
    h.Clear();
    EXPECT_EQ(h.version_made_by(), 45);
    EXPECT_EQ(h.version_needed_to_extract(), 20);
    EXPECT_EQ(h.compression_method(), 8);
    EXPECT_EQ(h.crc32(), 0xFFFFFFFFu);
    EXPECT_EQ(h.internal_file_attributes(), 1);
    EXPECT_EQ(h.external_file_attributes(), 0x20u);
    EXPECT_EQ(h.compressed_size(), 0);
    EXPECT_EQ(h.Zip64_Extended(), nullptr);
    EXPECT_TRUE(h.filename().empty());
    EXPECT_EQ(h.OEMConvert(), oemNever);
}

TEST(EntryHeader, DirectorySetterAppendsDelimiter)
{
    TZipHeaderInfo h;
    // A slash is added only when it is missing and the directory is not empty.
    h.Setdirectory(u"a/b");
    EXPECT_EQ(h.directory(), u"a/b/");
    h.Setdirectory(u"a/b/");
    EXPECT_EQ(h.directory(), u"a/b/");
    h.Setdirectory(u"");
    EXPECT_EQ(h.directory(), u"");
}

TEST(EntryHeader, CommentAndDateSetters)
{
    TZipHeaderInfo h;
    h.SetNewFileComment("hello");
    EXPECT_EQ(h.filecomment(), "hello");
    EXPECT_EQ(h.file_comment_length(), 5);
    EXPECT_TRUE(h.HasComment());

    TDateTime when = 0;
    // DefaultDosStamp turned into a TDateTime and set back through SetDateTime must give the same
    // stamp.
    ASSERT_TRUE(DosDateTimeToDateTime(DefaultDosStamp, when));
    h.SetDateTime(when);
    EXPECT_EQ(h.last_mod_file_date_time(), DefaultDosStamp);
}

TEST(EntryHeader, RereadingForgetsEarlierExtraRecords)
{
    TZipEntryRecipe aes = StoredEntry("a", "data");
    aes.Method = AesMethod;
    aes.Extra = AesExtra(3, 8);
    TZipEntryRecipe plain = StoredEntry("b", "data");
    plain.Method = AesMethod;  // method 99 without its block

    // h is reused, so the second read must drop the first entry's AES record and report
    // esPKStandard and method 0.
    TZipHeaderInfo h;
    TOneEntryArchive first(aes);
    ASSERT_TRUE(first.ReadCentral(h));
    ASSERT_EQ(h.EncryptionStrength(), esAES256);
    TOneEntryArchive second(plain);
    ASSERT_TRUE(second.ReadCentral(h));
    EXPECT_EQ(h.EncryptionStrength(), esPKStandard);
    EXPECT_EQ(h.compression_method(), 0);
}

// ---- The directory's entry, folded from its header ----

TEST(ZipEntry, FoldsZip64AesAndTheCommentsPlace)
{
    // The compressed size is escaped and widened by the Zip64 block, and the method comes from the
    // AES block; Add must keep the widened and resolved values.
    TZipEntryRecipe e = StoredEntry("d/f.txt", "data");
    e.Method = AesMethod;
    e.Flags = FlagEncrypted;
    e.CompressedSize = Escape32;
    e.Extra = Zip64Extra({0x123456789}) + AesExtra(3, 8);
    e.Comment = "note";
    TOneEntryArchive a(e);
    TZipHeaderInfo h;
    ASSERT_TRUE(a.ReadCentral(h));
    TZipEntries entries;
    // Add folds the header into an entry held by entries and returns a reference to it.
    const TZipEntry& entry = entries.Add(h);

    EXPECT_EQ(entry.compressed_size(), 0x123456789);
    EXPECT_EQ(entry.uncompressed_size(), 4);
    EXPECT_EQ(entry.compression_method(), 8);
    EXPECT_EQ(entry.EncryptionStrength(), esAES256);
    EXPECT_TRUE(entry.Encrypted());
    EXPECT_FALSE(entry.HasUnknownAesStrength());
    EXPECT_EQ(entry.crc32(), h.crc32());
    // filename_length covers the whole stored path "d/f.txt": 7 bytes.
    EXPECT_EQ(entry.filename_length(), 7);
    // One Zip64 entry is enough for the collection to report Zip64.
    EXPECT_TRUE(entries.isZip64());
    EXPECT_TRUE(entry.HasComment());
    EXPECT_EQ(entry.file_comment_length(), 4);
    EXPECT_EQ(entry.central_offset(), a.CentralOffset);
    EXPECT_TRUE(entry.filecomment().empty()) << "read when asked for";
}

TEST(ZipEntry, UnknownAesStrengthStaysMarked)
{
    TZipEntryRecipe e = StoredEntry("f", "data");
    e.Method = AesMethod;
    // Strength byte 7 is outside 1 to 3: the entry reports esPKStandard but keeps the raw byte and
    // marks it as unknown.
    e.Extra = AesExtra(7, 8);
    TOneEntryArchive a(e);
    TZipHeaderInfo h;
    ASSERT_TRUE(a.ReadCentral(h));
    TZipEntries entries;
    const TZipEntry& entry = entries.Add(h);
    EXPECT_TRUE(entry.HasUnknownAesStrength());
    EXPECT_TRUE(entry.Encrypted());
    EXPECT_EQ(entry.EncryptionStrength(), esPKStandard);
    EXPECT_EQ(entry.AesStrengthByte(), 7);
    EXPECT_EQ(entry.compression_method(), h.compression_method());
}

TEST(ZipEntry, PathsComeBackAsStored)
{
    struct PathCase {
        String directory, filename;
    };
    const PathCase cases[] = {
        {u"", u"plain.txt"},
        {u"d\u00e4/sub/", u"\u20ac \U0001F600.txt"},
        {u"folder/", u""},
        {u"", u""},
    };
    TZipEntries entries;
    for (const PathCase& c : cases) {
        TZipHeaderInfo h;
        h.Setdirectory(c.directory);
        h.Setfilename(c.filename);
        // Each header gets a distinct, increasing offset; the loop below expects the entries in
        // the order of cases.
        h.Setrelative_offset(entries.Count());
        entries.Add(h);
    }
    for (int32_t i = 0; i < entries.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].directory(), cases[i].directory);
        EXPECT_EQ(entries[i].filename(), cases[i].filename);
        // FullName joins the two parts, so the empty cases check a join with nothing on one side
        // or both.
        EXPECT_EQ(entries[i].FullName(), cases[i].directory + cases[i].filename);
    }
}

TEST(ZipEntry, CommentAndDamageOnlyWhereGivenAndCopiedApart)
{
    TZipHeaderInfo h;
    h.Setfilename(u"a");
    TZipEntries entries;
    TZipEntry& plain = entries.Add(h);
    EXPECT_FALSE(plain.HasComment());
    EXPECT_TRUE(plain.filecomment().empty());
    EXPECT_EQ(plain.central_offset(), 0);
    EXPECT_TRUE(plain.Damage().empty());

    // marked and copy are copies; changing copy's damage and comment must leave marked as it was,
    // and plain never had either.
    TZipEntry marked = plain;
    marked.SetNewFileComment("c");
    marked.SetDamage(u"gone");
    TZipEntry copy = marked;
    copy.SetDamage(u"other");
    // An empty comment removes the comment, so HasComment turns false.
    copy.SetNewFileComment("");
    EXPECT_EQ(marked.filecomment(), "c");
    EXPECT_TRUE(marked.HasComment());
    EXPECT_EQ(marked.Damage(), u"gone");
    EXPECT_FALSE(copy.HasComment());
    EXPECT_TRUE(plain.Damage().empty());
    EXPECT_EQ(copy.FullName(), u"a");
}

} // namespace
} // namespace tamarack

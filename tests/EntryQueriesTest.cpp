// Entry queries: the range check, names, dates, comments read on demand,
// decryption headers, ZipSize, isZip64, the listing and the selection count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

// Fixture in which each test writes a TZipWriter archive into its own temporary directory and
// reads that archive's directory through one TOttar. Bytes keeps the exact archive written, so
// sizes can be checked against it.
class EntryQueries : public ::testing::Test {
protected:
    // The bytes are captured before the file is written, and SetZipName must come before ReadZip.
    // A second call in the same test overwrites queries.zip and reads it again.
    void Read(const TZipWriter& writer)
    {
        Bytes = writer.Bytes();
        const String path = Temp / "queries.zip";
        writer.WriteToFile(std::filesystem::path(Utf16ToUtf8(path)));
        Zip.SetZipName(path);
        Zip.ReadZip();
    }

    TTempDir Temp;
    std::string Bytes;
    TOttar Zip{nullptr};
};

// Entry 0 is stored, holds 1000 bytes, and has a comment and the encrypted flag. Entry 1 claims
// method 6 with 250 bytes of data and an uncompressed size of 1000, so the listing shows 250 of
// 1000 as 25%.
TZipWriter TwoEntries()
{
    TZipWriter zip;
    zip.Entries.push_back(StoredEntry("Dir/Name.TXT", std::string(1000, 'n')));
    zip.Entries[0].Comment = "first comment";
    zip.Entries[0].Flags = FlagEncrypted;
    zip.Entries.push_back(StoredEntry("plain.bin", std::string(250, 'p')));
    zip.Entries[1].Method = 6;
    zip.Entries[1].UncompressedSize = 1000;
    zip.Entries[1].DosStamp = 0x50CF0000 | (13 << 11) | (5 << 5);  // 2020-06-15 13:05
    zip.Comment = "archive comment";
    return zip;
}

TEST_F(EntryQueries, BadIndexRaisesRangeError)
{
    Read(TwoEntries());
    // -1 and 2 lie just outside the two entries. Every accessor tested reports the same message
    // text.
    for (int32_t index : {-1, 2}) {
        SCOPED_TRACE(index);
        const String expected = u"Index " + Utf8ToUtf16(std::to_string(index)) + u" is out of range";
        EXPECT_EQ(MessageOf<EListError>([&] { Zip.EntryFileName(index); }), expected);
        EXPECT_EQ(MessageOf<EListError>([&] { Zip.EntryComment(index); }), expected);
        EXPECT_EQ(MessageOf<EListError>([&] { Zip.SetEntrySelected(index, true); }), expected);
        EXPECT_EQ(MessageOf<EListError>([&] { Zip.EntryDecryptHeader(index); }), expected);
    }
    // A component that has read no archive has no entries, so even index 0 is out of range.
    TOttar empty(nullptr);
    EXPECT_THROW(empty.EntryDateTime(0), EListError);
}

TEST_F(EntryQueries, NamesSizesAndDates)
{
    TZipWriter writer = TwoEntries();
    writer.Entries[1].DosStamp = 0x505F0000;  // 2020-02-31: in range, but no such day
    Read(writer);
    // The name is split at the last slash. The path part keeps its trailing slash, and the full
    // name joins the two parts again.
    EXPECT_EQ(Zip.EntryFileName(0), u"Name.TXT");
    EXPECT_EQ(Zip.EntryPathName(0), u"Dir/");
    EXPECT_EQ(Zip.EntryFullName(0), u"Dir/Name.TXT");
    EXPECT_EQ(Zip.EntryUncompressedSize(1), 1000);
    EXPECT_TRUE(Zip.EntryEncrypted(0));
    EXPECT_FALSE(Zip.EntryEncrypted(1));

    TDateTime stored = 0;
    // Entry 0 keeps the writer's default stamp, so the expected value comes from the same
    // conversion.
    ASSERT_TRUE(DosDateTimeToDateTime(DefaultDosStamp, stored));
    EXPECT_DOUBLE_EQ(Zip.EntryDateTime(0), stored);
    // A stamp that cannot be converted yields the current time, so the check allows one minute of
    // drift.
    const TDateTime oneMinute = 1.0 / (24 * 60);
    EXPECT_NEAR(Zip.EntryDateTime(1), Now(), oneMinute) << "a stamp that does not convert";
}

TEST_F(EntryQueries, CommentsAreReadOnDemandAndTheArchiveClosedAgain)
{
    // Comments are not held after ReadZip. Asking for one opens the archive, and ArchiveStream
    // shows that it is closed again afterwards.
    Read(TwoEntries());
    EXPECT_TRUE(Zip.ZipHasComment());
    EXPECT_EQ(Zip.ZipComment(), "archive comment");
    EXPECT_EQ(Zip.EntryComment(0), "first comment");
    EXPECT_EQ(Zip.EntryComment(1), "");
    EXPECT_EQ(Zip.ArchiveStream(), nullptr);

    // Once a comment has been set on the component, EntryComment returns that comment instead of
    // the one in the file.
    Zip.SetEntryComment(1, "set here");
    EXPECT_EQ(Zip.EntryComment(1), "set here");
}

TEST_F(EntryQueries, CommentsOfAnArchiveFromAnotherTool)
{
    // In this fixture only readme.txt carries an entry comment, and every other entry must read
    // back as empty.
    Zip.SetZipName(Utf8ToUtf16(TAMARACK_FIXTURES "/comments.zip"));
    Zip.ReadZip();
    EXPECT_EQ(Zip.ZipComment(), "Archivkommentar: Tamarack test");
    bool found = false;
    for (int32_t i = 0; i < Zip.Count(); ++i)
        if (Zip.EntryFullName(i) == u"readme.txt") {
            found = true;
            EXPECT_NE(Zip.EntryComment(i), "");
        } else {
            EXPECT_EQ(Zip.EntryComment(i), "");
        }
    EXPECT_TRUE(found);
}

TEST_F(EntryQueries, CommentCutShortByTheEndKeepsWhatIsThere)
{
    TZipWriter writer = TwoEntries();
    // The stated comment length runs past the end of the file, and reading keeps only the bytes
    // that are actually there.
    writer.CommentLength = 0xFFFF;
    Read(writer);
    EXPECT_EQ(Zip.ZipComment(), "archive comment");
}

// Reading on demand opens the archive, and may read its directory again
// first; however that ends, the archive is closed again.
TEST_F(EntryQueries, FailedReadOnDemandClosesTheArchive)
{
    // After each read the file's content is replaced and its modified time is moved 10 seconds
    // ahead, so the archive looks changed since the read. The first replacement is no archive at
    // all, and the second has only one entry, so index 1 no longer exists.
    struct Case { const char* what; std::string replacement; };
    TZipWriter oneEntry;
    oneEntry.Entries.push_back(StoredEntry("only.txt", "one"));
    const Case cases[] = {
        {"directory read again fails", "no archive any more"},
        {"entry gone after the read", oneEntry.Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter writer = TwoEntries();
        writer.Entries[1].Comment = "second comment";
        Read(writer);
        const auto path = std::filesystem::path(Utf16ToUtf8(Zip.ZipName()));
        const auto stamp = std::filesystem::last_write_time(path);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.replacement;
        }
        std::filesystem::last_write_time(path, stamp + std::chrono::seconds(10));
        EXPECT_THROW(Zip.EntryComment(1), Exception);
        EXPECT_EQ(Zip.ArchiveStream(), nullptr);
    }
}

TEST_F(EntryQueries, DecryptHeaderIsTheTwelveBytesAfterTheLocalHeader)
{
    TZipWriter writer = TwoEntries();
    // The local extra field is not in the central directory, so the header's position must come
    // from the local header's own lengths.
    writer.Entries[0].LocalExtra = ExtraBlock(0x1234, "xy");  // to be stepped over
    writer.Entries[0].Data = "0123456789AB" + std::string(100, 'd');
    Read(writer);
    EXPECT_EQ(Zip.EntryDecryptHeader(0), "0123456789AB");
    // Entry 1 is not encrypted and gives twelve zero bytes.
    EXPECT_EQ(Zip.EntryDecryptHeader(1), std::string(12, '\0'));
    uint8_t header[12] = {};
    // The caller supplies the 12-byte buffer that GetDecryptHeaderPtr fills.
    Zip.GetDecryptHeaderPtr(0, header);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 12), "0123456789AB");
    EXPECT_EQ(Zip.ArchiveStream(), nullptr);
}

TEST_F(EntryQueries, ZipSizeAndZip64)
{
    Read(TwoEntries());
    EXPECT_EQ(Zip.ZipSize(), int64_t(Bytes.size()));
    EXPECT_FALSE(Zip.isZip64());

    TZipWriter writer = TwoEntries();
    // Marking one entry as Zip64 is enough for isZip64 to report true.
    writer.Entries[1].Zip64 = true;
    writer.Entries[1].UncompressedSize.reset();
    Read(writer);
    EXPECT_TRUE(Zip.isZip64());
}

TEST_F(EntryQueries, FillListFormatsOneLowerCasedLinePerEntry)
{
    Read(TwoEntries());
    TStringList list;
    // The leftover line shows that FillList clears the list before filling it.
    list.Add(u"left over");
    Zip.FillList(list);
    ASSERT_EQ(list.Count(), 2);
    // Fields are separated by tabs: the lower-cased name, date, 12-hour time, uncompressed size,
    // compressed size, ratio, method name and lower-cased folder. Entry 0 is encrypted and
    // commented and gets the suffix #@; entry 1 has neither and no suffix.
    EXPECT_EQ(list[0], u"name.txt#@\t06/15/20\t12:30pm\t    1000\t    1000\t100%\tstor\tdir/");
    EXPECT_EQ(list[1], u"plain.bin\t06/15/20\t01:05pm\t    1000\t     250\t 25%\timp\t");
}

TEST_F(EntryQueries, SelectionCountFollowsChanges)
{
    Read(TwoEntries());
    Zip.SetEntrySelected(0, true);
    // Selecting an entry that is already selected does not count it twice.
    Zip.SetEntrySelected(0, true);
    EXPECT_EQ(Zip.NumSelected(), 1);
    Zip.SetEntrySelected(1, true);
    Zip.SetEntrySelected(0, false);
    EXPECT_EQ(Zip.NumSelected(), 1);
    // A new archive name drops the entries that were read, so the count falls back to 0.
    Zip.SetZipName(u"another.zip");
    EXPECT_EQ(Zip.NumSelected(), 0) << "the entries are gone";
}

TEST_F(EntryQueries, ComponentsSharingADirectoryKeepTheirOwnSelection)
{
    TZipWriter writer;
    writer.Entries.push_back(StoredEntry("a.txt", "first"));
    writer.Entries.push_back(StoredEntry("b.txt", "second"));
    Read(writer);
    // Both components use one directory, but each one keeps its own selection flags.
    TOttar other(nullptr);
    other.ShareDirectoryOf(Zip);
    ASSERT_EQ(other.Count(), 2);
    Zip.SetEntrySelected(0, true);
    other.SetEntrySelected(1, true);
    EXPECT_TRUE(Zip.EntrySelected(0));
    EXPECT_FALSE(Zip.EntrySelected(1));
    EXPECT_FALSE(other.EntrySelected(0));
    EXPECT_TRUE(other.EntrySelected(1));

    // Each extracts its own selection through its own archive handle, and
    // the entries stay with the one sharing them when the other lets go.
    const std::filesystem::path mine = Utf16ToUtf8(Temp / "mine");
    const std::filesystem::path theirs = Utf16ToUtf8(Temp / "theirs");
    Zip.SetDestDir(Utf8ToUtf16(mine.string()));
    other.SetDestDir(Utf8ToUtf16(theirs.string()));
    EXPECT_EQ(Zip.UnZipSelected(), 1);
    // Clearing Zip leaves the shared entries usable through other.
    Zip.ClearZip();
    EXPECT_EQ(other.EntryFullName(1), u"b.txt");
    EXPECT_EQ(other.UnZipSelected(), 1);
    // Reads a whole file in binary mode; a missing file gives an empty string.
    auto contents = [](const std::filesystem::path& Path) {
        std::ifstream in(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(contents(mine / "a.txt"), "first");
    EXPECT_FALSE(std::filesystem::exists(mine / "b.txt"));
    EXPECT_EQ(contents(theirs / "b.txt"), "second");
    EXPECT_FALSE(std::filesystem::exists(theirs / "a.txt"));
}

} // namespace
} // namespace tamarack

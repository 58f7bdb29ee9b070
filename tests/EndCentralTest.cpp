/*
 * Checks that TEndCentral finds the end-of-central-directory record by searching back from the end
 * of a stream, and that a Zip64 locator and record, when present, widen the fields the plain
 * record escapes. Each archive is built with TZipWriter, whose fields add comments, suffixes,
 * Zip64 trailers and deliberately wrong values. ReadTrailer loads the bytes into a memory stream
 * and reads them. The tests cover how far the search reaches, which of several signatures wins,
 * and the escape rules in both the getters and the setters. They also cover copying and resetting
 * a record together with its comment.
 */
#include "archive/EndCentral.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/Exceptions.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

// Two entries, one stored and one deflated, so the central directory holds 46+5 bytes for "a.txt"
// and 46+9 for "dir/b.txt"; later tests derive offsets from these sizes.
TZipWriter TwoEntries()
{
    TZipWriter zip;
    zip.Entries.push_back(StoredEntry("a.txt", "alpha"));
    zip.Entries.push_back(DeflatedEntry("dir/b.txt", "beta beta beta"));
    return zip;
}

// Builds a fresh memory stream each time and returns ReadFromStream's verdict, so the same ec can
// be read again to check that a second read replaces the first.
bool ReadTrailer(TEndCentral& ec, std::string_view bytes)
{
    TMemoryStream ms;
    LoadStream(ms, bytes);
    return ec.ReadFromStream(ms);
}

// An empty stream counts as an archive with no entries, and ID() still reports the end-record
// signature.
TEST(EndCentral, EmptyStreamIsAnEmptyArchive)
{
    TEndCentral ec;
    EXPECT_TRUE(ReadTrailer(ec, ""));
    EXPECT_EQ(ec.num_entries(), 0);
    EXPECT_EQ(ec.size_central(), 0);
    EXPECT_EQ(ec.offset_central(), 0);
    EXPECT_EQ(ec.ID(), EndCentralSig);
}

TEST(EndCentral, ShortStreams)
{
    TZipWriter bare;  // no entries: exactly the 22-byte end record
    const std::string record = bare.Bytes();
    ASSERT_EQ(record.size(), 22u);

    // Each case is read on its own: 21 bytes are one short of a record, and in the last case the
    // signature starts at offset 18, so only 4 of the 22 record bytes follow it.
    struct Case { const char* what; std::string bytes; bool found; };
    const Case cases[] = {
        {"21 bytes cannot hold a record", record.substr(1), false},
        {"a bare 22-byte record", record, true},
        {"22 bytes without the signature", std::string(22, '\0'), false},
        {"signature at the very end leaves no room", std::string(18, 'x') + "PK\x05\x06", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEndCentral ec;
        EXPECT_EQ(ReadTrailer(ec, c.bytes), c.found);
    }
}

TEST(EndCentral, ReadsCountsOffsetsAndCommentPosition)
{
    TZipWriter zip = TwoEntries();
    zip.Comment = "0123456789";
    const std::string bytes = zip.Bytes();
    TZipWriter noTrailer = TwoEntries();
    noTrailer.WriteTrailer = false;
    TZipWriter noCentral = noTrailer;
    noCentral.WriteCentral = false;
    // noCentral stops after the local entries, so its size is where the directory starts;
    // noTrailer adds the directory, so its size is where the directory ends, and the difference is
    // size_central.
    const auto centralStart = int64_t(noCentral.Bytes().size());
    const auto centralEnd = int64_t(noTrailer.Bytes().size());

    TEndCentral ec;
    ASSERT_TRUE(ReadTrailer(ec, bytes));
    EXPECT_EQ(ec.this_disk(), 0u);
    EXPECT_EQ(ec.start_central_disk(), 0u);
    EXPECT_EQ(ec.num_entries_this_disk(), 2u);
    EXPECT_EQ(ec.num_entries(), 2);
    EXPECT_EQ(ec.offset_central(), centralStart);
    EXPECT_EQ(ec.size_central(), centralEnd - centralStart);
    EXPECT_EQ(ec.zip_comment_length(), 10);
    EXPECT_TRUE(ec.ZipHasComment());
    // The 22-byte fixed record plus the 10-byte comment gives 32.
    EXPECT_EQ(ec.EndCentralSize(), 32);
    EXPECT_EQ(ec.ZipCommentPos(), int64_t(bytes.size()) - 10);
    EXPECT_TRUE(ec.ZipComment().empty()) << "the comment is read on demand";
    EXPECT_EQ(ec.Zip64EOC(), nullptr);
    EXPECT_EQ(ec.num_disks(), 0u);
}

// A 65535-byte comment, the most its 16-bit length holds, puts the signature 22 + 65535 = 65557
// bytes before the end, and the search must still reach it.
TEST(EndCentral, FindsRecordBehindLongestComment)
{
    TZipWriter zip = TwoEntries();
    zip.Comment = std::string(65535, 'c');
    const std::string bytes = zip.Bytes();
    TEndCentral ec;
    ASSERT_TRUE(ReadTrailer(ec, bytes));
    EXPECT_EQ(ec.num_entries(), 2);
    EXPECT_EQ(ec.zip_comment_length(), 65535);
    EXPECT_EQ(ec.ZipCommentPos(), int64_t(bytes.size()) - 65535);
}

TEST(EndCentral, RecordTooFarFromTheEndIsNotFound)
{
    TZipWriter zip = TwoEntries();
    // 65536 bytes follow a record whose comment length is 0, so the signature lies further back
    // than a record plus the longest comment can reach, and ReadFromStream returns false.
    zip.Suffix = std::string(65536, 's');
    TEndCentral ec;
    EXPECT_FALSE(ReadTrailer(ec, zip.Bytes()));
}

TEST(EndCentral, RecordInsideTheCommentLosesToTheOneBeforeItsDirectory)
{
    // A fake record claiming 7 entries, then 2 more bytes: 24 bytes to the end.
    std::string fake = "PK\x05\x06";
    // Fake record: signature, four 16-bit disk and count fields (7 entries), 32-bit size and
    // offset, then a comment length of 2 that the trailing "zz" fills exactly.
    PutLE16(fake, 0);
    PutLE16(fake, 0);
    PutLE16(fake, 7);
    PutLE16(fake, 7);
    PutLE32(fake, 0);
    PutLE32(fake, 0);
    PutLE16(fake, 2);
    fake += "zz";

    TZipWriter zip = TwoEntries();
    zip.Comment = "lead-in " + fake;
    const std::string bytes = zip.Bytes();
    TEndCentral ec;
    // Here the fake lies inside the true record's comment; the true record comes before it and
    // wins, so the count is 2 and the comment starts right after the true record.
    ASSERT_TRUE(ReadTrailer(ec, bytes));
    EXPECT_EQ(ec.num_entries(), 2);
    EXPECT_EQ(ec.ZipCommentPos(), int64_t(bytes.size() - zip.Comment.size()));

    // Without the true record the fake one reaches the end and is taken.
    ASSERT_TRUE(ReadTrailer(ec, bytes.substr(bytes.size() - fake.size())));
    EXPECT_EQ(ec.num_entries(), 7);

    // With fewer than 22 bytes after it, the same signature is passed over.
    zip.Comment = "lead-in " + fake.substr(0, 21);
    // With only 21 bytes of the fake there is no room for a whole record, so the search moves on
    // and finds the true one with 2 entries.
    ASSERT_TRUE(ReadTrailer(ec, zip.Bytes()));
    EXPECT_EQ(ec.num_entries(), 2);
}

TEST(EndCentral, EscapedCountsWithoutZip64AreReportedAsStored)
{
    // With escape values in the plain record and no Zip64 trailer, nothing widens them, so the
    // getters return 0xFFFF and 0xFFFFFFFF as written.
    TZipWriter zip = TwoEntries();
    zip.EntryCount = 0xFFFF;
    zip.EntriesThisDisk = 0xFFFF;
    zip.CentralOffset = 0xFFFFFFFF;
    TEndCentral ec;
    ASSERT_TRUE(ReadTrailer(ec, zip.Bytes()));
    EXPECT_EQ(ec.num_entries(), 65535);
    EXPECT_EQ(ec.num_entries_this_disk(), 65535u);
    EXPECT_EQ(ec.offset_central(), int64_t(0xFFFFFFFF));
}

TEST(EndCentral, Zip64TrailerWidensEscapedFields)
{
    TZipWriter zip = TwoEntries();
    zip.Prefix = "stub";
    zip.Zip64Trailer = true;
    zip.Zip64ThisDisk = 70000;
    zip.Zip64StartCentralDisk = 69999;
    zip.Zip64EntriesThisDisk = 0x100000005ull;  // the getter keeps the low 32 bits
    zip.Zip64EntryCount = 0x123456789ull;
    zip.Zip64CentralSize = 0x200000000ull;
    zip.Zip64CentralOffset = 0x300000000ull;
    const std::string bytes = zip.Bytes();
    // The Zip64 record's place, counted back from the end past the 22-byte end record, the 20-byte
    // locator and the 56-byte Zip64 record; the 4-byte "stub" prefix is included in the stream
    // position that is expected.
    const auto recordPos = int64_t(bytes.size()) - 22 - 20 - 56;

    TEndCentral ec;
    ASSERT_TRUE(ReadTrailer(ec, bytes));
    EXPECT_EQ(ec.this_disk(), 70000u);
    EXPECT_EQ(ec.start_central_disk(), 69999u);
    EXPECT_EQ(ec.num_entries_this_disk(), 5u);
    EXPECT_EQ(ec.num_entries(), 0x123456789ll);
    EXPECT_EQ(ec.size_central(), 0x200000000ll);
    EXPECT_EQ(ec.offset_central(), 0x300000000ll);
    EXPECT_EQ(ec.offset_zip64_end_central(), recordPos);
    EXPECT_EQ(ec.num_disk_start_zip64_end_central(), 0u);
    // num_disks comes from the locator; the next tests set it to 3 through LocatorDiskCount.
    EXPECT_EQ(ec.num_disks(), 1u);
    ASSERT_NE(ec.Zip64EOC(), nullptr);
    EXPECT_EQ(ec.Zip64EOC()->ID, Zip64EndCentralSig);
}

TEST(EndCentral, LocatorIsReadButUnescapedFieldsStand)
{
    TZipWriter zip = TwoEntries();
    zip.Zip64Trailer = true;
    // With EscapeTrailer off the plain record holds the real count and offset, so the Zip64 record
    // is read and exposed, but its 999 and large offset do not replace them.
    zip.EscapeTrailer = false;
    zip.Zip64EntryCount = 999;
    zip.Zip64CentralOffset = 0x300000000ull;
    TEndCentral ec;
    ASSERT_TRUE(ReadTrailer(ec, zip.Bytes()));
    ASSERT_NE(ec.Zip64EOC(), nullptr);
    EXPECT_EQ(ec.Zip64EOC()->num_entries, 999u);
    EXPECT_EQ(ec.num_entries(), 2);
    EXPECT_NE(ec.offset_central(), 0x300000000ll);
    EXPECT_EQ(ec.num_disks(), 1u);
}

TEST(EndCentral, NothingOfAZip64ArchiveSurvivesReadingAPlainOne)
{
    TZipWriter big = TwoEntries();
    big.Zip64Trailer = true;
    big.LocatorDiskCount = 3;
    big.Zip64EntryCount = 0x123456789ull;
    TEndCentral ec;
    ASSERT_TRUE(ReadTrailer(ec, big.Bytes()));
    ASSERT_EQ(ec.num_disks(), 3u);

    TZipWriter plain = TwoEntries();
    plain.EntryCount = 0xFFFF;
    // The same ec then reads a plain archive with an escaped count; every Zip64 pointer, the disk
    // count and the record offset from the first read must be gone, and 65535 is reported as
    // stored.
    ASSERT_TRUE(ReadTrailer(ec, plain.Bytes()));
    EXPECT_EQ(ec.Zip64EOC(), nullptr);
    EXPECT_EQ(ec.Zip64EOCL(), nullptr);
    EXPECT_EQ(ec.num_entries(), 65535);
    EXPECT_EQ(ec.num_disks(), 0u);
    EXPECT_EQ(ec.offset_zip64_end_central(), 0);
}

// The locator's offset may be wrong (a stub in front moved the record, or
// damage): the record is taken where it points or right before the
// locator, and only with its signature. Without one the escaped fields
// answer their escape values.
TEST(EndCentral, Zip64RecordIsTakenOnlyWithItsSignature)
{
    TZipWriter zip = TwoEntries();
    zip.Zip64Trailer = true;
    const uint64_t archiveSize = zip.Bytes().size();
    // Start of the directory: back past the end record (22), locator (20), Zip64 record (56) and
    // both central headers (46+5 and 46+9).
    const int64_t directoryOffset = int64_t(archiveSize) - 22 - 20 - 56 - (46 + 5) - (46 + 9);

    struct Case {
        const char* what;
        std::optional<uint64_t> locatorOffset;
        std::optional<uint32_t> signature;
        bool taken;
    };
    // Bad locator offsets still lead to the record through the place right before the locator. A
    // signature value other than the record's rejects it whatever the offset is, and then the
    // escaped count and offset read 65535 and 0xFFFFFFFF.
    const Case cases[] = {
        {"offset beyond the end", archiveSize + 1000, std::nullopt, true},
        {"offset running past the end", archiveSize - 30, std::nullopt, true},
        {"offset negative as a signed number", 0xFFFFFFFFFFFFFFF0ull, std::nullopt, true},
        {"record without its signature", std::nullopt, 0x06064b51, false},
        {"no signature, offset beyond the end", archiveSize + 1000, 0x06064b51, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // zip is reused across cases, so both optional fields are set every time; nullopt leaves
        // the writer's own offset or signature.
        zip.LocatorOffset = c.locatorOffset;
        zip.Zip64RecordSignature = c.signature;
        TEndCentral ec;
        EXPECT_TRUE(ReadTrailer(ec, zip.Bytes()));
        EXPECT_EQ(ec.Zip64EOC() != nullptr, c.taken);
        EXPECT_EQ(ec.Zip64EOCL() != nullptr, c.taken);
        EXPECT_EQ(ec.num_entries(), c.taken ? 2 : 65535);
        EXPECT_EQ(ec.offset_central(), c.taken ? directoryOffset : int64_t(0xFFFFFFFF));
    }
}

TEST(EndCentral, SettersEscapeValuesThatDoNotFit)
{
    TEndCentral ec;
    // 0xFFFE is below the 16-bit escape, so it goes straight into the record and no Zip64 record
    // is made.
    ec.Setnum_entries(0xFFFE);
    EXPECT_EQ(ec.Record().num_entries, 0xFFFE);
    EXPECT_EQ(ec.Zip64EOC(), nullptr);

    // From here each value reaches or passes its field's limit; 0xFFFF and 0xFFFFFFFF are escapes
    // themselves. The record holds the escape, and the getters return the full values, kept in the
    // Zip64 record that the checks below dereference.
    ec.Setnum_entries(0xFFFF);
    ec.Setthis_disk(70000);
    ec.Setstart_central_disk(0x10000);
    ec.Setnum_entries_this_disk(0x20000);
    ec.Setsize_central(0xFFFFFFFF);
    ec.Setoffset_central(0x500000000ll);
    const end_of_central& r = ec.Record();
    EXPECT_EQ(r.num_entries, 0xFFFF);
    EXPECT_EQ(r.this_disk, 0xFFFF);
    EXPECT_EQ(r.start_central_disk, 0xFFFF);
    EXPECT_EQ(r.num_entries_this_disk, 0xFFFF);
    EXPECT_EQ(r.size_central, 0xFFFFFFFFu);
    EXPECT_EQ(r.offset_central, 0xFFFFFFFFu);
    EXPECT_EQ(ec.num_entries(), 0xFFFF);
    EXPECT_EQ(ec.this_disk(), 70000u);
    EXPECT_EQ(ec.start_central_disk(), 0x10000u);
    EXPECT_EQ(ec.num_entries_this_disk(), 0x20000u);
    EXPECT_EQ(ec.size_central(), 0xFFFFFFFFll);
    EXPECT_EQ(ec.offset_central(), 0x500000000ll);

    // Small counts and sizes go into the field and an existing Zip64 record.
    ec.Setnum_entries(3);
    ec.Setsize_central(40);
    EXPECT_EQ(ec.Record().num_entries, 3);
    EXPECT_EQ(ec.Zip64EOC()->num_entries, 3u);
    EXPECT_EQ(ec.Zip64EOC()->size_central, 40u);

    // num_disks and offset_zip64_end_central are plain stores that read back unchanged.
    ec.Setnum_disks(4);
    ec.Setoffset_zip64_end_central(1234);
    EXPECT_EQ(ec.num_disks(), 4u);
    EXPECT_EQ(ec.offset_zip64_end_central(), 1234);
}

TEST(EndCentral, AssignCopiesRecordCommentAndPosition)
{
    TEndCentral source;
    ASSERT_TRUE(ReadTrailer(source, TwoEntries().Bytes()));
    // The new comment and position override what was read, so Assign's copy can be told apart from
    // the source's trailer.
    source.SetNewZipComment("fresh");
    source.SetZipCommentPos(77);

    TEndCentral copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.num_entries(), 2);
    EXPECT_EQ(copy.ZipComment(), "fresh");
    EXPECT_EQ(copy.zip_comment_length(), 5);
    EXPECT_EQ(copy.ZipCommentPos(), 77);

    // A source whose comment is unread keeps its announced length and
    // leaves no stale comment behind.
    TEndCentral unread;
    TZipWriter withComment = TwoEntries();
    withComment.Comment = "later";
    ASSERT_TRUE(ReadTrailer(unread, withComment.Bytes()));
    copy.Assign(&unread);
    EXPECT_TRUE(copy.ZipComment().empty());
    EXPECT_EQ(copy.zip_comment_length(), 5);

    // A null source throws EConvertError.
    EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

TEST(EndCentral, SetFromEndCentralForgetsTheComment)
{
    TEndCentral ec;
    ec.SetNewZipComment("old");
    ec.SetZipCommentPos(10);
    end_of_central rec;
    rec.num_entries = 4;
    // rec sets only num_entries = 4; taking it drops the earlier comment and resets its position
    // to 0.
    ec.SetFromEndCentral(rec);
    EXPECT_EQ(ec.num_entries(), 4);
    EXPECT_TRUE(ec.ZipComment().empty());
    EXPECT_EQ(ec.ZipCommentPos(), 0);
}

} // namespace
} // namespace tamarack

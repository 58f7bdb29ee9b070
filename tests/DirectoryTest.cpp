// Opening archives and reading their directory: names, trailers that are
// missing or lie, the rebuild from local headers, the side file, sorting,
// and the cancel and pause requests during a read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "platform/Stream.h"
#include "tests/ScriptedUserInterface.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

void WriteBytes(const String& path, const std::string& bytes)
{
    std::ofstream out(Utf16ToUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

TZipWriter ThreeEntries()
{
    TZipWriter zip;
    zip.Entries.push_back(StoredEntry("b.txt", "bravo"));
    zip.Entries.push_back(DirectoryEntry("sub/"));
    zip.Entries.push_back(DeflatedEntry("sub/a.txt", std::string(300, 'a')));
    zip.Entries[2].Comment = "central comment";
    return zip;
}

std::vector<std::string> FullNames(const TOttar& zip)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < zip.Count(); ++i)
        names.push_back(Utf16ToUtf8(zip.EntryFullName(i)));
    return names;
}

class Directory : public ::testing::Test {
protected:
    // Writes bytes as Name in the temporary directory and names it.
    void Open(const std::string& bytes, const std::string& name = "test.zip")
    {
        Path = Temp / name;
        WriteBytes(Path, bytes);
        Zip.SetZipName(Path);
    }

    TTempDir Temp;
    String Path;
    TOttar Zip{nullptr};
};

const std::vector<std::string> ThreeNames = {"b.txt", "sub/", "sub/a.txt"};

TEST_F(Directory, ReadsEntriesInArchiveOrderAndRestoresFlags)
{
    Open(ThreeEntries().Bytes());
    bool busyDuringRead = false;
    TOperationMode modeDuringRead = omNone;
    Zip.ReadZip();

    EXPECT_EQ(FullNames(Zip), ThreeNames);
    EXPECT_EQ(Zip.EntryPathName(1), u"sub/");
    EXPECT_EQ(Zip.EntryFileName(1), u"");
    EXPECT_EQ(Zip.NumDisks(), 1);
    EXPECT_FALSE(Zip.ImproperZip());
    EXPECT_FALSE(Zip.Busy());
    EXPECT_EQ(Zip.OperationMode(), omZip);
    EXPECT_EQ(Zip.ArchiveStream(), nullptr) << "the archive stays closed between operations";

    // Seen from inside a read that fails.
    Open("not an archive at all", "other.zip");
    Zip.OnInCompleteZip = [&](TObject*, TIncompleteZipMode& mode) {
        busyDuringRead = Zip.Busy();
        modeDuringRead = Zip.OperationMode();
        mode = izAssumeNotAZip;
    };
    EXPECT_THROW(Zip.ReadZip(), ENotAZipFile);
    EXPECT_TRUE(busyDuringRead);
    EXPECT_EQ(modeDuringRead, omUnZip);
    EXPECT_FALSE(Zip.Busy());
    EXPECT_EQ(Zip.OperationMode(), omZip);
}

// File names differ by case: the same name keeps the entries, the same
// name in other case is another archive.
TEST_F(Directory, OnlyTheExactSameNameKeepsTheEntries)
{
    Open(ThreeEntries().Bytes(), "Case.zip");
    Zip.ReadZip();
    Zip.SetZipName(Temp / "Case.zip");
    EXPECT_EQ(Zip.Count(), 3);

    Zip.SetZipName(Temp / "CASE.ZIP");
    EXPECT_EQ(Zip.Count(), 0);
    EXPECT_EQ(Zip.ZipName(), Temp / "CASE.ZIP");
}

class TNameProbe : public TOttar {
public:
    TNameProbe() : TOttar(nullptr) {}
    using TOttar::FZipNameNoExtension;
};

TEST(DirectoryNames, StemDropsEverythingFromTheFirstDotOfTheFileName)
{
    struct Case { const char16_t* name; const char16_t* stem; };
    const Case cases[] = {
        {u"archive.zip", u"archive"},
        {u"set.tar.zip", u"set"},
        {u"dir.v2/part.zip", u"dir.v2/part"},
        {u"dir.v2/noext", u"dir.v2/noext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.name));
        TNameProbe zip;
        zip.SetZipName(c.name);
        EXPECT_EQ(zip.FZipNameNoExtension, c.stem);
    }
}

TEST_F(Directory, QuestionMarkNameAsksForAFile)
{
    TScriptedUserInterface ui;
    Open(ThreeEntries().Bytes());

    // Cancelled (the headless answer too): nothing changes.
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { Zip.SetZipName(u"/no/such/folder/?"); }),
              u"User canceled setting zip file name.");
    EXPECT_EQ(Zip.ZipName(), Path);
    ASSERT_EQ(ui.Calls.size(), 1u);
    EXPECT_EQ(ui.Calls[0], "open Open a Zip File | Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|"
                           "Jar Files (*.JAR)|*.jar|All Files (*.*)|*.* | /");

    ui.FileChosen = Temp / "chosen.zip";
    Zip.SetZipName(u"?");
    EXPECT_EQ(Zip.ZipName(), ui.FileChosen);
    const std::string folder = Temp.Path().string();
    Zip.SetZipName(Temp / "?");
    EXPECT_EQ(ui.Calls.back().substr(ui.Calls.back().size() - folder.size()), folder);
}

TEST_F(Directory, NonArchiveByIncompleteMode)
{
    struct Case {
        const char* what;
        TIncompleteZipMode mode;
        std::string bytes;
        int32_t count;        // -1: an exception is expected
        String message;
    };
    TZipWriter trailerless = ThreeEntries();
    trailerless.WriteTrailer = false;
    const Case cases[] = {
        {"default mode: no entries, no error", izAssumeMulti, "plain text, no archive", 0, u""},
        {"not a zip", izAssumeNotAZip, "plain text, no archive", -1,
         u"Not a valid zip file! (no end of central directory record)"},
        {"bad without any local header", izAssumeBad, "plain text, no archive", -1,
         u"Not a valid zip file! (no end of central directory record and no local header)"},
        {"bad with local headers: rebuilt", izAssumeBad, trailerless.Bytes(), 3, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.bytes);
        Zip.SetIncompleteZipMode(c.mode);
        if (c.count < 0) {
            EXPECT_EQ(MessageOf<ESkerryException>([&] { Zip.ReadZip(); }), c.message);
            EXPECT_EQ(Zip.ZipName(), u"") << "a failed read forgets the archive";
        } else {
            Zip.ReadZip();
            EXPECT_EQ(Zip.Count(), c.count);
            EXPECT_EQ(Zip.ImproperZip(), c.mode == izAssumeBad);
        }
        EXPECT_EQ(Zip.ArchiveStream(), nullptr);
    }
}

TEST_F(Directory, MissingTrailerRaisesTheClassOfItsMode)
{
    Open("no archive");
    Zip.SetIncompleteZipMode(izAssumeNotAZip);
    EXPECT_THROW(Zip.ReadZip(), ENotAZipFile);
    Open("no archive");
    Zip.SetIncompleteZipMode(izAssumeBad);
    EXPECT_THROW(Zip.ReadZip(), EBadZipFile);
}

TEST_F(Directory, RebuiltDirectoryTakesNamesAndCommentsFromCentralHeaders)
{
    TZipWriter zip = ThreeEntries();
    zip.WriteTrailer = false;
    Open(zip.Bytes());
    Zip.SetIncompleteZipMode(izAssumeBad);
    Zip.ReadZip();
    EXPECT_TRUE(Zip.ImproperZip());
    EXPECT_EQ(FullNames(Zip), ThreeNames);
    EXPECT_EQ(Zip.EntryComment(2), "central comment");
}

TEST_F(Directory, ChangedArchiveIsReadAgainHeldOneIsNot)
{
    TZipWriter trailerless = ThreeEntries();
    trailerless.WriteTrailer = false;
    Open(trailerless.Bytes());
    Zip.SetIncompleteZipMode(izAssumeBad);
    Zip.ReadZip();
    ASSERT_TRUE(Zip.ImproperZip());

    // Same date: the entries held are used as they are.
    const auto path = std::filesystem::path(Utf16ToUtf8(Path));
    const auto stamp = std::filesystem::last_write_time(path);
    TZipWriter fewer;
    fewer.Entries.push_back(StoredEntry("only.txt", "one"));
    fewer.WriteToFile(path);
    std::filesystem::last_write_time(path, stamp);
    Zip.ReadZip();
    EXPECT_EQ(FullNames(Zip), ThreeNames);

    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(10));
    Zip.ReadZip();
    EXPECT_EQ(FullNames(Zip), std::vector<std::string>{"only.txt"});
    EXPECT_FALSE(Zip.ImproperZip());
}

// The handler may complete the archive (the missing part copied in) and
// have it read again; a handler that changes nothing is not asked for ever.
TEST_F(Directory, IncompleteZipHandlerGetsAnotherTryOnlyWhenTheArchiveChanged)
{
    TZipWriter trailerless = ThreeEntries();
    trailerless.WriteTrailer = false;
    struct Case { const char* what; bool completes; int expectedCalls; int32_t expectedCount; };
    const Case cases[] = {
        {"handler completes the archive", true, 1, 3},
        {"handler changes nothing", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(trailerless.Bytes());
        int calls = 0;
        Zip.OnInCompleteZip = [&](TObject* sender, TIncompleteZipMode& mode) {
            EXPECT_EQ(sender, &Zip);
            EXPECT_EQ(mode, izAssumeMulti);
            ++calls;
            if (c.completes)
                WriteBytes(Path, ThreeEntries().Bytes());
        };
        Zip.ReadZip();
        EXPECT_EQ(calls, c.expectedCalls);
        EXPECT_EQ(Zip.Count(), c.expectedCount);
        EXPECT_FALSE(Zip.ImproperZip());
    }
}

TEST_F(Directory, TrailerWithCentralDiskAfterItsOwnCountsAsMissing)
{
    TZipWriter zip = ThreeEntries();
    zip.StartCentralDisk = 1;
    Open(zip.Bytes());
    int asked = 0;
    Zip.OnInCompleteZip = [&](TObject*, TIncompleteZipMode& mode) {
        ++asked;
        mode = izAssumeBad;
    };
    Zip.ReadZip();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Zip.ImproperZip());
    EXPECT_EQ(Zip.Count(), 3);
}

TEST_F(Directory, SideFileSuppliesTheDirectory)
{
    TZipWriter zip = ThreeEntries();
    zip.Comment = "archive comment";
    const std::string full = zip.Bytes();
    const size_t trailerAt = full.size() - 22 - zip.Comment.size();
    const uint32_t centralAt = uint32_t(uint8_t(full[trailerAt + 16])) |
                               uint32_t(uint8_t(full[trailerAt + 17])) << 8;
    WriteBytes(Temp / "test.zfc", full.substr(centralAt));
    Open(full.substr(0, centralAt));
    Zip.ReadZip();
    EXPECT_EQ(FullNames(Zip), ThreeNames);
    EXPECT_FALSE(Zip.ImproperZip());
    EXPECT_EQ(Zip.EntryComment(2), "central comment");
    EXPECT_EQ(Zip.ZipComment(), "archive comment") << "the comments are the side file's";
}

TEST_F(Directory, EmptyArchiveHasNoEntries)
{
    TZipWriter zip;
    Open(zip.Bytes());
    Zip.ReadZip();
    EXPECT_EQ(Zip.Count(), 0);
    EXPECT_EQ(Zip.NumDisks(), 1);
    EXPECT_FALSE(Zip.ImproperZip());
}

// Bytes in front of the archive (a stub, padding) that its offsets leave
// out: the end record tells how far everything moved, Zip64 trailer too.
TEST_F(Directory, OffsetsThatLeaveOutAStubAreReadThroughTheShift)
{
    for (const bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "Zip64" : "plain");
        TZipWriter zip = ThreeEntries();
        zip.Prefix = std::string(20000, 'x');
        zip.AdjustOffsetsForPrefix = false;
        zip.Zip64Trailer = zip64;
        Open(zip.Bytes(), zip64 ? "setup64.exe" : "setup.exe");
        Zip.ReadZip();
        EXPECT_FALSE(Zip.ImproperZip());
        EXPECT_EQ(FullNames(Zip), ThreeNames);
        EXPECT_EQ(Zip.PrecedingBytes(), 20000);
        EXPECT_EQ(Zip.EntryComment(2), "central comment");
        uint8_t* data = nullptr;
        ASSERT_EQ(Zip.UnZipToBuffer(data, u"b.txt"), 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "bravo");
        std::free(data);
    }
}

// A stub with a local header of its own and a damaged directory: the
// rebuild of a self-extractor starts behind where any stub ends.
TEST_F(Directory, DamagedSelfExtractorIsScannedFromBehindItsStub)
{
    TZipWriter stubHeader;
    stubHeader.Entries.push_back(StoredEntry("stub.txt", "in the stub"));
    stubHeader.WriteCentral = stubHeader.WriteTrailer = false;
    TZipWriter zip = ThreeEntries();
    zip.Prefix = std::string(100, 'x') + stubHeader.Bytes();
    zip.Prefix.resize(20000, 'x');
    zip.WriteTrailer = false;

    struct Case { const char* name; std::vector<std::string> names; };
    const Case cases[] = {{"setup.exe", ThreeNames}, {"setup.zip", {"stub.txt"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(zip.Bytes(), c.name);
        Zip.SetIncompleteZipMode(izAssumeBad);
        Zip.ReadZip();
        EXPECT_TRUE(Zip.ImproperZip());
        EXPECT_EQ(Zip.PrecedingBytes(), 0);
        EXPECT_EQ(FullNames(Zip), c.names);
    }
}

TEST_F(Directory, LastPartOfASetIsReadAsSplitFiles)
{
    TZipWriter zip = ThreeEntries();
    zip.ThisDisk = 2;
    zip.StartCentralDisk = 2;
    Open(zip.Bytes());
    Zip.ReadZip();
    EXPECT_EQ(Zip.MultiMode(), mmBlocks);
    EXPECT_EQ(Zip.NumDisks(), 3);
    EXPECT_EQ(FullNames(Zip), ThreeNames);

    // A directory on an earlier part needs that part, which is missing.
    zip.StartCentralDisk = 1;
    Open(zip.Bytes());
    const String message = MessageOf<EFOpenError>([&] { Zip.ReadZip(); });
    EXPECT_NE(message.find(u"test.z02"), String::npos) << Utf16ToUtf8(message);
    EXPECT_EQ(Zip.MultiMode(), mmNone);
}

// On a single archive an unreadable central header leads to a rebuild; in a
// set the local headers of the other parts are out of reach, so it does not.
TEST_F(Directory, UnreadableCentralHeaderRebuildsOnlyOutsideASet)
{
    struct Case { const char* what; std::optional<uint16_t> thisDisk; String message; };
    const Case cases[] = {
        {"single archive", std::nullopt, u""},
        {"last part of a set", 2, u"Not a valid zip file! (central header 2 of 3 cannot be read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter zip = ThreeEntries();
        zip.Entries[1].CentralSignature = 0x02014B51;
        zip.ThisDisk = zip.StartCentralDisk = c.thisDisk;
        Open(zip.Bytes());
        EXPECT_EQ(MessageOf<EBadZipFile>([&] { Zip.ReadZip(); }), c.message);
        EXPECT_EQ(Zip.ImproperZip(), c.message.empty());
        EXPECT_EQ(Zip.Count(), c.message.empty() ? 3 : 0);
    }
}

// Each lie of a directory ends in a rebuilt directory holding what the
// file really has, never in a crash, a hang or memory sized by the lie.
TEST_F(Directory, LyingDirectoriesAreRebuilt)
{
    struct Case {
        const char* what;
        std::function<void(TZipWriter&)> lie;
        std::vector<std::string> names;
        bool improper;
    };
    const Case cases[] = {
        {"entry count far beyond the file",
         [](TZipWriter& z) { z.EntryCount = 0xFFFE; }, ThreeNames, false},
        {"central directory size far beyond the file",
         [](TZipWriter& z) { z.CentralSize = 0xFFFFFF00; }, ThreeNames, false},
        {"central offset past the end",
         [](TZipWriter& z) { z.CentralOffset = 0xFFFFFF00; }, ThreeNames, true},
        // The lying header still names the entry at the offset it gives.
        {"two entries at one offset",
         [](TZipWriter& z) { z.Entries[1].RelativeOffset = 0; }, {"sub/", "sub/", "sub/a.txt"},
         true},
        {"name running past the end",
         [](TZipWriter& z) { z.Entries[2].NameLength = 0xFFFF; }, {"b.txt", "sub/"}, true},
        {"extra field running past the end",
         [](TZipWriter& z) { z.Entries[2].CentralExtraLength = 0xFFFF; }, ThreeNames, false},
        {"announced extra field that is not there",
         [](TZipWriter& z) { z.Entries[0].CentralExtraLength = 4; }, ThreeNames, false},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter zip = ThreeEntries();
        c.lie(zip);
        Open(zip.Bytes(), "lie" + std::to_string(++caseNumber) + ".zip");
        Zip.ReadZip();
        EXPECT_EQ(FullNames(Zip), c.names);
        EXPECT_EQ(Zip.ImproperZip(), c.improper);
    }
}

// A Zip64 end record no archive could have hides the real entries behind
// it: the directory counts as damaged, and only a rebuild asked for reads on.
TEST_F(Directory, ImpossibleZip64EndRecordIsADamagedDirectory)
{
    struct Case { const char* what; std::function<void(TZipWriter&)> lie; };
    const Case cases[] = {
        {"every field all ones",
         [](TZipWriter& z) {
             z.Zip64ThisDisk = z.Zip64StartCentralDisk = 0xFFFFFFFF;
             z.Zip64EntriesThisDisk = z.Zip64EntryCount = z.Zip64CentralSize = z.Zip64CentralOffset =
                 ~uint64_t(0);
         }},
        {"more entries than the directory can hold", [](TZipWriter& z) { z.Zip64EntryCount = uint64_t(1) << 62; }},
        {"directory offset past the end", [](TZipWriter& z) { z.Zip64CentralOffset = uint64_t(1) << 63; }},
        {"directory size past the end", [](TZipWriter& z) { z.Zip64CentralSize = uint64_t(1) << 40; }},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter zip = ThreeEntries();
        zip.Zip64Trailer = true;
        c.lie(zip);
        Open(zip.Bytes(), "zip64-" + std::to_string(++caseNumber) + ".zip");
        EXPECT_EQ(MessageOf<EBadZipFile>([&] { Zip.ReadZip(); }),
                  u"Not a valid zip file! (the Zip64 end record names a directory that cannot be)");
        EXPECT_EQ(Zip.Count(), 0);

        Open(zip.Bytes(), "zip64-" + std::to_string(caseNumber) + ".zip");
        Zip.SetIncompleteZipMode(izAssumeBad);
        Zip.ReadZip();
        EXPECT_EQ(FullNames(Zip), ThreeNames);
        EXPECT_TRUE(Zip.ImproperZip());
        Zip.SetIncompleteZipMode(izAssumeMulti);
    }
}

// An end record inside the archive comment must not stand in for the real
// one, whose comment length reaches exactly the end of the file.
TEST_F(Directory, EndRecordInsideTheCommentIsNotTaken)
{
    struct Case { const char* what; std::string suffix; };
    const Case cases[] = {
        {"comment holding a false end record", ""},
        // No record reaches the end exactly: the nearest one is taken.
        {"padding after the comment", "PADDING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter zip = ThreeEntries();
        zip.Comment = std::string("PK\x05\x06", 4) + std::string(18, '\0');
        zip.Suffix = c.suffix;
        Open(zip.Bytes());
        Zip.ReadZip();
        if (c.suffix.empty())
            EXPECT_EQ(FullNames(Zip), ThreeNames);
        else
            EXPECT_EQ(Zip.Count(), 0);
    }
}

// Entries whose data overlap are the stuff of zip bombs: one stretch of
// data extracted over and over. The archive is refused when it is read; an
// entry whose data would end past the end of the file shares nothing and
// fails alone. Entry b.txt holds 5 bytes: its data ends exactly where the
// local header of sub/ begins, and that of a stored sub/a.txt where the
// directory begins.
TEST_F(Directory, OverlapIsRefusedFromTheFirstSharedByte)
{
    const String bomb = u"Entries share their data with each other or with the directory: possible zip bomb";
    struct Case { const char* what; std::function<void(TZipWriter&)> lie; String refusal; };
    const Case cases[] = {
        {"data ending at the next local header", [](TZipWriter&) {}, u""},
        {"data one byte into the next local header", [](TZipWriter& z) { z.Entries[0].CompressedSize = 6; },
         bomb + u" (b.txt: its data reaches into sub/)"},
        {"data reaching far into the next entry", [](TZipWriter& z) { z.Entries[0].CompressedSize = 80; },
         bomb + u" (b.txt: its data reaches into sub/)"},
        {"last data ending at the directory",
         [](TZipWriter& z) { z.Entries[2] = StoredEntry("sub/a.txt", "alpha"); }, u""},
        {"last data one byte into the directory",
         [](TZipWriter& z) {
             z.Entries[2] = StoredEntry("sub/a.txt", "alpha");
             z.Entries[2].CompressedSize = 6;
         },
         bomb + u" (sub/a.txt: its data reaches into the directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter zip = ThreeEntries();
        zip.Entries[2].Comment.clear();
        c.lie(zip);
        Open(zip.Bytes());
        if (c.refusal.empty()) {
            Zip.ReadZip();
            EXPECT_EQ(Zip.Count(), 3);
            EXPECT_TRUE(Zip.DirectoryFindings().empty());
        } else {
            EXPECT_EQ(MessageOf<EOverlappingEntries>([&] { Zip.ReadZip(); }), c.refusal);
            EXPECT_EQ(Zip.Count(), 0);
        }
    }
}

// Entries that cannot be extracted are listed, each with its cause, and
// fail alone; the others extract.
TEST_F(Directory, DamagedEntriesFailAloneWithTheirCause)
{
    struct Case { const char* what; std::function<void(TZipEntryRecipe&)> lie; TDirectoryCause cause; String damage; };
    const Case cases[] = {
        {"offset past the end", [](TZipEntryRecipe& e) { e.RelativeOffset = 0x7FFFFF00; }, dcEntryPastEnd,
         u"its data would lie past the end of the archive"},
        {"size past the end", [](TZipEntryRecipe& e) { e.CompressedSize = 0xFFFFFFF0; }, dcEntryPastEnd,
         u"its data would lie past the end of the archive"},
        {"Zip64 size of all ones",
         [](TZipEntryRecipe& e) {
             e.UncompressedSize = 0xFFFFFFFF;
             e.Extra = Zip64Extra({~uint64_t(0)});
         },
         dcImpossibleZip64Value, u"its Zip64 sizes or offset cannot be"},
        {"AES key strength 0",
         [](TZipEntryRecipe& e) {
             e.Flags |= 1;
             e.Extra = AesExtra(0, e.Method);
             e.Method = 99;
         },
         dcUnknownAesStrength, u"AES key strength 0 does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter zip = ThreeEntries();
        c.lie(zip.Entries[0]);
        Open(zip.Bytes());
        std::vector<std::string> failed;
        Zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t Index) {
            failed.push_back(Utf16ToUtf8(Zip.EntryFullName(Index) + u": " + Zip.LastEntryFailure().Detail));
        };
        Zip.ReadZip();
        ASSERT_EQ(Zip.DirectoryFindings().size(), 1u);
        EXPECT_EQ(Zip.DirectoryFindings()[0].Cause, c.cause);
        EXPECT_EQ(Zip.DirectoryFindings()[0].Text, u"b.txt: " + c.damage);
        EXPECT_GE(Zip.EntryUncompressedSize(0), 0) << "listed without a negative size";
        EXPECT_FALSE(Zip.CheckArchive());
        EXPECT_EQ(failed, std::vector<std::string>{"b.txt: " + Utf16ToUtf8(c.damage)}) << "the others pass";
    }
}

// The end record's count may disagree with the headers the directory's
// size holds (a 16-bit count overflows at 65536 entries): every header is
// read, and the disagreement is a warning.
TEST_F(Directory, CountDisagreeingWithTheDirectoryIsAWarning)
{
    struct Case { uint16_t count; String warning; };
    const Case cases[] = {
        {2, u"the end record counts 2 entries, the directory holds 3"},
        {0, u"the end record counts 0 entries, the directory holds 3"},
        {9, u"the end record counts 9 entries, the directory holds 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TZipWriter zip = ThreeEntries();
        zip.EntryCount = zip.EntriesThisDisk = c.count;
        Open(zip.Bytes());
        Zip.ReadZip();
        EXPECT_EQ(FullNames(Zip), ThreeNames);
        EXPECT_FALSE(Zip.ImproperZip());
        ASSERT_EQ(Zip.DirectoryFindings().size(), 1u);
        EXPECT_EQ(Zip.DirectoryFindings()[0].Cause, dcCountMismatch);
        EXPECT_EQ(Zip.DirectoryFindings()[0].Text, c.warning);
    }
}

// On a single file a disk number means nothing, whatever a writer put there.
TEST_F(Directory, DiskNumbersOfASingleFileLeaveTheOrderAlone)
{
    TZipWriter zip = ThreeEntries();
    zip.Entries[0].DiskNumberStart = 5;
    Open(zip.Bytes());
    Zip.ReadZip();
    EXPECT_EQ(FullNames(Zip), ThreeNames);
    EXPECT_EQ(Zip.Entry(0).disk_number_start(), 0u);
}

// A comment may hold a whole archive, Zip64 trailer and all; the end
// record whose comment holds it is the archive's.
TEST_F(Directory, ArchiveInsideTheCommentIsNotTaken)
{
    TZipWriter inner;
    inner.Entries = {StoredEntry("inner.txt", "from the comment")};
    inner.Zip64Trailer = true;
    TZipWriter zip = ThreeEntries();
    zip.Comment = inner.Bytes();
    Open(zip.Bytes());
    Zip.ReadZip();
    EXPECT_EQ(FullNames(Zip), ThreeNames);
    EXPECT_EQ(Zip.PrecedingBytes(), 0);
}

// Folders marked only by their attributes, DOS or Unix.
TEST_F(Directory, FolderAttributesMakeAFolder)
{
    TZipWriter zip;
    zip.Entries = {DirectoryEntry("dos"), DirectoryEntry("unix"), StoredEntry("data", "not a folder")};
    zip.Entries[1].ExternalAttributes = 040755u << 16;
    zip.Entries[2].ExternalAttributes = 0x10;
    Open(zip.Bytes());
    Zip.ReadZip();
    EXPECT_EQ(FullNames(Zip), (std::vector<std::string>{"dos/", "unix/", "data"}));
    EXPECT_EQ(Zip.EntryFileName(0), u"");
}

// An empty file is no archive; a caller's empty stream is an empty one.
TEST_F(Directory, EmptyFileIsNotAnArchive)
{
    Open("");
    EXPECT_EQ(MessageOf<EEmptyArchiveFile>([&] { Zip.ReadZip(); }),
              u"Not a valid zip file! (empty file, not a ZIP archive)");
    TMemoryStream empty;
    Zip.SetArchiveStream(&empty);
    Zip.ReadZip();
    EXPECT_EQ(Zip.Count(), 0);
    Zip.SetArchiveStream(nullptr);
}

TEST_F(Directory, LyingLocalSizesEndTheScan)
{
    struct Case { const char* what; std::function<void(TZipEntryRecipe&)> lie; };
    const Case cases[] = {
        {"size past the end", [](TZipEntryRecipe& e) { e.CompressedSize = 0xFFFFFFF0; }},
        {"negative 64-bit size",
         [](TZipEntryRecipe& e) {
             e.CompressedSize = e.UncompressedSize = 0xFFFFFFFF;
             e.LocalExtra = Zip64Extra({5, uint64_t(1) << 63});
         }},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter zip = ThreeEntries();
        zip.WriteCentral = zip.WriteTrailer = false;
        c.lie(zip.Entries[0]);
        Open(zip.Bytes(), "size" + std::to_string(++caseNumber) + ".zip");
        Zip.SetIncompleteZipMode(izAssumeBad);
        Zip.ReadZip();
        EXPECT_EQ(FullNames(Zip), std::vector<std::string>{"b.txt"});
    }
}

TEST_F(Directory, StreamedEntriesAreRebuiltFromTheirDescriptors)
{
    // Streamed entries carry zeros in their local sizes; only the descriptor
    // behind the data tells where the next entry starts.
    const std::string withSignatureInside = std::string("PK\x03\x04") + std::string(40, 'x');
    for (bool signedDescriptors : {true, false}) {
        SCOPED_TRACE(signedDescriptors ? "signed descriptors" : "descriptors without signature");
        TZipWriter zip;
        zip.Entries.push_back(StoredEntry("a.txt", withSignatureInside));
        zip.Entries.push_back(DeflatedEntry("sub/b.txt", std::string(5000, 'b')));
        zip.Entries.push_back(StoredEntry("empty.txt", ""));
        zip.Entries.push_back(StoredEntry("c.txt", "charlie"));
        for (size_t i = 0; i < 3; ++i) {
            zip.Entries[i].Flags = 0x08;
            zip.Entries[i].DescriptorSignature = signedDescriptors;
        }
        zip.WriteCentral = zip.WriteTrailer = false;
        Open(zip.Bytes(), signedDescriptors ? "signed.zip" : "unsigned.zip");
        Zip.SetIncompleteZipMode(izAssumeBad);
        Zip.ReadZip();
        ASSERT_EQ(FullNames(Zip), (std::vector<std::string>{"a.txt", "sub/b.txt", "empty.txt", "c.txt"}));
        EXPECT_EQ(Zip.EntryUncompressedSize(0), int64_t(withSignatureInside.size()));
        EXPECT_EQ(Zip.EntryUncompressedSize(1), 5000);

        // The descriptors' CRCs pass the check: every entry comes out whole.
        const std::filesystem::path out = Temp.Path() / (signedDescriptors ? "signed" : "unsigned");
        Zip.SetDestDir(Utf8ToUtf16(out.string()));
        Zip.SetRecreateDirs(true);
        Zip.FilesList().Add(u"*");
        EXPECT_EQ(Zip.UnZip(), 4);
        std::ifstream b(out / "sub/b.txt", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), std::string(5000, 'b'));
    }
}

TEST_F(Directory, HollowStreamedEntriesAreSearchedOnce)
{
    // Entries that announce a descriptor but have none: each search for one
    // reads to the end of the file, so only the first may search.
    class TCountingStream : public TMemoryStream {
    public:
        int32_t Read(void* Buffer, int32_t Count) override
        {
            const int32_t got = TMemoryStream::Read(Buffer, Count);
            BytesRead += got;
            return got;
        }
        int64_t BytesRead = 0;
    };
    constexpr int EntryCount = 300;
    std::string bytes;
    for (int i = 0; i < EntryCount; ++i) {
        const std::string name = "f" + std::to_string(i);
        PutLE32(bytes, 0x04034b50);
        PutLE16(bytes, 20);
        PutLE16(bytes, 0x0008);              // sizes follow the data
        PutLE16(bytes, 0);
        PutLE32(bytes, DefaultDosStamp);
        PutLE32(bytes, 0);
        PutLE32(bytes, 0);
        PutLE32(bytes, 0);
        PutLE16(bytes, uint16_t(name.size()));
        PutLE16(bytes, 0);
        bytes += name + std::string(16, 'J');  // where a descriptor would stand
    }
    TCountingStream archive;
    archive.Write(bytes.data(), int32_t(bytes.size()));
    Zip.SetIncompleteZipMode(izAssumeBad);
    Zip.SetArchiveStream(&archive);
    Zip.ReadZip();
    EXPECT_EQ(Zip.Count(), EntryCount);
    // Trailer search, header reads, one search and its descriptor checks: a
    // few passes over the file, where a search per entry would be hundreds.
    EXPECT_LT(archive.BytesRead, 8 * int64_t(bytes.size()));
    Zip.SetArchiveStream(nullptr);
}

TEST_F(Directory, SortOrdersAndArchiveOrderStaysAvailable)
{
    TZipWriter zip = ThreeEntries();
    std::swap(zip.Entries[0], zip.Entries[2]);
    zip.Entries[2].DosStamp = DefaultDosStamp + (1 << 16);  // b.txt: a day later, the newest
    Open(zip.Bytes());
    Zip.SetSortMode(ByName);
    Zip.ReadZip();
    EXPECT_EQ(FullNames(Zip), ThreeNames);

    struct Case { TZipSortMode mode; std::vector<std::string> names; };
    const Case cases[] = {
        {ByFileName, {"sub/", "sub/a.txt", "b.txt"}},
        {ByUnCompressedSize, {"sub/a.txt", "b.txt", "sub/"}},
        {ByDate, {"b.txt", "sub/a.txt", "sub/"}},
        {ByNone, {"sub/a.txt", "sub/", "b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Zip.Sort(c.mode);
        EXPECT_EQ(Zip.SortMode(), c.mode);
        EXPECT_EQ(FullNames(Zip), c.names);
    }
}

TEST_F(Directory, PauseHoldsTheReadUntilRestartAndCancelEndsIt)
{
    TScriptedUserInterface ui;
    Open(ThreeEntries().Bytes());
    int sleeps = 0;
    ui.OnProcessMessages = [&] {
        if (ui.ProcessMessagesCalls == 1) {
            ui.Calls.push_back("pause");
            Zip.PauseTheOperation();
        } else if (sleeps == 3 && ui.ProcessMessagesCalls == 5) {
            ui.Calls.push_back("cancel");
            Zip.CancelTheOperation();
        }
    };
    ui.OnSleep = [&] {
        if (++sleeps == 3) {
            ui.Calls.push_back("restart");
            Zip.RestartTheOperation();
        }
    };
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { Zip.ReadZip(); }), u"User Aborted Operation");
    EXPECT_EQ(ui.Calls, (std::vector<std::string>{"pause", "sleep 1000", "sleep 1000", "sleep 1000",
                                                  "restart", "cancel"}));
    EXPECT_EQ(Zip.Count(), 0);
    EXPECT_FALSE(Zip.Busy());
}

TEST_F(Directory, CancelDuringTheScanEndsTheRead)
{
    TScriptedUserInterface ui;
    TZipWriter zip = ThreeEntries();
    zip.WriteTrailer = false;
    zip.Prefix = std::string(30000, 'x');
    Open(zip.Bytes());
    Zip.SetIncompleteZipMode(izAssumeBad);
    ui.OnProcessMessages = [&] { Zip.CancelTheOperation(); };
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { Zip.ReadZip(); }), u"User Aborted Operation");
    EXPECT_EQ(ui.ProcessMessagesCalls, 1) << "the search looks at the requests every 10240 bytes";
    EXPECT_EQ(Zip.Count(), 0);
    EXPECT_EQ(Zip.ZipName(), u"");
    EXPECT_EQ(Zip.ArchiveStream(), nullptr);

    // The request was used up: the next read runs to its end.
    ui.OnProcessMessages = nullptr;
    Open(zip.Bytes());
    Zip.ReadZip();
    EXPECT_EQ(FullNames(Zip), ThreeNames);
}

TEST_F(Directory, WithoutMessageProcessingNoRequestIsSeen)
{
    TScriptedUserInterface ui;
    Open(ThreeEntries().Bytes());
    Zip.SetDoProcessMessages(false);
    Zip.ReadZip();
    EXPECT_EQ(ui.ProcessMessagesCalls, 0);
    EXPECT_EQ(Zip.Count(), 3);
}

} // namespace
} // namespace tamarack

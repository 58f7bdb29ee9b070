/*
 * Tests extraction through TExtractRig, which builds an archive from entry recipes, opens it in a
 * TOttar, and can record the component's events as text lines. Each test prepares recipes, calls
 * Open, and may then call RecordEvents or replace handlers before ExtractAll, which returns the
 * number of entries extracted. Setting a percent handler to null after RecordEvents drops the file
 * and total lines from the record. The checks cover progress, output paths and containment below
 * the destination, overwrite decisions and prompts, verdicts on size and CRC, cancellation, and
 * skipped or directory entries.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive/Helpers.h"
#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/ScopeExit.h"
#include "platform/UserInterface.h"
#include "tests/ExtractRig.h"
#include "tests/ScriptedUserInterface.h"

namespace tamarack {
namespace {

constexpr uint32_t OneDay = 0x10000;  // the day field of a DOS stamp's date word

// A path that stat cannot read yields 0, because info starts zeroed.
time_t ModifiedTimeOf(const std::filesystem::path& Path)
{
    struct stat info{};
    stat(Path.c_str(), &info);
    return info.st_mtime;
}

TEST(ExtractEntry, StoredEntriesAtWindowEdgesReportTheirPercentages)
{
    TExtractRig rig;
    // exact fills one 32768-byte window, and oneMore spills a single byte into a second window, so
    // more.bin reports progress twice. The info line's 65537 is 0 + 32768 + 32769.
    const std::string exact(32768, 'a');
    const std::string oneMore = std::string(32768, 'b') + "c";
    rig.Archive.Entries = {StoredEntry("empty.bin", ""), StoredEntry("exact.bin", exact),
                           StoredEntry("more.bin", oneMore)};
    rig.Open();
    rig.RecordEvents();

    EXPECT_EQ(ExtractAll(rig), 3);

    // 32768 of 65537 is 49.9992 %, 65536 of 65537 rounds to 100.
    EXPECT_EQ(rig.Events, (Lines{"info 3 65537", "start 0 empty.bin", "end 0 empty.bin",
                                 "start 1 exact.bin", "file 100", "total 50", "end 1 exact.bin",
                                 "start 2 more.bin", "file 100", "total 100", "file 100",
                                 "total 100", "end 2 more.bin", "complete 3"}));
    EXPECT_EQ(rig.Read("empty.bin"), "");
    EXPECT_EQ(rig.Read("exact.bin"), exact);
    EXPECT_EQ(rig.Read("more.bin"), oneMore);
}

// The run's total grows only while someone listens: a listener that comes
// in the middle of a run counts only the bytes after it.
TEST(ExtractEntry, TotalGrowsOnlyWhileTotalPercentIsListenedTo)
{
    TExtractRig rig;
    const std::string data(40000, 'x');
    rig.Archive.Entries = {StoredEntry("a.bin", data), StoredEntry("b.bin", data)};
    rig.Open();
    std::vector<int32_t> percents;
    // The listener is attached when entry 1 starts, so it counts only b.bin's bytes against the
    // run's total of 80000. 32768 of 80000 rounds to 41, and 40000 of 80000 gives 50.
    rig.Zip.OnStartUnZip = [&](TObject*, int32_t Index, String&, bool&) {
        if (Index == 1)
            rig.Zip.OnTotalPercentDone = [&](TObject*, int32_t Percent) { percents.push_back(Percent); };
    };
    EXPECT_EQ(ExtractAll(rig), 2);
    EXPECT_EQ(percents, (std::vector<int32_t>{41, 50}));
}

struct PathCase {
    const char* what;
    std::string stored;
    bool recreateDirs;
    // An empty rootDir leaves RootDir unset.
    String rootDir;
    std::string expected;  // below dest
};

TEST(ExtractEntry, OutputPathsStayBelowTheDestination)
{
    const PathCase cases[] = {
        {"stored folders recreated", "docs/img/name", true, u"", "docs/img/name"},
        {"RootDir cuts the leading folder", "docs/img/name", true, u"docs", "img/name"},
        {"RootDir compares without case", "docs/img/name", true, u"DOCS/", "img/name"},
        {"RootDir that does not match", "other/name", true, u"docs", "other/name"},
        {"absolute folder lands below", "/abs/name", true, u"", "abs/name"},
        {"a colon is an ordinary character", "D:/abs/name", true, u"", "D:/abs/name"},
        {"folders dropped without RecreateDirs", "docs/img/name", false, u"", "name"},
        {"parent components dropped", "../up/name", true, u"", "up/name"},
        {"climbing through a folder", "a/../../name", true, u"", "a/name"},
        {"current-folder components dropped", "ok/./name", true, u"", "ok/name"},
        {"backslashes separate too", "..\\x\\name", true, u"", "x/name"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        rig.Archive.Entries = {StoredEntry(c.stored, "data")};
        rig.Open();
        rig.Zip.SetRecreateDirs(c.recreateDirs);
        if (!c.rootDir.empty())
            rig.Zip.SetRootDir(c.rootDir);
        std::string seen;
        // Skipping every entry means nothing is written and ExtractAll returns 0. Only the offered
        // output name is compared.
        rig.Zip.OnStartUnZip = [&](TObject*, int32_t, String& FName, bool& Skip) {
            seen = rig.Shown(FName);
            Skip = true;
        };
        EXPECT_EQ(ExtractAll(rig), 0);
        EXPECT_EQ(seen, c.expected);
    }
}

// The output paths OnStartUnZip is offered, each entry then skipped.
Lines PathsOffered(TExtractRig& Rig)
{
    Lines seen;
    Rig.Zip.OnStartUnZip = [&](TObject*, int32_t, String& FName, bool& Skip) {
        seen.push_back(Utf16ToUtf8(FName));
        Skip = true;
    };
    ExtractAll(Rig);
    return seen;
}

TEST(ExtractEntry, EmptyDestDirMeansTheCurrentDirectory)
{
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("/abs/name", "data"), StoredEntry("docs/name", "data")};
    rig.Open();
    // With an empty DestDir, the offered names stay relative, including the one stored as
    // absolute.
    rig.Zip.SetDestDir(u"");
    rig.Zip.SetRecreateDirs(true);
    EXPECT_EQ(PathsOffered(rig), (Lines{"abs/name", "docs/name"}));

    // And the relative folders are really made there.
    rig.Archive.Entries.push_back(DirectoryEntry("empty/"));
    // Open is called again for the enlarged archive. DestDir is set empty again, and the handler
    // is cleared so the entries are really written.
    rig.Open();
    rig.Zip.SetDestDir(u"");
    rig.Zip.OnStartUnZip = nullptr;
    const String before = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(rig.Temp / ""));
    // Restores the previous working directory when the test body ends.
    TScopeExit restore([&] { SetCurrentDir(before); });
    // The directory entry counts toward the result alongside the two files.
    EXPECT_EQ(ExtractAll(rig), 3);
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.Temp.Path() / "abs/name"));
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.Temp.Path() / "docs/name"));
    EXPECT_TRUE(std::filesystem::is_directory(rig.Temp.Path() / "empty"));
}

TEST(ExtractEntry, RootDestDirKeepsItsSlash)
{
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("docs/name", "data")};
    rig.Open();
    // "/" is kept rather than trimmed to empty, so the offered name starts at the root. The entry
    // is skipped, so nothing is written there.
    rig.Zip.SetDestDir(u"/");
    EXPECT_EQ(Utf16ToUtf8(rig.Zip.DestDir()), "/");
    rig.Zip.SetRecreateDirs(true);
    EXPECT_EQ(PathsOffered(rig), (Lines{"/docs/name"}));
}

TEST(ExtractEntry, HostileArchivesWriteNothingOutsideTheDestination)
{
    for (bool recreateDirs : {true, false}) {
        SCOPED_TRACE(recreateDirs ? "with folders" : "without folders");
        TExtractRig fixture;
        std::filesystem::copy_file(std::string(TAMARACK_FIXTURES) + "/traversal.zip",
                                   fixture.Temp.Path() / "test.zip");
        fixture.Zip.SetZipName(fixture.Temp / "test.zip");
        fixture.Zip.SetDestDir(fixture.Temp / "dest");
        fixture.Zip.SetRecreateDirs(recreateDirs);
        // The fixture's five entries are all extracted, and the rig finds nothing written outside
        // dest.
        EXPECT_EQ(ExtractAll(fixture), 5);
        EXPECT_EQ(fixture.OutsideDest(), Lines{});
        if (recreateDirs) {
            for (const char* name : {"evil.txt", "a/evil2.txt", "abs/evil3.txt", "ok/fine.txt", "evil4.txt"})
                EXPECT_TRUE(fixture.Exists(name)) << name;
        }

        TExtractRig built;
        // The embedded NUL is kept in the third name by giving the length 16 explicitly. Only
        // containment is checked for this archive, not how many entries it extracts.
        built.Archive.Entries = {StoredEntry("../../../../../../../../tmp/escape1.txt", "x"),
                                 StoredEntry("a/b/../../../../escape2.txt", "x"),
                                 StoredEntry(std::string("..\0x/escape3.txt", 16), "x"),
                                 StoredEntry("//escape4.txt", "x"),
                                 StoredEntry("sub/..", "x"),
                                 DirectoryEntry("../../escape-dir/")};
        built.Open();
        built.Zip.SetRecreateDirs(recreateDirs);
        ExtractAll(built);
        EXPECT_EQ(built.OutsideDest(), Lines{});
    }
}

struct OverwriteCase {
    const char* what;
    TUZOverwriteMode mode;
    // A negative value means the existing file is older than the entry.
    int64_t fileAgainstEntry;  // seconds the existing file is newer than the entry
    bool replaced;
};

TEST(ExtractEntry, OverwriteModesDecideAboutAnExistingFile)
{
    const time_t entryTime = DosDateTimeToUnixTime(DefaultDosStamp);
    const OverwriteCase cases[] = {
        {"Always replaces", Always, 0, true},
        {"Never keeps", Never, -86400, false},
        {"ifNewer replaces an older file", ifNewer, -86400, true},
        {"ifNewer keeps a newer file", ifNewer, 86400, false},
        {"ifNewer keeps a file of the same stamp", ifNewer, 0, false},
        {"ifNewer compares at two-second steps", ifNewer, 1, false},
        {"ifOlder replaces a newer file", ifOlder, 86400, true},
        {"ifOlder keeps an older file", ifOlder, -86400, false},
        {"ifOlder keeps a file of the same stamp", ifOlder, 0, false},
        // Dates a DOS stamp cannot hold still compare.
        {"ifNewer replaces a file from 1970", ifNewer, -entryTime, true},
        {"ifOlder keeps a file from 1970", ifOlder, -entryTime, false},
        {"ifOlder replaces a file from 2150", ifOlder, 5'680'000'000 - entryTime, true},
    };
    for (const OverwriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        rig.Archive.Entries = {StoredEntry("a.txt", "new")};
        rig.Open();
        rig.WriteFile("a.txt", "old");
        FileSetModTime(rig.Temp / "dest/a.txt", entryTime + c.fileAgainstEntry);
        rig.Zip.SetOverwriteMode(c.mode);
        rig.RecordEvents();

        EXPECT_EQ(ExtractAll(rig), c.replaced ? 1 : 0);
        EXPECT_EQ(rig.Read("a.txt"), c.replaced ? "new" : "old");
        // "info 1 3" is one entry of 3 bytes. A kept file shows srNoOverwrite and a completion
        // count of 0.
        const Lines kept{"info 1 3", "start 0 a.txt", "skip srNoOverwrite 0 a.txt", "complete 0"};
        const Lines replaced{"info 1 3", "start 0 a.txt", "file 100", "total 100", "end 0 a.txt",
                             "complete 1"};
        EXPECT_EQ(rig.Events, c.replaced ? replaced : kept);
    }
}

TEST(ExtractEntry, PromptAsksTheHandlerOrTheMessageRoute)
{
    TScriptedUserInterface ui;
    for (bool answer : {true, false}) {
        TExtractRig rig;
        rig.Archive.Entries = {StoredEntry("dir/readme.txt", "new")};
        rig.Open();
        rig.WriteFile("readme.txt", "old");
        bool offered = true;
        // The handler receives false as the proposed answer, and the value it sets decides the
        // outcome. The entry lands in dest as readme.txt because folders are not recreated here.
        rig.Zip.OnPromptForOverwrite = [&](TObject*, bool& OverWriteIt, int32_t Index, String&) {
            offered = OverWriteIt;
            EXPECT_EQ(Index, 0);
            OverWriteIt = answer;
        };
        ExtractAll(rig);
        EXPECT_FALSE(offered);
        EXPECT_EQ(rig.Read("readme.txt"), answer ? "new" : "old");
    }

    // Without a prompt handler the question goes through HandleMessage.
    for (int32_t answer : {idYes, idNo}) {
        TExtractRig rig;
        rig.Archive.Entries = {StoredEntry("dir/readme.txt", "new")};
        rig.Open();
        rig.WriteFile("readme.txt", "old");
        Lines messages;
        // Without OnPromptForOverwrite, the question arrives as a message, and Return carries the
        // reply.
        rig.Zip.OnHandleMessage = [&](TObject*, int32_t Id, const String& Msg1, const String& Msg2,
                                      uint32_t Flags, int32_t& Return) {
            messages.push_back(std::to_string(Id) + " " + Utf16ToUtf8(Msg1) + " | " +
                               Utf16ToUtf8(Msg2) + " | " + std::to_string(Flags));
            Return = answer;
        };
        ExtractAll(rig);
        EXPECT_EQ(messages, Lines{"196 Replace existing file readme.txt? | File Exists Alert | 4"});
        EXPECT_EQ(rig.Read("readme.txt"), answer == idYes ? "new" : "old");
    }

    // And without either, to the message box.
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("readme.txt", "new")};
    rig.Open();
    rig.WriteFile("readme.txt", "old");
    // ui answers the message box with idNo. Its record shows the same text, caption and flags as
    // the message route.
    ui.MessageBoxAnswer = idNo;
    ExtractAll(rig);
    EXPECT_EQ(ui.Calls, Lines{"box Replace existing file readme.txt? | File Exists Alert | 4"});
    EXPECT_EQ(rig.Read("readme.txt"), "old");
}

TEST(ExtractEntry, ReadOnlyFileIsReplacedOnlyWithReplaceReadOnly)
{
    for (bool replaceReadOnly : {true, false}) {
        SCOPED_TRACE(replaceReadOnly ? "ReplaceReadOnly" : "without ReplaceReadOnly");
        TExtractRig rig;
        rig.Archive.Entries = {StoredEntry("a.txt", "new")};
        rig.Open();
        rig.WriteFile("a.txt", "old");
        // The existing file is marked read-only. Without ReplaceReadOnly, even Always ends in a
        // create error and the old content stays.
        ASSERT_EQ(WriteFileAttributes(rig.Temp / "dest/a.txt", faReadOnly), 0);
        rig.Zip.SetOverwriteMode(Always);
        rig.Zip.SetReplaceReadOnly(replaceReadOnly);
        rig.RecordEvents();

        ExtractAll(rig);
        EXPECT_EQ(rig.Read("a.txt"), replaceReadOnly ? "new" : "old");
        if (!replaceReadOnly) {
            EXPECT_EQ(rig.Events, (Lines{"info 1 3", "start 0 a.txt", "skip srCreateError 0 a.txt",
                                         "complete 0"}));
        }
    }
}

TEST(ExtractEntry, FailedFileIsDeletedAndGoodFilesGetDateAndAttributes)
{
    TExtractRig rig;
    TZipEntryRecipe bad = StoredEntry("bad.txt", "data");
    // A CRC that does not match the data makes the entry fail, and its partly written file is
    // deleted.
    bad.Crc = 0x12345678;
    TZipEntryRecipe empty = StoredEntry("empty.txt", "");
    TZipEntryRecipe unixMode = DeflatedEntry("unix.sh", "#!/bin/sh\n");
    unixMode.ExternalAttributes = 0106750u << 16;  // setgid and setuid must not survive
    TZipEntryRecipe readOnly = StoredEntry("readonly.txt", "ro");
    readOnly.ExternalAttributes = 0x21;
    rig.Archive.Entries = {bad, empty, unixMode, readOnly};
    rig.Open();
    rig.RecordEvents();
    // With both percent handlers cleared, the record holds only start, end, badcrc and completion
    // lines. "info 4 16" is 4 + 0 + 10 + 2 bytes.
    rig.Zip.OnFilePercentDone = nullptr;
    rig.Zip.OnTotalPercentDone = nullptr;

    EXPECT_EQ(ExtractAll(rig), 3);
    EXPECT_EQ(rig.Events, (Lines{"info 4 16", "start 0 bad.txt",
                                 "badcrc 0 adf3f363 12345678: CRC error (computed adf3f363, stored 12345678)",
                                 "start 1 empty.txt", "end 1 empty.txt", "start 2 unix.sh",
                                 "end 2 unix.sh", "start 3 readonly.txt", "end 3 readonly.txt",
                                 "complete 3"}));
    EXPECT_FALSE(rig.Exists("bad.txt"));
    EXPECT_EQ(rig.Read("empty.txt"), "");
    const time_t stamp = DosDateTimeToUnixTime(DefaultDosStamp);
    for (const char* name : {"empty.txt", "unix.sh", "readonly.txt"})
        EXPECT_EQ(ModifiedTimeOf(rig.Dest() / name), stamp) << name;
    // Only the permission bits survive, so 0106750 becomes 0750.
    EXPECT_EQ(ModeOf(rig.Dest() / "unix.sh"), mode_t(0750));
    // The entry's DOS attributes leave the file with no write bits.
    EXPECT_EQ(ModeOf(rig.Dest() / "readonly.txt") & 0222, mode_t(0));
}

struct VerdictCase {
    const char* what;
    TZipEntryRecipe entry;
    std::string failure;  // empty: the entry passes
};

TZipEntryRecipe WithSizeAndCrc(TZipEntryRecipe Entry, uint32_t UncompressedSize, std::optional<uint32_t> Crc)
{
    Entry.UncompressedSize = UncompressedSize;
    Entry.Crc = Crc;
    return Entry;
}

// A stored CRC of 0 is no pass of its own: only the decoder's normal end,
// exactly the stored size and a matching CRC let an entry through.
TEST(ExtractEntry, VerdictNeedsTheWholeDataAndItsCrc)
{
    const TZipEntryRecipe deflated = DeflatedEntry("e.txt", std::string(50, 'z'));
    TZipEntryRecipe noDecoder = StoredEntry("e.txt", "payload");
    noDecoder.Method = 97;
    noDecoder.Crc = 0;
    TZipEntryRecipe corrupt = DeflatedEntry("e.txt", std::string(5000, 'y'));
    corrupt.Data = std::string(40, '\xff');
    TZipEntryRecipe cutDeflate = DeflatedEntry("e.txt", NoiseBytes(5000));
    cutDeflate.Data.resize(cutDeflate.Data.size() / 2);
    // Undefined codes 300 and 301 (9 bits each): 301 stands for itself.
    TZipEntryRecipe endlessShrink = WithSizeAndCrc(StoredEntry("e.txt", "\x2c\x5b\x02"), 10, 1);
    endlessShrink.Method = 1;
    // Empty follower sets, then two of the ten bytes.
    TZipEntryRecipe cutReduce = WithSizeAndCrc(StoredEntry("e.txt", std::string(192, '\0') + "ab"), 10, 1);
    cutReduce.Method = 2;
    // 64 one-bit codes in the length tree.
    TZipEntryRecipe brokenImplode = WithSizeAndCrc(StoredEntry("e.txt", "\x03\xf0\xf0\xf0\xf0"), 10, 1);
    brokenImplode.Method = 6;
    const VerdictCase cases[] = {
        {"more data than stated", WithSizeAndCrc(deflated, 4, std::nullopt),
         "the data is longer than its stored size"},
        {"less data than stated", WithSizeAndCrc(deflated, 100, std::nullopt),
         "the data is shorter than its stored size"},
        {"more data, CRC 0", WithSizeAndCrc(deflated, 4, 0), "the data is longer than its stored size"},
        {"less data, CRC 0", WithSizeAndCrc(deflated, 100, 0), "the data is shorter than its stored size"},
        {"right size, CRC 0", WithSizeAndCrc(deflated, 50, 0), "CRC error (computed 5d948d73, stored 00000000)"},
        {"no decoder, CRC 0", noDecoder, "unsupported compression method"},
        {"corrupt deflate data", corrupt, "invalid deflate data: invalid block"},
        {"deflate data cut short", cutDeflate, "deflate data ends early"},
        {"shrink codes in an endless chain", endlessShrink, "invalid shrink data: endless code chain"},
        {"reduced data cut short", cutReduce, "reduced data ends early"},
        {"implode tree over-subscribed", brokenImplode, "invalid implode data: bad length code lengths"},
        {"empty data whose CRC is 0", StoredEntry("e.txt", ""), ""},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        // next.txt follows every case to show that a failed entry does not stop the run.
        rig.Archive.Entries = {c.entry, StoredEntry("next.txt", "next")};
        rig.Open();
        std::vector<std::string> failures;
        // The failure detail is read from LastEntryFailure while OnBadCRC runs.
        rig.Zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t) {
            failures.push_back(Utf16ToUtf8(rig.Zip.LastEntryFailure().Detail));
        };

        const bool passes = c.failure.empty();
        EXPECT_EQ(ExtractAll(rig), passes ? 2 : 1);
        EXPECT_EQ(failures, passes ? Lines{} : Lines{c.failure});
        EXPECT_EQ(rig.Exists("e.txt"), passes);
        EXPECT_EQ(rig.Read("next.txt"), "next");
    }
}

// 116 real bytes behind a stated size of 8 TiB: the output grows with the
// data, never to the stated size.
TEST(ExtractEntry, LyingHugeSizeMakesNoSparseGiant)
{
    TExtractRig rig;
    TZipEntryRecipe giant = StoredEntry("giant.bin", std::string(116, 'g'));
    // A 32-bit size of 0xFFFFFFFF sends readers to the Zip64 extra, which states 2^43 bytes, or 8
    // TiB.
    giant.UncompressedSize = 0xFFFFFFFF;
    giant.Extra = Zip64Extra({uint64_t(1) << 43});
    giant.Crc = 0;
    rig.Archive.Entries = {giant};
    rig.Open();
    std::optional<uintmax_t> sizeWhileWriting;
    // Samples the file's size on disk while it is being written; it must never exceed the 116 real
    // bytes.
    rig.Zip.OnFilePercentDone = [&](TObject*, int32_t) {
        for (const auto& item : std::filesystem::directory_iterator(rig.Dest()))
            sizeWhileWriting = std::filesystem::file_size(item.path());
    };
    TEntryFault fault = efNone;
    rig.Zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t) { fault = rig.Zip.LastEntryFailure().Fault; };

    EXPECT_EQ(ExtractAll(rig), 0);
    EXPECT_EQ(fault, efSizeMismatch);
    ASSERT_TRUE(sizeWhileWriting.has_value());
    EXPECT_LE(*sizeWhileWriting, 116u);
    EXPECT_FALSE(rig.Exists("giant.bin"));
}

TEST(ExtractEntry, CancelledEntryLeavesNoFileBehind)
{
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("first.txt", "1"), StoredEntry("cut.bin", std::string(100000, 'c')),
                           StoredEntry("last.txt", "3")};
    rig.Open();
    rig.RecordEvents();
    rig.Zip.OnTotalPercentDone = nullptr;
    // Only the long entry is still short of 100 % after a window.
    rig.Zip.OnFilePercentDone = [&](TObject*, int32_t Percent) {
        if (Percent < 100)
            rig.Zip.CancelTheOperation();
    };

    // The cancel raised from the progress handler leaves ExtractAll as EUserCanceled. first.txt
    // stays, cut.bin is removed, last.txt is never started, and the completion event still reports
    // 1.
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { ExtractAll(rig); }), u"User Aborted Operation");
    EXPECT_TRUE(rig.Exists("first.txt"));
    EXPECT_FALSE(rig.Exists("cut.bin"));
    EXPECT_FALSE(rig.Exists("last.txt"));
    ASSERT_FALSE(rig.Events.empty());
    EXPECT_EQ(rig.Events.back(), "complete 1");
    // FilesList is empty after the cancelled run.
    EXPECT_EQ(rig.Zip.FilesList().Count(), 0);
}

TEST(ExtractEntry, MethodWithoutDecoderIsReportedAndTheRestExtracts)
{
    // Tokenizing (7) has a name in listings but no decoder; 97 is unknown.
    for (const uint16_t method : {7, 97}) {
        SCOPED_TRACE(method);
        TExtractRig rig;
        TZipEntryRecipe unknown = StoredEntry("odd.bin", "payload");
        unknown.Method = method;
        rig.Archive.Entries = {unknown, StoredEntry("b.txt", "b")};
        rig.Open();
        rig.RecordEvents();
        rig.Zip.OnFilePercentDone = nullptr;
        rig.Zip.OnTotalPercentDone = nullptr;
        // This handler leaves Return untouched and only records the message.
        rig.Zip.OnHandleMessage = [&](TObject*, int32_t Id, const String& Msg1, const String& Msg2,
                                      uint32_t Flags, int32_t&) {
            rig.Events.push_back("message " + std::to_string(Id) + " " + Utf16ToUtf8(Msg1) + " | " +
                                 Utf16ToUtf8(Msg2) + " | " + std::to_string(Flags));
        };

        EXPECT_EQ(ExtractAll(rig), 1);
        // The unsupported entry raises both a message and a badcrc report, then b.txt extracts as
        // usual.
        EXPECT_EQ(rig.Events, (Lines{"info 2 8", "start 0 odd.bin",
                                     "message 197 Unknown Compression Method | Zip Error | 0",
                                     "badcrc 0 0 422c6a15: unsupported compression method",
                                     "start 1 b.txt", "end 1 b.txt",
                                     "complete 1"}));
        EXPECT_FALSE(rig.Exists("odd.bin"));
        EXPECT_EQ(rig.Read("b.txt"), "b");
    }
}

TEST(ExtractEntry, EncryptedEntryIsSkippedAndLeavesTheTotal)
{
    TExtractRig rig;
    TZipEntryRecipe secret = StoredEntry("secret.txt", std::string(100, 's'));
    // Bit 0 of the flags is the zip encryption flag. With no password given, the entry is skipped
    // as srBadPassword.
    secret.Flags = 0x0001;
    rig.Archive.Entries = {secret, StoredEntry("open.txt", std::string(100, 'o'))};
    rig.Open();
    rig.RecordEvents();

    EXPECT_EQ(ExtractAll(rig), 1);
    EXPECT_EQ(rig.Events, (Lines{"info 2 200", "start 0 secret.txt",
                                 "skip srBadPassword 0 secret.txt", "start 1 open.txt", "file 100",
                                 "total 100", "end 1 open.txt", "complete 1"}));
    EXPECT_FALSE(rig.Exists("secret.txt"));
}

TEST(ExtractEntry, DirectoryEntriesCreateFoldersWithoutEvents)
{
    TExtractRig rig;
    TZipEntryRecipe locked = DirectoryEntry("locked/");
    locked.ExternalAttributes = (040500u << 16) | 0x11;  // r-x for the owner, DOS read-only
    rig.Archive.Entries = {DirectoryEntry("empty/sub/"), locked, StoredEntry("locked/in.txt", "in")};
    rig.Open();
    rig.Zip.SetRecreateDirs(true);
    rig.RecordEvents();
    rig.Zip.OnFilePercentDone = nullptr;
    rig.Zip.OnTotalPercentDone = nullptr;

    EXPECT_EQ(ExtractAll(rig), 3);
    // "info 3 2" is three entries with 2 bytes of data. Directory entries raise no start or end
    // events, but they count in the result of 3.
    EXPECT_EQ(rig.Events, (Lines{"info 3 2", "start 2 locked/in.txt", "end 2 locked/in.txt",
                                 "complete 3"}));
    EXPECT_TRUE(std::filesystem::is_directory(rig.Dest() / "empty/sub"));
    // The folder keeps what it needs to take the entries that follow.
    EXPECT_EQ(ModeOf(rig.Dest() / "locked"), mode_t(0700));
    EXPECT_EQ(rig.Read("locked/in.txt"), "in");
}

} // namespace
} // namespace tamarack

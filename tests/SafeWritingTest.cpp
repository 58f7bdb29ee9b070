// Writing safely: an existing file survives every failed replacement byte
// for byte, nothing is written through a link already in the destination,
// and symbolic-link entries become links only when they stay inside it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "tests/ExtractRig.h"

namespace tamarack {
namespace {

namespace fs = std::filesystem;

// Unix mode 0100644, a regular file, sits in the upper 16 bits of the external attributes, where
// archives made on Unix keep the mode.
constexpr uint32_t UnixFile = 0100644u << 16;
// The link file type with mode 0777, placed in the same upper half.
constexpr uint32_t UnixLink = 0120777u << 16;

// Names in the destination that no extraction should leave behind.
std::vector<std::string> TemporaryFiles(const fs::path& Folder)
{
    // A prefix match (rfind from position 0) finds the extraction's temporary names at any depth.
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(Folder))
        if (item.path().filename().string().rfind(".tamarack-", 0) == 0)
            found.push_back(item.path().string());
    return found;
}

struct FailedReplacementCase {
    const char* what;
    std::function<void(TExtractRig&)> spoil;  // makes the entry's extraction fail
    std::string error;                        // the error that ends the run, if any
};

TEST(SafeWriting, FailedReplacementLeavesTheExistingFileAsItWas)
{
    const std::string old = "the user's own data, not to be lost\n";
    // Only cancelling ends the run with an exception. The other three fail just the one entry, so
    // the caught message stays empty while the old file and the lack of leftovers are still
    // checked.
    const FailedReplacementCase cases[] = {
        {"bad CRC", [](TExtractRig& r) { r.Archive.Entries[0].Crc = 0x12345678; }, ""},
        {"cut deflate stream", [](TExtractRig& r) { r.Archive.Entries[0].Data.resize(100); }, ""},
        {"lying size", [](TExtractRig& r) { r.Archive.Entries[0].UncompressedSize = 10; }, ""},
        {"cancel in the middle",
         [](TExtractRig& r) {
             // Cancels on the first progress report strictly between 0 and 100, so the replacement
             // is partly written when the run stops. r is captured by reference and lives through
             // ExtractAll.
             r.Zip.OnFilePercentDone = [&r](TObject*, int32_t Percent) {
                 if (Percent > 0 && Percent < 100)
                     r.Zip.CancelTheOperation();
             };
         },
         "User Aborted Operation"},
    };
    for (const FailedReplacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        rig.Archive.Entries = {DeflatedEntry("file.txt", NoiseBytes(300000))};
        // With Always, nothing but the failure can keep the old file, so the check below proves
        // that the failure kept it.
        rig.Zip.SetOverwriteMode(Always);
        c.spoil(rig);
        rig.Open();
        rig.WriteFile("file.txt", old);

        String error;
        try {
            ExtractAll(rig);
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(Utf16ToUtf8(error), c.error);
        EXPECT_EQ(rig.Read("file.txt"), old);
        EXPECT_EQ(TemporaryFiles(rig.Dest()), std::vector<std::string>{});
    }
}

TEST(SafeWriting, WriteFailureKeepsTheOldFileAndNamesTheReason)
{
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("small.txt", "fits"), StoredEntry("big.bin", NoiseBytes(400000)),
                           StoredEntry("after.txt", "after")};
    rig.Zip.SetOverwriteMode(Always);
    rig.Open();
    rig.WriteFile("big.bin", "old");

    String error;
    {
        // This is held only for this block. big.bin's 400000 bytes go past 100000 while small.txt
        // fits, and the write error comes out of ExtractAll as ECantWriteUCF.
        TFileSizeLimit limit(100000);
        error = MessageOf<ECantWriteUCF>([&] { ExtractAll(rig); });
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(rig.Zip.LastEntryFailure().Fault, efWriteError);
    EXPECT_EQ(Utf16ToUtf8(rig.Zip.LastEntryFailure().Detail), "File too large");
    EXPECT_EQ(rig.Read("small.txt"), "fits");
    EXPECT_EQ(rig.Read("big.bin"), "old");
    // A write failure ends the whole run, so the entry after it is never reached.
    EXPECT_FALSE(rig.Exists("after.txt"));
    EXPECT_EQ(TemporaryFiles(rig.Dest()), std::vector<std::string>{});
}

TEST(SafeWriting, FailedNewFileLeavesNothing)
{
    TExtractRig rig;
    TZipEntryRecipe bad = DeflatedEntry("sub/new.txt", std::string(5000, 'n'));
    // A CRC of 1 fails the check after decoding. Because the file is new, nothing may remain, not
    // even a temporary file, and no entry counts as extracted.
    bad.Crc = 1;
    rig.Archive.Entries = {bad};
    rig.Zip.SetRecreateDirs(true);
    rig.Open();
    EXPECT_EQ(ExtractAll(rig), 0);
    EXPECT_FALSE(rig.Exists("sub/new.txt"));
    EXPECT_EQ(TemporaryFiles(rig.Dest()), std::vector<std::string>{});
}

// Links someone planted in the destination receive nothing, and what they
// point at keeps its data and its mode.
TEST(SafeWriting, LinksInTheDestinationAreNeverFollowed)
{
    TExtractRig rig;
    const fs::path outside = rig.Temp.Path() / "outside";
    fs::create_directories(outside / "locked");
    // owner_all gives 0700 and the victim gets 0600. The mode checks at the end show that the
    // folder entry's 0777 was not applied through the link.
    fs::permissions(outside / "locked", fs::perms::owner_all);
    std::ofstream(outside / "victim.txt") << "victim";
    fs::permissions(outside / "victim.txt", fs::perms::owner_read | fs::perms::owner_write);

    TZipEntryRecipe folderEntry = DirectoryEntry("locked/");
    // Directory mode 0777 in the Unix half, plus the DOS directory bit 0x10.
    folderEntry.ExternalAttributes = (040777u << 16) | 0x10;
    rig.Archive.Entries = {StoredEntry("a/x.txt", "through a folder link"),
                           StoredEntry("file.txt", "through a file link"),
                           StoredEntry("dangling.txt", "through a dangling link"), folderEntry,
                           StoredEntry("fine.txt", "fine")};
    rig.Zip.SetRecreateDirs(true);
    rig.Zip.SetOverwriteMode(Always);
    rig.Open();
    fs::create_directories(rig.Dest());
    // Planted after Open and before extraction, each pointing out of the destination: a folder
    // link on an entry's path, a file link, a dangling link, and a link where the folder entry
    // goes.
    fs::create_directory_symlink(outside, rig.Dest() / "a");
    fs::create_symlink(outside / "victim.txt", rig.Dest() / "file.txt");
    fs::create_symlink(outside / "created.txt", rig.Dest() / "dangling.txt");
    fs::create_directory_symlink(outside / "locked", rig.Dest() / "locked");
    std::vector<std::string> refused;
    // Every refusal must come as srCreateError. The detail quotes the part of the path that is a
    // link, as "a" for a/x.txt.
    rig.Zip.OnSkippingFile = [&](TObject*, TSkipReason Reason, const String&, int32_t Index, bool&) {
        EXPECT_EQ(Reason, srCreateError);
        refused.push_back(Utf16ToUtf8(rig.Zip.EntryFullName(Index)) + ": " +
                          Utf16ToUtf8(rig.Zip.LastEntryFailure().Detail));
    };

    // The folder entry counts as extracted even though its link is left alone and the outside
    // folder keeps 0700.
    EXPECT_EQ(ExtractAll(rig), 2);  // fine.txt and the folder entry
    EXPECT_EQ(refused, (std::vector<std::string>{"a/x.txt: \"a\": a symbolic link is in the way",
                                                 "file.txt: a symbolic link is in the way",
                                                 "dangling.txt: a symbolic link is in the way"}));
    EXPECT_FALSE(fs::exists(outside / "x.txt"));
    EXPECT_FALSE(fs::exists(outside / "created.txt"));
    EXPECT_EQ(rig.Read("fine.txt"), "fine");
    std::ifstream victim(outside / "victim.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
    EXPECT_EQ(ModeOf(outside / "victim.txt"), mode_t(0600));
    EXPECT_EQ(ModeOf(outside / "locked"), mode_t(0700));
    // The planted link itself is not replaced by a plain file.
    EXPECT_TRUE(fs::is_symlink(rig.Dest() / "file.txt"));
}

// Walking by handle could build it, but no other program could name it.
TEST(SafeWriting, PathLongerThanTheSystemAllowsIsRefused)
{
    TExtractRig rig;
    std::string deep;
    // "folder/" is 7 characters, so 715 of them make 5005.
    while (deep.size() < 5000)
        deep += "folder/";
    rig.Archive.Entries = {StoredEntry(deep + "x.txt", "x"), StoredEntry("fine.txt", "fine")};
    rig.Zip.SetRecreateDirs(true);
    rig.Open();
    std::vector<std::string> refused;
    rig.Zip.OnSkippingFile = [&](TObject*, TSkipReason, const String&, int32_t, bool&) {
        refused.push_back(Utf16ToUtf8(rig.Zip.LastEntryFailure().Detail));
    };
    EXPECT_EQ(ExtractAll(rig), 1);
    EXPECT_EQ(refused, std::vector<std::string>{"the path is longer than the system allows"});
    // No folder of the deep path is made before the refusal.
    EXPECT_FALSE(rig.Exists("folder"));
}

TEST(SafeWriting, TheDestinationItselfMayBeALink)
{
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("in/x.txt", "x")};
    rig.Zip.SetRecreateDirs(true);
    rig.Open();
    fs::create_directories(rig.Temp.Path() / "real");
    // Only links inside the destination are refused; the destination path as given may resolve
    // through one.
    fs::create_directory_symlink(rig.Temp.Path() / "real", rig.Dest());
    EXPECT_EQ(ExtractAll(rig), 1);
    EXPECT_TRUE(fs::exists(rig.Temp.Path() / "real/in/x.txt"));
}

// Puts a file holding "old" at Path, dated Offset seconds after the
// default entry date.
std::function<void(const fs::path&)> PlantFile(time_t Offset)
{
    // An Offset above 0 makes the planted file newer than the entry, below 0 older, and 0 the same
    // age.
    return [Offset](const fs::path& Path) {
        std::ofstream(Path) << "old";
        FileSetModTime(Utf8ToUtf16(Path.string()), DosDateTimeToUnixTime(DefaultDosStamp) + Offset);
    };
}

struct NameTakenCase {
    const char* what;
    TUZOverwriteMode mode;
    std::function<void(const fs::path&)> take;  // puts something at the entry's path
    bool answer;                                // to the overwrite question
    std::string outcome;                        // "new", "old", or why the entry failed
};

// The name of a new file in a folder the extraction made is not looked at
// before the entry is decoded: nothing can stand there unless someone else
// put it there meanwhile. Whatever took it is found when the file is named,
// and the overwrite rule decides then, as it would have before.
TEST(SafeWriting, ANameTakenWhileTheEntryIsDecodedIsDecidedByTheOverwriteRule)
{
    constexpr time_t Day = 86400;
    // Each case plants at the entry's own path in the middle of decoding. The dates put ifNewer
    // and ifOlder on both sides, and Always replaces even a newer file.
    const NameTakenCase cases[] = {
        {"Always replaces a file", Always, PlantFile(Day), false, "new"},
        {"Never keeps it", Never, PlantFile(-Day), false, "old"},
        {"ifNewer replaces an older file", ifNewer, PlantFile(-Day), false, "new"},
        {"ifNewer keeps a newer one", ifNewer, PlantFile(Day), false, "old"},
        {"ifOlder replaces a newer file", ifOlder, PlantFile(Day), false, "new"},
        {"the question answered yes", Prompt, PlantFile(0), true, "new"},
        {"the question answered no", Prompt, PlantFile(0), false, "old"},
        {"a folder", Always, [](const fs::path& Path) { fs::create_directory(Path); }, false,
         "a folder is in the way"},
        {"a link", Always,
         [](const fs::path& Path) { fs::create_symlink(Path.parent_path().parent_path() / "other", Path); }, false,
         "a symbolic link is in the way"},
    };
    const std::string data = NoiseBytes(300000);
    for (const NameTakenCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        rig.Archive.Entries = {DeflatedEntry("sub/a.txt", data)};
        rig.Zip.SetRecreateDirs(true);
        rig.Zip.SetOverwriteMode(c.mode);
        rig.Open();
        rig.RecordEvents();
        // Cleared so that total progress calls no handler while the lists of events below are
        // compared whole.
        rig.Zip.OnTotalPercentDone = nullptr;
        bool taken = false;
        rig.Zip.OnFilePercentDone = [&](TObject*, int32_t Percent) {
            // taken lets the planting happen once, on the first report strictly between 0 and 100,
            // while the entry is still being decoded and before its file is named.
            if (!taken && Percent > 0 && Percent < 100) {
                taken = true;
                c.take(rig.Dest() / "sub/a.txt");
            }
        };
        int asked = 0;
        rig.Zip.OnPromptForOverwrite = [&](TObject*, bool& OverWriteIt, int32_t, String&) {
            ++asked;
            OverWriteIt = c.answer;
        };

        const int32_t extracted = ExtractAll(rig);
        EXPECT_TRUE(taken);
        // Prompt asks exactly once, when the late find is made; the other modes never ask.
        EXPECT_EQ(asked, c.mode == Prompt ? 1 : 0);
        if (c.outcome == "new") {
            EXPECT_EQ(extracted, 1);
            EXPECT_EQ(rig.Read("sub/a.txt"), data);
            EXPECT_EQ(rig.Events.back(), "complete 1");
        } else if (c.outcome == "old") {
            EXPECT_EQ(extracted, 0);
            EXPECT_EQ(rig.Read("sub/a.txt"), "old");
            // An entry kept this late is still reported as an srNoOverwrite skip and counted as
            // not extracted.
            EXPECT_EQ(rig.Events, (Lines{"info 1 300000", "start 0 sub/a.txt", "skip srNoOverwrite 0 sub/a.txt",
                                         "complete 0"}));
        } else {
            EXPECT_EQ(extracted, 0);
            EXPECT_EQ(Utf16ToUtf8(rig.Zip.LastEntryFailure().Detail), c.outcome);
            EXPECT_EQ(rig.Events, (Lines{"info 1 300000", "start 0 sub/a.txt", "skip srCreateError 0 sub/a.txt",
                                         "complete 0"}));
            // symlink_status sees a link itself, so this shows that whatever took the name was
            // left in place; nothing landed outside the destination either.
            EXPECT_TRUE(fs::exists(fs::symlink_status(rig.Dest() / "sub/a.txt")));
            EXPECT_EQ(rig.OutsideDest(), Lines{});
        }
        EXPECT_EQ(TemporaryFiles(rig.Dest()), std::vector<std::string>{});
    }
}

// An entry whose name an earlier entry of the same extraction used is
// decided before it is decoded, as anywhere else: kept without -o even when
// its data is damaged, asked about before any of it is read.
TEST(SafeWriting, ANameUsedEarlierInAFolderTheExtractionMadeIsLookedAtFirst)
{
    // Both modes keep "first". Never skips the damaged entry without decoding it, so no bad CRC is
    // reported. Prompt asks, gets yes, then fails the CRC, and the old file survives.
    for (TUZOverwriteMode mode : {Never, Prompt}) {
        SCOPED_TRACE(mode == Never ? "Never" : "Prompt");
        TExtractRig rig;
        TZipEntryRecipe damaged = DeflatedEntry("sub/a.txt", "second");
        damaged.Crc = 1;
        rig.Archive.Entries = {StoredEntry("sub/a.txt", "first"), damaged};
        rig.Zip.SetRecreateDirs(true);
        rig.Zip.SetOverwriteMode(mode);
        rig.Open();
        rig.RecordEvents();
        Lines order;
        rig.Zip.OnPromptForOverwrite = [&](TObject*, bool& OverWriteIt, int32_t Index, String&) {
            order.push_back("asked " + std::to_string(Index));
            OverWriteIt = true;
        };
        rig.Zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t Index) {
            order.push_back("bad " + std::to_string(Index));
        };

        EXPECT_EQ(ExtractAll(rig), 1);
        EXPECT_EQ(rig.Read("sub/a.txt"), "first");
        if (mode == Never) {
            EXPECT_EQ(order, Lines{});
            EXPECT_NE(std::find(rig.Events.begin(), rig.Events.end(), "skip srNoOverwrite 1 sub/a.txt"),
                      rig.Events.end());
        } else {
            // The question comes before the CRC failure, so no data of the entry was read before
            // asking.
            EXPECT_EQ(order, (Lines{"asked 1", "bad 1"}));
        }
    }
}

struct PlantedFolderCase {
    const char* what;
    std::function<void(const fs::path& Path, const fs::path& Outside)> plant;
    std::string refusal;
};

// A folder the extraction made is entered by handle like any other: what
// someone else puts there in the way of a folder still to be made is found.
TEST(SafeWriting, WhatIsPutInAFolderTheExtractionMadeIsNeverWrittenThrough)
{
    // Planted at sub/inner while sub/a.txt is decoding, before b.txt needs that folder. The
    // refusal names "inner" and outside stays empty.
    const PlantedFolderCase cases[] = {
        {"a link to a folder",
         [](const fs::path& Path, const fs::path& Outside) { fs::create_directory_symlink(Outside, Path); },
         "\"inner\": a symbolic link is in the way"},
        {"a file", [](const fs::path& Path, const fs::path&) { std::ofstream(Path) << "planted"; },
         "\"inner\": a file is in the way"},
    };
    for (const PlantedFolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        const fs::path outside = rig.Temp.Path() / "outside";
        fs::create_directories(outside);
        rig.Archive.Entries = {DeflatedEntry("sub/a.txt", NoiseBytes(300000)), StoredEntry("sub/inner/b.txt", "b")};
        rig.Zip.SetRecreateDirs(true);
        rig.Open();
        bool planted = false;
        rig.Zip.OnFilePercentDone = [&](TObject*, int32_t Percent) {
            if (!planted && Percent > 0 && Percent < 100) {
                planted = true;
                c.plant(rig.Dest() / "sub/inner", outside);
            }
        };
        std::vector<std::string> refused;
        rig.Zip.OnSkippingFile = [&](TObject*, TSkipReason, const String&, int32_t, bool&) {
            refused.push_back(Utf16ToUtf8(rig.Zip.LastEntryFailure().Detail));
        };

        // Only sub/a.txt is extracted; b.txt is refused.
        EXPECT_EQ(ExtractAll(rig), 1);
        EXPECT_EQ(refused, std::vector<std::string>{c.refusal});
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

struct LinkCase {
    const char* name;
    std::string target;
    bool made;
};

// A link entry becomes a link only when, followed from its folder, it stays
// inside the destination; links are made after every other entry.
TEST(SafeWriting, SymbolicLinkEntriesStayInsideTheDestination)
{
    // Targets are judged from the link's own folder, step by step. ../a.txt from sub lands on
    // a.txt, while sub/../../outside.txt goes back to the top after sub and then climbs out. The
    // five false cases give the five warnings checked below.
    const LinkCase cases[] = {
        {"same-folder", "a.txt", true},
        {"sub/up-and-over", "../a.txt", true},
        {"sub/deeper", "inner/./b.txt", true},
        {"climbs-out", "../outside.txt", false},
        {"sub/climbs-out", "../../outside.txt", false},
        {"absolute", "/etc/passwd", false},
        {"climbs-after-a-name", "sub/../../outside.txt", false},
        {"empty", "", false},
    };
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("a.txt", "a")};
    for (const LinkCase& c : cases) {
        TZipEntryRecipe link = StoredEntry(c.name, c.target);
        link.ExternalAttributes = UnixLink;
        // The upper byte 3 marks Unix as the host system.
        link.VersionMadeBy = 0x031E;
        rig.Archive.Entries.push_back(link);
    }
    rig.Zip.SetRecreateDirs(true);
    rig.Open();
    std::vector<std::string> done;
    rig.Zip.OnEndUnZip = [&](TObject*, int32_t Index, const String&) {
        done.push_back(Utf16ToUtf8(rig.Zip.EntryFullName(Index)));
    };
    int warnings = 0;
    rig.Zip.OnSkippingFile = [&](TObject*, TSkipReason, const String&, int32_t, bool&) {
        EXPECT_EQ(rig.Zip.LastEntryFailure().Fault, efUnsafeLink);
        ++warnings;
    };

    ExtractAll(rig);
    // Refused links are never reported as ended entries.
    EXPECT_EQ(done, (std::vector<std::string>{"a.txt", "same-folder", "sub/up-and-over", "sub/deeper"}));
    EXPECT_EQ(warnings, 5);
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::is_symlink(rig.Dest() / c.name), c.made);
        if (c.made)
            EXPECT_EQ(fs::read_symlink(rig.Dest() / c.name).string(), c.target);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(rig.Dest() / c.name)));
    }
    EXPECT_EQ(rig.OutsideDest(), Lines{});
}

TEST(SafeWriting, NoEntryIsRedirectedThroughALinkOfTheSameRun)
{
    TExtractRig rig;
    TZipEntryRecipe link = StoredEntry("dir", "sub");
    link.ExternalAttributes = UnixLink;
    rig.Archive.Entries = {link, StoredEntry("dir/x.txt", "x"), StoredEntry("sub/y.txt", "y")};
    rig.Zip.SetRecreateDirs(true);
    rig.Open();
    ExtractAll(rig);
    // dir/x.txt made a real folder first; the link then finds it in its way.
    EXPECT_FALSE(fs::is_symlink(rig.Dest() / "dir"));
    EXPECT_EQ(rig.Read("dir/x.txt"), "x");
    EXPECT_FALSE(rig.Exists("sub/x.txt"));
}

TEST(SafeWriting, WithoutRestoreSymlinksALinkEntryIsAFileHoldingItsTarget)
{
    TExtractRig rig;
    TZipEntryRecipe link = StoredEntry("link", "/etc/passwd");
    link.ExternalAttributes = UnixLink;
    rig.Archive.Entries = {link, StoredEntry("plain.txt", "p")};
    rig.Archive.Entries[1].ExternalAttributes = UnixFile;
    // Without link restoring, the link entry is written as a regular file. Both entries count, and
    // the absolute target /etc/passwd becomes plain content.
    rig.Zip.SetRestoreSymlinks(false);
    rig.Open();
    EXPECT_EQ(ExtractAll(rig), 2);
    EXPECT_FALSE(fs::is_symlink(rig.Dest() / "link"));
    EXPECT_EQ(rig.Read("link"), "/etc/passwd");
}

} // namespace
} // namespace tamarack

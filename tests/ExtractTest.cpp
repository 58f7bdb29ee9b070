/*
 * Tests the unzip run of TOttar through a TExtractRig, whose recorder turns each event into one
 * line so a whole run can be compared as a list. The tests cover which entries a run visits:
 * masks, DoAll, RecreateDirs, and entries selected by index, also after a sort. They also cover
 * how a run ends: StopNow, a cancel raised while it works, and the settings restored afterwards.
 * Last come the destination folder rules: trailing slashes, the "?" prompt, and creating missing
 * levels. Each run empties FilesList, so each test adds its masks again.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "platform/Text.h"
#include "tests/ExtractRig.h"
#include "tests/ScriptedUserInterface.h"

namespace tamarack {
namespace {

// Three files and a directory entry; events without progress lines.
void OpenMixedArchive(TExtractRig& Rig)
{
    // Entries 0 to 3 hold 1, 0, 2 and 3 bytes, so an announcement over all three files reads "info
    // 3 6".
    Rig.Archive.Entries = {StoredEntry("a.txt", "a"), DirectoryEntry("dir/"),
                           StoredEntry("dir/b.txt", "bb"), StoredEntry("c.txt", "ccc")};
    Rig.Open();
    Rig.RecordEvents();
    // Dropping both progress handlers keeps the expected event lists down to start, end, info and
    // complete lines.
    Rig.Zip.OnFilePercentDone = nullptr;
    Rig.Zip.OnTotalPercentDone = nullptr;
}

// One configuration of the mixed archive, with the count UnZip must return and the exact event
// lines it must raise.
struct SelectionCase {
    const char* what;
    bool doAll;
    bool recreateDirs;
    int32_t filesDone;
    Lines events;
};

TEST(Extract, SelectionDecidesWhichEntriesAreVisited)
{
    const SelectionCase cases[] = {
        {"mask without folders skips the directory entry", false, false, 3,
         {"info 3 6", "start 0 a.txt", "end 0 a.txt", "start 2 b.txt", "end 2 b.txt",
          "start 3 c.txt", "end 3 c.txt", "complete 3"}},
        {"mask with folders takes it", false, true, 4,
         {"info 4 6", "start 0 a.txt", "end 0 a.txt", "start 2 dir/b.txt", "end 2 dir/b.txt",
          "start 3 c.txt", "end 3 c.txt", "complete 4"}},
        // Not counted, yet visited: the count of the run is higher than announced.
        {"DoAll visits it even without folders", true, false, 4,
         {"info 3 6", "start 0 a.txt", "end 0 a.txt", "start 2 b.txt", "end 2 b.txt",
          "start 3 c.txt", "end 3 c.txt", "complete 4"}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        OpenMixedArchive(rig);
        rig.Zip.SetDoAll(c.doAll);
        rig.Zip.SetRecreateDirs(c.recreateDirs);
        rig.Zip.FilesList().Add(u"*");
        EXPECT_EQ(rig.Zip.UnZip(), c.filesDone);
        EXPECT_EQ(rig.Events, c.events);
        // UnZip empties the mask list after every run, whatever the settings were.
        EXPECT_EQ(rig.Zip.FilesList().Count(), 0);
    }
}

TEST(Extract, MasksMatchStoredPathsWithoutCase)
{
    TExtractRig rig;
    OpenMixedArchive(rig);
    // Both "A.TXT" and "a.txt" match entry 0, yet it is visited once. The announcement is "info 2
    // 3": a.txt and b.txt, with 1 + 2 bytes.
    for (const char16_t* mask : {u"A.TXT", u"a.txt", u"*/b.txt"})
        rig.Zip.FilesList().Add(mask);
    EXPECT_EQ(rig.Zip.UnZip(), 2);
    EXPECT_EQ(rig.Events, (Lines{"info 2 3", "start 0 a.txt", "end 0 a.txt", "start 2 b.txt",
                                 "end 2 b.txt", "complete 2"}));
}

TEST(Extract, UnZipSelectedTakesTheSelectionOnce)
{
    TExtractRig rig;
    OpenMixedArchive(rig);
    rig.Zip.ReadZip();
    rig.Zip.SetEntrySelected(2, true);
    rig.Zip.SetEntrySelected(3, true);
    // "info 2 5" counts b.txt and c.txt, 2 + 3 bytes. The second call finds nothing selected and
    // only announces zero and completes.
    EXPECT_EQ(rig.Zip.UnZipSelected(), 2);
    EXPECT_EQ(rig.Zip.UnZipSelected(), 0);
    EXPECT_EQ(rig.Events, (Lines{"info 2 5", "start 2 b.txt", "end 2 b.txt", "start 3 c.txt",
                                 "end 3 c.txt", "complete 2", "info 0 0", "complete 0"}));
    // The run cleared the flags on the entries, not the count.
    EXPECT_EQ(rig.Zip.NumSelected(), 2);
    rig.Zip.ClearSelected();
    EXPECT_EQ(rig.Zip.NumSelected(), 0);
}

// A run of selected entries visits only the stretch where they stand, which
// must still hold every selected one after a sort or a run that left one.
TEST(Extract, SelectedEntriesAreFoundWhereverTheyStand)
{
    TExtractRig rig;
    OpenMixedArchive(rig);
    rig.Zip.ReadZip();
    rig.Zip.SetEntrySelected(0, true);
    // Each selected entry is extracted once and then loses its flag, so the next selection starts
    // from a single new entry.
    EXPECT_EQ(rig.Zip.UnZipSelected(), 1);
    rig.Zip.SetEntrySelected(3, true);
    EXPECT_EQ(rig.Zip.UnZipSelected(), 1);
    // dir/b.txt moves from third place to the end.
    rig.Zip.SetEntrySelected(2, true);
    // After the sort, the recorder shows b.txt with index 3, its place in the sorted order.
    rig.Zip.Sort(ByName);
    EXPECT_EQ(rig.Zip.UnZipSelected(), 1);
    // Without folders the directory entry stays selected for a later run.
    rig.Zip.Sort(ByNone);
    rig.Zip.SetEntrySelected(1, true);
    // The directory entry is the only one selected, and it is not counted without RecreateDirs,
    // giving "info 0 0".
    EXPECT_EQ(rig.Zip.UnZipSelected(), 0);
    EXPECT_FALSE(rig.Exists("dir"));
    rig.Zip.SetRecreateDirs(true);
    // Now the entry counts, and its size adds nothing: "info 1 0".
    EXPECT_EQ(rig.Zip.UnZipSelected(), 1);
    EXPECT_TRUE(rig.Exists("dir"));
    EXPECT_EQ(rig.Events, (Lines{"info 1 1", "start 0 a.txt", "end 0 a.txt", "complete 1",
                                 "info 1 3", "start 3 c.txt", "end 3 c.txt", "complete 1",
                                 "info 1 2", "start 3 b.txt", "end 3 b.txt", "complete 1",
                                 "info 0 0", "complete 0", "info 1 0", "complete 1"}));
}

TEST(Extract, StopNowEndsTheRunBeforeTheFirstEntry)
{
    TExtractRig rig;
    OpenMixedArchive(rig);
    // Setting StopNow in the announcement skips every entry. Only the complete event still fires,
    // and the mask list is still emptied.
    rig.Zip.OnStartUnZipInfo = [&](TObject*, int32_t, int64_t, bool& StopNow) { StopNow = true; };
    rig.Zip.FilesList().Add(u"*");
    EXPECT_EQ(rig.Zip.UnZip(), 0);
    EXPECT_EQ(rig.Events, Lines{"complete 0"});
    EXPECT_EQ(rig.Zip.FilesList().Count(), 0);
    EXPECT_FALSE(rig.Exists("a.txt"));
}

TEST(Extract, RunRestoresItsSettingsAlsoWhenCancelled)
{
    TScriptedUserInterface ui;
    TExtractRig rig;
    OpenMixedArchive(rig);
    rig.Zip.FilesList().Add(u"*");
    rig.Zip.ReadZip();
    // A cancel seen in the selection pass ends the run before any entry.
    ui.OnProcessMessages = [&] { rig.Zip.CancelTheOperation(); };
    bool busyDuringRun = false;
    TOperationMode modeDuringRun = omZip;
    // The values are read inside the complete handler to show that it fires while the component
    // still reports Busy and omUnZip.
    rig.Zip.OnUnZipComplete = [&](TObject*, int32_t FileCount) {
        rig.Events.push_back("complete " + std::to_string(FileCount));
        busyDuringRun = rig.Zip.Busy();
        modeDuringRun = rig.Zip.OperationMode();
    };

    // MessageOf runs the call and returns the message of the EUserCanceled it throws.
    EXPECT_EQ(Utf16ToUtf8(MessageOf<EUserCanceled>([&] { rig.Zip.UnZip(); })), "User Aborted Operation");
    EXPECT_EQ(rig.Events, Lines{"complete 0"});
    EXPECT_TRUE(busyDuringRun);
    EXPECT_EQ(modeDuringRun, omUnZip);
    // Busy, the operation mode, KeepZipOpen and the mask list are all back to idle values,
    // although the run ended by an exception.
    EXPECT_FALSE(rig.Zip.Busy());
    EXPECT_NE(rig.Zip.OperationMode(), omUnZip);
    EXPECT_FALSE(rig.Zip.KeepZipOpen());
    EXPECT_EQ(rig.Zip.FilesList().Count(), 0);
}

TEST(Extract, DestDirDropsOneTrailingSlashAndAsksForQuestionMark)
{
    TScriptedUserInterface ui;
    TOttar zip(nullptr);
    // Only one trailing slash is dropped, so "/out//" keeps one of its two.
    zip.SetDestDir(u"/out/");
    EXPECT_EQ(zip.DestDir(), u"/out");
    zip.SetDestDir(u"/out//");
    EXPECT_EQ(zip.DestDir(), u"/out/");
    // The scripted folder dialog is cancelled: the folder stays.
    EXPECT_EQ(Utf16ToUtf8(MessageOf<EUserCanceled>([&] { zip.SetDestDir(u"?"); })),
              "User canceled Set Desination Directory");
    EXPECT_EQ(zip.DestDir(), u"/out/");
}

TEST(Extract, MissingDestinationIsCreated)
{
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("a.txt", "a")};
    rig.Open();
    rig.Zip.SetDestDir(rig.Temp / "deep/er/dest");
    rig.Zip.FilesList().Add(u"*");
    EXPECT_EQ(rig.Zip.UnZip(), 1);
    // UnZip created both missing levels above "dest" before writing a.txt.
    EXPECT_TRUE(std::filesystem::exists(rig.Temp.Path() / "deep/er/dest/a.txt"));
}

} // namespace
} // namespace tamarack

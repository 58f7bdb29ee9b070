// The component's surface: defaults, fixed version properties, Assign,
// message routing, the pause wait and a caller's archive stream.
#include <gtest/gtest.h>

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

// Pins what a freshly constructed component reports before any setter, archive name or stream is
// given, so a change to any constructor default shows up here.
TEST(Ottar, DefaultsAfterCreate)
{
    TOttar zip(nullptr);
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(zip.NumDisks(), 1);
    EXPECT_EQ(zip.SortMode(), ByNone);
    EXPECT_EQ(zip.OEMConvert(), oemFlexible);
    EXPECT_TRUE(zip.DoProcessMessages());
    EXPECT_TRUE(zip.RetainAttributes());
    EXPECT_TRUE(zip.CheckDiskLabels());
    EXPECT_EQ(zip.BufferedStreamSize(), 8192);
    EXPECT_EQ(zip.OverwriteMode(), Prompt);
    EXPECT_EQ(zip.IncompleteZipMode(), izAssumeMulti);
    EXPECT_EQ(zip.MultiMode(), mmNone);
    EXPECT_EQ(zip.BlockMode(), bmStandard);
    EXPECT_EQ(zip.OperationMode(), omZip);
    EXPECT_FALSE(zip.Busy());
    EXPECT_FALSE(zip.KeepZipOpen());
    EXPECT_FALSE(zip.ZipHasComment());
    EXPECT_FALSE(zip.isZip64());
    EXPECT_EQ(zip.ZipSize(), 0) << "no archive named: nothing is opened";
    EXPECT_EQ(zip.ArchiveStream(), nullptr);
}

// The setters and Loaded both run, yet the getters still report 451, build 1 and "Release": the
// version properties are fixed and writes to them are dropped. These expectations must change
// together with the component's own version values.
TEST(Ottar, VersionPropertiesIgnoreWrites)
{
    TOttar zip(nullptr);
    zip.SetThisVersion(500);
    zip.SetThisBuild(7);
    zip.SetThisReleaseLevel(u"Beta");
    // Loaded runs after the writes, so the fixed values must also hold once loading has finished.
    zip.Loaded();
    EXPECT_EQ(zip.ThisVersion(), 451);
    EXPECT_EQ(zip.ThisBuild(), 1);
    EXPECT_EQ(zip.ThisReleaseLevel(), u"Release");
}

// Assign carries over the archive name, paths, lists, modes and most flags, plus the progress and
// CRC events. It leaves the password, OEM conversion, block mode, flush-on-close and the message
// and decrypt handlers at the target's defaults.
TEST(Ottar, AssignCopiesSettingsAndMostEvents)
{
    TOttar source(nullptr);
    source.SetZipName(u"some/archive.zip");
    source.SetRootDir(u"root");
    source.SetSortMode(ByDate);
    source.SetRecreateDirs(true);
    source.SetOverwriteMode(Always);
    source.FilesList().Add(u"*.txt");
    source.RelativePathList().Add(u"docs");
    source.SetDoAll(true);
    source.SetIncompleteZipMode(izAssumeBad);
    source.SetKeepZipOpen(true);
    source.SetDoProcessMessages(false);
    source.SetRetainAttributes(false);
    source.SetReplaceReadOnly(true);
    source.SetPassword("secret");
    source.SetOEMConvert(oemNever);
    source.SetBlockMode(bmClassic);
    source.SetFlushFilesOnClose(true);
    // Each handler appends its own tag, so calling the copy's handlers later proves which closures
    // were copied, not just that some handler was set.
    std::vector<std::string> raised;
    source.OnTotalPercentDone = [&](TObject*, int32_t) { raised.push_back("total"); };
    source.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t) { raised.push_back("crc"); };
    source.OnHandleMessage = [&](TObject*, int32_t, const String&, const String&, uint32_t,
                                 int32_t&) { raised.push_back("message"); };
    source.OnDecrypt = [&](TObject*, uint8_t*, int32_t, const RawBytes&) { raised.push_back("decrypt"); };

    TOttar copy(nullptr);
    copy.Assign(&source);
    EXPECT_EQ(copy.ZipName(), u"some/archive.zip");
    EXPECT_EQ(copy.RootDir(), source.RootDir());
    EXPECT_EQ(copy.SortMode(), ByDate);
    EXPECT_TRUE(copy.RecreateDirs());
    EXPECT_EQ(copy.OverwriteMode(), Always);
    ASSERT_EQ(copy.FilesList().Count(), 1);
    EXPECT_EQ(copy.FilesList()[0], u"*.txt");
    // "docs" is expected at index 1, so the list already holds one entry ahead of it; the count is
    // compared with the source's rather than with a fixed number.
    ASSERT_EQ(copy.RelativePathList().Count(), source.RelativePathList().Count());
    EXPECT_EQ(copy.RelativePathList()[1], u"docs");
    EXPECT_TRUE(copy.DoAll());
    EXPECT_EQ(copy.IncompleteZipMode(), izAssumeBad);
    EXPECT_TRUE(copy.KeepZipOpen());
    EXPECT_FALSE(copy.DoProcessMessages());
    EXPECT_FALSE(copy.RetainAttributes());
    EXPECT_TRUE(copy.ReplaceReadOnly());
    // Not copied:
    EXPECT_EQ(copy.Password(), "");
    // oemFlexible is the constructor default seen in DefaultsAfterCreate, so the source's oemNever
    // was not carried over.
    EXPECT_EQ(copy.OEMConvert(), oemFlexible);
    EXPECT_EQ(copy.BlockMode(), bmStandard);
    EXPECT_FALSE(copy.FlushFilesOnClose());
    EXPECT_FALSE(copy.OnHandleMessage);
    EXPECT_FALSE(copy.OnDecrypt);

    // Calling the copy's handlers runs the source's closures, which push into the same raised
    // vector.
    copy.OnTotalPercentDone(&copy, 50);
    copy.OnBadCRC(&copy, 1, 2, 0);
    EXPECT_EQ(raised, (std::vector<std::string>{"total", "crc"}));

    // Assign from an object that is not a TOttar raises EConvertError, as a string list shows
    // here.
    TStringList notAComponent;
    EXPECT_THROW(copy.Assign(&notAComponent), EConvertError);
}

// Without OnHandleMessage, HandleMessage shows a box through the installed user interface and
// returns its answer. With a handler assigned, the handler alone decides and no box is shown.
TEST(Ottar, MessagesGoToTheHandlerOrToAMessageBox)
{
    // The scripted interface records each box and sleep as a line in Calls and answers every box
    // with MessageBoxAnswer.
    TScriptedUserInterface ui;
    ui.MessageBoxAnswer = idYes;
    TOttar zip(nullptr);
    EXPECT_EQ(zip.HandleMessage(196, u"Replace existing file a.txt?", u"File Exists Alert", mbYesNo),
              idYes);
    // The box line joins the text, the caption and the flags as a number: mbYesNo shows as 4.
    EXPECT_EQ(ui.Calls,
              std::vector<std::string>{"box Replace existing file a.txt? | File Exists Alert | 4"});

    std::vector<std::string> handled;
    zip.OnHandleMessage = [&](TObject* sender, int32_t id, const String& msg1, const String& msg2,
                              uint32_t flags, int32_t& answer) {
        EXPECT_EQ(sender, &zip);
        handled.push_back(std::to_string(id) + " " + Utf16ToUtf8(msg1) + " | " +
                          Utf16ToUtf8(msg2) + " | " + std::to_string(flags));
        // Only id 196 gets an answer, so 197 leaves the answer untouched and HandleMessage returns
        // 0.
        if (id == 196)
            answer = idYes;
    };
    EXPECT_EQ(zip.HandleMessage(196, u"Replace?", u"Alert", mbYesNo), idYes);
    EXPECT_EQ(zip.HandleMessage(197, u"Unknown Compression Method", u"Zip Error", mbOK), 0)
        << "a handler that leaves the answer alone answers 0";
    EXPECT_EQ(handled, (std::vector<std::string>{"196 Replace? | Alert | 4",
                                                 "197 Unknown Compression Method | Zip Error | 0"}));
    EXPECT_EQ(ui.Calls.size(), 1u) << "no box while a handler is assigned";

    TOttar headless(nullptr);
    // With no user interface installed, DefaultHandleMessage falls back to a negative answer:
    // idCancel for an OK/Cancel prompt and idNo for a Yes/No one.
    SetUserInterface(nullptr);
    EXPECT_EQ(headless.DefaultHandleMessage(184, u"Please insert disk 2", u"", mbOKCancel), idCancel);
    EXPECT_EQ(headless.DefaultHandleMessage(196, u"Replace?", u"Alert", mbYesNo), idNo);
    SetUserInterface(&ui);
}

// WaitWhilePaused sleeps 1000 once even when nothing is paused, then keeps sleeping while paused.
// A cancel lifts the pause, so the wait returns after the sleep during which the cancel came.
TEST(Ottar, WaitWhilePausedSleepsAtLeastOnceAndIgnoresCancel)
{
    TScriptedUserInterface ui;
    TOttar zip(nullptr);
    zip.WaitWhilePaused();
    EXPECT_EQ(ui.Calls, std::vector<std::string>{"sleep 1000"});

    ui.Calls.clear();
    zip.PauseTheOperation();
    // On the second sleep Calls already holds two lines, so the call is recorded before OnSleep
    // runs; the cancel fires then, and exactly two sleeps are expected.
    ui.OnSleep = [&] {
        if (ui.Calls.size() == 2)
            zip.CancelTheOperation();  // also lifts the pause
    };
    zip.WaitWhilePaused();
    EXPECT_EQ(ui.Calls, (std::vector<std::string>{"sleep 1000", "sleep 1000"}));
}

// A stream set with SetArchiveStream is read in place of a file and turns KeepZipOpen on. ClearZip
// keeps it, while setting nullptr or a ZipName drops it, and the component's destructor leaves it
// alive.
TEST(Ottar, CallersStreamIsReadButNeverFreed)
{
    TZipWriter writer;
    writer.Entries.push_back(StoredEntry("a.txt", "alpha"));
    writer.Comment = "streamed";
    TMemoryStream stream;
    // The memory stream is filled with the bytes TZipWriter made: one stored entry plus an archive
    // comment.
    LoadStream(stream, writer.Bytes());
    {
        TOttar zip(nullptr);
        zip.SetArchiveStream(&stream);
        EXPECT_TRUE(zip.KeepZipOpen());
        zip.ReadZip();
        EXPECT_EQ(zip.Count(), 1);
        EXPECT_EQ(zip.ArchiveStream(), &stream);
        EXPECT_EQ(zip.ZipComment(), "streamed");
        // ZipSize is the length of the whole stream, the byte count the writer produced.
        EXPECT_EQ(zip.ZipSize(), int64_t(writer.Bytes().size()));
        zip.ClearZip();
        EXPECT_EQ(zip.ArchiveStream(), &stream) << "clearing keeps a caller's stream";
        zip.ReadZip();
        EXPECT_EQ(zip.Count(), 1);

        zip.SetArchiveStream(nullptr);
        EXPECT_EQ(zip.ArchiveStream(), nullptr);
        EXPECT_EQ(zip.Count(), 0);
        zip.SetArchiveStream(&stream);
        // Naming a file archive detaches the caller's stream, so ArchiveStream is nullptr again.
        zip.SetZipName(u"elsewhere.zip");
        EXPECT_EQ(zip.ArchiveStream(), nullptr);
        // The stream is attached again before the block ends, so the destructor runs with a
        // caller's stream still set; the checks after the block show the stream survived it.
        zip.SetArchiveStream(&stream);
    }
    // Still usable: the component left it to its owner.
    stream.SetPosition(0);
    EXPECT_EQ(stream.Size(), int64_t(writer.Bytes().size()));
}

// Exception messages come from the message table by id and are compared verbatim, spelling
// included, so any change to the table's text must change these expectations.
TEST(Ottar, ExceptionTextsComeFromTheMessageTable)
{
    struct Case { int32_t id; String text; };
    const Case cases[] = {
        {UserAbortedMsg, u"User Aborted Operation"},
        {CanceledDestDirMsg, u"User canceled Set Desination Directory"},
        {CantWriteUCFMsg, u"Cant write uncompressed file"},
        {OfMultiDiskSetMsg, u" of the multi-disk set."},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the id of the case that failed.
        SCOPED_TRACE(c.id);
        EXPECT_EQ(EUserCanceled(c.id).Message(), c.text);
    }
    // An id missing from the table yields an empty string rather than an exception.
    EXPECT_EQ(LoadMessage(180), u"") << "180 is not in the table";
}

} // namespace
} // namespace tamarack

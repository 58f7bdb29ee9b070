/*
 * Extracts entries to targets other than the destination folder: a stream owned by the caller,
 * memory the engine allocates, a buffer the caller supplies, and buffers handed over through
 * OnGetNextBuffer as they fill. CheckArchive runs entries through the same checks without writing
 * any files. Each test builds its archive in a TExtractRig, opens it, and compares the returned
 * counts, the recorded events and the target bytes. Where a test checks rig.Dest(), that folder
 * must never appear.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "platform/Classes.h"
#include "platform/Text.h"
#include "tests/ExtractRig.h"
#include "tests/TestSupport.h"

namespace tamarack {
namespace {

std::string Contents(const TMemoryStream& Stream)
{
    return std::string(Stream.Data().begin(), Stream.Data().end());
}

TEST(StreamTarget, EntryGoesToTheCallersStreamFromItsStart)
{
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("a.txt", "0123456789"), DeflatedEntry("b.txt", "short")};
    rig.Open();
    {
        SCOPED_TRACE("a mask of spaces selects nothing");
        TMemoryStream stream;
        // A mask made only of blanks selects no entry, and a null stream extracts nothing.
        EXPECT_EQ(rig.Zip.UnZipToStream(&stream, u"  \t"), 0);
        EXPECT_EQ(rig.Zip.UnZipToStream(nullptr, u"a.txt"), 0);
        EXPECT_EQ(stream.Size(), 0);
    }
    {
        SCOPED_TRACE("an empty stream ends with the entry");
        TMemoryStream stream;
        EXPECT_EQ(rig.Zip.UnZipToStream(&stream, u"a.txt"), 1);
        EXPECT_EQ(Contents(stream), "0123456789");
    }
    {
        SCOPED_TRACE("a longer stream keeps its length");
        TMemoryStream stream;
        // The stream holds 26 bytes first. The entry is written from position 0 without
        // truncating, so "short" replaces "abcde" and the other 21 bytes remain.
        stream.Write("abcdefghijklmnopqrstuvwxyz", 26);
        EXPECT_EQ(rig.Zip.UnZipToStreamByIndex(&stream, 1), 1);
        EXPECT_EQ(Contents(stream), "shortfghijklmnopqrstuvwxyz");
    }
    // The archive has only two entries, so index 7 raises EListError instead of returning 0.
    EXPECT_EQ(MessageOf<EListError>([&] { TMemoryStream s; rig.Zip.UnZipToStreamByIndex(&s, 7); }),
              u"Index 7 is out of range");
    EXPECT_FALSE(std::filesystem::exists(rig.Dest()));
}

TEST(MemoryTarget, EngineMemoryHoldsTheEntryAndAZero)
{
    TExtractRig rig;
    TZipEntryRecipe badCrc = StoredEntry("bad.txt", "abcdefghij");
    badCrc.Crc = 0x12345678;
    // 8 TiB announced, 10 bytes there: nothing may be allocated for the claim.
    TZipEntryRecipe liar = StoredEntry("liar.txt", "0123456789");
    liar.UncompressedSize = liar.CompressedSize = 0xFFFFFFFF;
    // With both size fields set to 0xFFFFFFFF, the Zip64 extra supplies 2^43 bytes uncompressed
    // against 10 bytes compressed.
    liar.Extra = Zip64Extra({uint64_t(1) << 43, 10});
    const std::string big = NoiseBytes(100000);
    rig.Archive.Entries = {StoredEntry("ten.txt", "0123456789"), badCrc, liar, DeflatedEntry("big.txt", big)};
    rig.Open();
    rig.RecordEvents();

    uint8_t* buffer = nullptr;
    EXPECT_EQ(rig.Zip.UnZipToBuffer(buffer, u"ten.txt"), 1);
    ASSERT_NE(buffer, nullptr);
    // Engine memory is one byte longer than the entry and ends in a zero, so 11 bytes are
    // compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 11), std::string("0123456789\0", 11));
    std::free(buffer);

    // Only the check failed: the data as decoded is kept.
    buffer = nullptr;
    rig.Events.clear();
    EXPECT_EQ(rig.Zip.UnZipToBuffer(buffer, u"bad.txt"), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "abcdefghij");
    std::free(buffer);
    // The bad-CRC event for index 1 must still be reported even though the data was kept.
    EXPECT_NE(std::find_if(rig.Events.begin(), rig.Events.end(),
                           [](const std::string& e) { return e.rfind("badcrc 1", 0) == 0; }),
              rig.Events.end());

    // The size claimed is never allocated; short data keeps no memory.
    buffer = nullptr;
    EXPECT_EQ(rig.Zip.UnZipToBuffer(buffer, u"liar.txt"), 0);
    EXPECT_EQ(buffer, nullptr);

    // Several entries: each gets its own memory, the last one kept is returned.
    buffer = nullptr;
    // All four names match "*.txt", but only ten.txt and big.txt succeed. The buffer returned is
    // big.txt's, checked here with its 100001 bytes.
    EXPECT_EQ(rig.Zip.UnZipToBuffer(buffer, u"*.txt"), 2);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), big.size() + 1), big + '\0');
    std::free(buffer);
}

TEST(MemoryTarget, CallersBufferIsNeverOverrun)
{
    TExtractRig rig;
    rig.Archive.Entries = {StoredEntry("a.txt", "12345"), StoredEntry("b.txt", "abc"),
                           StoredEntry("c.txt", "a much longer entry")};
    rig.Open();
    rig.RecordEvents();
    // Exactly as large as the first entry: the third does not fit.
    std::vector<uint8_t> memory(5, '-');
    uint8_t* buffer = memory.data();
    EXPECT_EQ(rig.Zip.UnZipToBuffer(buffer, u"*"), 2);
    EXPECT_EQ(buffer, memory.data());
    EXPECT_EQ(std::string(memory.begin(), memory.end()), "abc45");
    EXPECT_EQ(rig.Zip.LastEntryFailure().Detail, u"the entry is larger than the buffer given for it");
    EXPECT_NE(std::find(rig.Events.begin(), rig.Events.end(), "skip srCreateError 2 c.txt"), rig.Events.end());
}

struct THandOverCase {
    const char* what;
    int32_t bufferLength;
    size_t size;
    // This is the number of the hand-over after which the handler sets Quit.
    int quitAtHandOver;  // 0: never
    std::vector<std::string> handOvers;
};

TEST(MemoryTarget, BuffersAreHandedOverAsTheyFill)
{
    // The last hand-over of an entry arrives with Quit already set by the engine. A full final
    // buffer takes that flag itself, with no empty hand-over after it. Quitting early still counts
    // the entry as extracted.
    const THandOverCase cases[] = {
        {"25 bytes in buffers of 10", 10, 25, 0,
         {"used 10, buffer 1, quit 0: ABCDEFGHIJ", "used 10, buffer 2, quit 0: KLMNOPQRST",
          "used 5, buffer 3, quit 1: UVWXY"}},
        {"20 bytes: the last buffer is full at the end", 10, 20, 0,
         {"used 10, buffer 1, quit 0: ABCDEFGHIJ", "used 10, buffer 2, quit 1: KLMNOPQRST"}},
        {"quitting early ends the entry as done", 10, 25, 1, {"used 10, buffer 1, quit 0: ABCDEFGHIJ"}},
    };
    for (const THandOverCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        const std::string data = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, c.size);
        rig.Archive.Entries = {DeflatedEntry("dir/name.txt", data)};
        rig.Open();
        std::vector<std::string> handOvers;
        rig.Zip.SetBufferLength(c.bufferLength);
        rig.Zip.OnGetNextBuffer = [&](TObject*, uint8_t*& Buffer, const String& FName, int32_t AmountUsed,
                                      int32_t BufferNum, bool& Quit) {
            EXPECT_EQ(FName, u"dir/name.txt");
            handOvers.push_back("used " + std::to_string(AmountUsed) + ", buffer " + std::to_string(BufferNum)
                                + ", quit " + std::to_string(Quit) + ": " + std::string(Buffer, Buffer + AmountUsed));
            if (int(handOvers.size()) == c.quitAtHandOver)
                Quit = true;
        };
        // The caller's memory is exactly one buffer long, so every hand-over reuses it.
        std::vector<uint8_t> memory(size_t(c.bufferLength));
        uint8_t* buffer = memory.data();
        EXPECT_EQ(rig.Zip.UnZipToBuffer(buffer, u"*"), 1);
        EXPECT_EQ(handOvers, c.handOvers);
    }
}

// A directory entry, two good files and, when asked, one with a wrong CRC.
TExtractRig& OpenCheckedArchive(TExtractRig& Rig, bool WithBadCrc)
{
    // The optional bad.txt is appended fourth, which is why the bad-CRC event looked for below
    // carries index 3.
    Rig.Archive.Entries = {DirectoryEntry("dir/"), StoredEntry("dir/a.txt", "aaa"), DeflatedEntry("b.txt", "bbbb")};
    if (WithBadCrc) {
        TZipEntryRecipe bad = StoredEntry("bad.txt", "data");
        bad.Crc = 1;
        Rig.Archive.Entries.push_back(bad);
    }
    Rig.Open();
    Rig.RecordEvents();
    return Rig;
}

TEST(CheckArchive, PassesOnlyWhenEveryEntryPassesAndWritesNothing)
{
    for (bool withBadCrc : {false, true}) {
        SCOPED_TRACE(withBadCrc ? "one bad CRC" : "all good");
        TExtractRig rig;
        OpenCheckedArchive(rig, withBadCrc);
        rig.Zip.SetDoAll(false);
        rig.Zip.SetRecreateDirs(false);
        EXPECT_EQ(rig.Zip.CheckArchive(), !withBadCrc);
        const bool badCrcReported = std::any_of(rig.Events.begin(), rig.Events.end(),
                                                [](const std::string& e) { return e.rfind("badcrc 3", 0) == 0; });
        EXPECT_EQ(badCrcReported, withBadCrc);
        EXPECT_FALSE(std::filesystem::exists(rig.Dest()));
        // CheckArchive must hand back DoAll, RecreateDirs and DestDir as they were before the
        // call.
        EXPECT_FALSE(rig.Zip.DoAll());
        EXPECT_FALSE(rig.Zip.RecreateDirs());
        EXPECT_EQ(rig.Zip.DestDir(), rig.Temp / "dest");
    }
}

TEST(CheckArchive, SettingsComeBackAfterACancel)
{
    TExtractRig rig;
    OpenCheckedArchive(rig, false);
    rig.Zip.SetDoAll(false);
    rig.Zip.SetRecreateDirs(false);
    // Canceling from OnStartUnZip makes CheckArchive throw, and the settings must still be
    // restored afterwards.
    rig.Zip.OnStartUnZip = [&](TObject*, int32_t, String&, bool&) { rig.Zip.CancelTheOperation(); };
    EXPECT_THROW(rig.Zip.CheckArchive(), EUserCanceled);
    EXPECT_FALSE(rig.Zip.DoAll());
    EXPECT_FALSE(rig.Zip.RecreateDirs());
    EXPECT_EQ(rig.Zip.DestDir(), rig.Temp / "dest");
    EXPECT_FALSE(std::filesystem::exists(rig.Dest()));
}

TEST(CheckArchive, JudgesLinksAsAnExtractionWould)
{
    for (bool restoreSymlinks : {true, false}) {
        SCOPED_TRACE(restoreSymlinks ? "links made" : "links are files holding their targets");
        TExtractRig rig;
        TZipEntryRecipe inside = StoredEntry("in/ok", "../a.txt");
        TZipEntryRecipe outside = StoredEntry("in/out", "../../etc/passwd");
        // Octal 0120777 in the upper 16 bits is the Unix symlink mode, so each entry's data is its
        // link target. "../a.txt" from in/ stays inside the destination, while "../../etc/passwd"
        // leaves it.
        inside.ExternalAttributes = outside.ExternalAttributes = 0120777u << 16;
        rig.Archive.Entries = {StoredEntry("a.txt", "a"), inside, outside};
        rig.Zip.SetRestoreSymlinks(restoreSymlinks);
        rig.Open();
        std::vector<std::string> refused;
        rig.Zip.OnSkippingFile = [&](TObject*, TSkipReason, const String&, int32_t Index, bool&) {
            if (rig.Zip.LastEntryFailure().Fault == efUnsafeLink)
                refused.push_back(Utf16ToUtf8(rig.Zip.EntryFullName(Index)));
        };
        // Only when links are restored is in/out refused as efUnsafeLink, which makes CheckArchive
        // fail. Stored as plain files, both links pass.
        EXPECT_EQ(rig.Zip.CheckArchive(), !restoreSymlinks);
        EXPECT_EQ(refused, restoreSymlinks ? std::vector<std::string>{"in/out"} : std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(rig.Dest()));
    }
}

} // namespace
} // namespace tamarack

/*
 * Reads ZIP archives split over several parts through TOttar: numbered parts ending in .zip, and
 * spanned sets where one file name is refilled disk by disk. MixedArchive builds one archive with
 * a stored entry, a deflated entry, a traditionally encrypted entry and an AES entry, and records
 * where its records lie. SplitIntoDisks cuts those bytes at chosen offsets, and WriteSplitSet
 * writes the pieces so that ReadZip can open the last one. The tests cover extraction at many cut
 * points, checking at every single cut, buffer and stream targets across disks, part naming, the
 * disk-request handlers with their cancels, and a central header naming a disk past the end.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/ZipRecords.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/Ottar.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "tests/ExtractRig.h"
#include "tests/SplitSet.h"
#include "tests/TestSupport.h"
#include "tests/ZipCrypt.h"

namespace tamarack {
namespace {

// Text without the byte pairs of record signatures, so that positions of
// records can be found by searching.
std::string Prose(size_t Count)
{
    static const std::string words = "Die Pipeline liest Teile von Disketten und schreibt Dateien. ";
    std::string out;
    while (out.size() < Count)
        out += words + std::to_string(out.size()) + "\n";
    // The last appended line is cut so the text is exactly Count bytes long.
    out.resize(Count);
    return out;
}

struct TSetArchive {
    TZipWriter Writer;
    std::vector<std::pair<std::string, std::string>> Files;
    std::string Bytes;
    // Positions in the set (the marker counted): each entry's local header,
    // and the directory.
    std::vector<size_t> Local;
    size_t Central = 0;
};

// A stored, a deflated, a traditionally encrypted and an AES entry.
TSetArchive MixedArchive()
{
    TSetArchive a;
    a.Files = {{"a.txt", Prose(3000)}, {"b.txt", NoiseBytes(90000)}, {"c.txt", Prose(5000)}, {"d.txt", Prose(4000)}};
    a.Writer.Entries = {StoredEntry("a.txt", a.Files[0].second), DeflatedEntry("b.txt", a.Files[1].second),
                        TraditionalEncrypted(DeflatedEntry("c.txt", a.Files[2].second), "secret"),
                        AesEncrypted(StoredEntry("d.txt", a.Files[3].second), "secret", 3)};
    a.Writer.Entries[0].Comment = "Kommentar zu a";
    a.Bytes = a.Writer.Bytes();
    // Each local-header signature found is stored as its offset plus 4, so the position points at
    // the same byte once the set's leading marker is in front.
    for (size_t at = a.Bytes.find("PK\x03\x04"); at != std::string::npos; at = a.Bytes.find("PK\x03\x04", at + 4))
        a.Local.push_back(at + 4);
    // Only the first central signature is needed; it marks where the directory begins.
    a.Central = a.Bytes.find("PK\x01\x02") + 4;
    return a;
}

// Writes the parts as NAME.z01, NAME.z02, ... and NAME.zip; answers the
// path of the last one.
String WriteSplitSet(const TTempDir& Temp, const std::vector<std::string>& Parts, const std::string& Stem = "set")
{
    for (size_t i = 0; i < Parts.size(); ++i) {
        char suffix[24];
        // The format gives at least two digits, so parts 1 to 9 become .z01 to .z09 and part 100
        // becomes .z100.
        std::snprintf(suffix, sizeof suffix, ".z%02zu", i + 1);
        // The final piece always gets .zip, which is the file that ReadZip opens.
        const std::string name = Stem + (i + 1 == Parts.size() ? std::string(".zip") : std::string(suffix));
        std::ofstream(Temp.Path() / name, std::ios::binary) << Parts[i];
    }
    return Temp / (Stem + ".zip");
}

std::string ReadFile(const std::filesystem::path& Path)
{
    std::ifstream file(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct TCutCase {
    const char* what;
    std::vector<size_t> cuts;
};

std::vector<TCutCase> CutCases(const TSetArchive& A)
{
    // Local[2] is c.txt's header, plus 30 bytes of fixed part and 5 for the name. For nameC + 5 to
    // land inside the 12-byte encryption header, c.txt's local header must carry no extra field.
    const size_t nameC = A.Local[2] + 30 + 5;
    std::vector<TCutCase> cases = {
        {"inside the first local header", {14}},
        {"at a local header", {A.Local[1]}},
        {"inside a name", {A.Local[1] + 31}},
        {"inside deflated data", {A.Local[1] + 20000}},
        {"inside the traditional encryption header", {nameC + 5}},
        {"inside the AES salt", {A.Local[3] + 30 + 5 + 11 + 3}},
        {"inside the AES authentication code", {A.Central - 4}},
        {"inside the fixed part of a central header", {A.Central + 20}},
        {"inside a central header's name", {A.Central + 46 + 2}},
        {"inside a central header's comment", {A.Central + 46 + 5 + 4}},
        {"inside a central header's extra field", {A.Bytes.find("d.txt", A.Central) + 4 + 5 + 6}},
        {"the directory over three disks", {A.Central + 30, A.Central + 100, A.Central + 180}},
    };
    // This yields one cut per 7000 bytes, all strictly before the directory, so the entries' data
    // is spread over many disks.
    TCutCase many{"every 7000 bytes", {}};
    for (size_t cut = 7000; cut < A.Central; cut += 7000)
        many.cuts.push_back(cut);
    cases.push_back(many);
    return cases;
}

TEST(MultiDisk, SplitSetExtractsWhereverItIsCut)
{
    const TSetArchive archive = MixedArchive();
    // Each cut set gets a fresh temp folder and a fresh TOttar, so parts left from one case cannot
    // satisfy the next.
    for (const TCutCase& c : CutCases(archive)) {
        SCOPED_TRACE(c.what);
        TTempDir temp;
        const std::vector<std::string> parts = SplitIntoDisks(archive.Bytes, c.cuts);
        TOttar zip(nullptr);
        zip.SetZipName(WriteSplitSet(temp, parts));
        zip.SetDestDir(temp / "dest");
        zip.SetPassword(RawBytes("secret"));
        zip.ReadZip();
        ASSERT_EQ(zip.Count(), 4);
        // A set of numbered files read by name is expected in block mode, with one disk per
        // written part.
        EXPECT_EQ(zip.MultiMode(), mmBlocks);
        EXPECT_EQ(zip.NumDisks(), int32_t(parts.size()));
        // Entry 0's comment sits in the central directory, so it is read across whatever cuts land
        // there.
        EXPECT_EQ(zip.EntryComment(0), "Kommentar zu a");
        zip.FilesList().Add(u"*");
        EXPECT_EQ(zip.UnZip(), 4);
        for (const auto& [name, content] : archive.Files)
            EXPECT_EQ(ReadFile(temp.Path() / "dest" / name), content) << name;
    }
}

// Every single cut before the end record: inside each record, each
// encryption header, each authentication code, the data of each method and
// the directory.
TEST(MultiDisk, EveryCutTestsClean)
{
    // The archive is kept small so that every cut position, each making a two-part set, can be
    // checked in turn.
    TZipWriter writer;
    writer.Entries = {StoredEntry("a.txt", Prose(300)), DeflatedEntry("b.txt", NoiseBytes(700)),
                      TraditionalEncrypted(DeflatedEntry("c.txt", Prose(500)), "secret"),
                      AesEncrypted(DeflatedEntry("d.txt", Prose(400)), "secret", 1)};
    const std::string bytes = writer.Bytes();
    // The end record starts EndOfCentralSize bytes before the end; the added 4 counts the set's
    // leading marker. Cuts therefore run from byte 1 up to the first byte of the end record.
    const size_t endRecord = bytes.size() - EndOfCentralSize + 4;
    // One temp folder serves every cut, since each two-part set overwrites set.z01 and set.zip.
    TTempDir temp;
    for (size_t cut = 1; cut <= endRecord; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        TOttar zip(nullptr);
        zip.SetZipName(WriteSplitSet(temp, SplitIntoDisks(bytes, {cut})));
        zip.SetPassword(RawBytes("secret"));
        int failures = 0;
        // CheckArchive returning true is not enough: a CRC report or a skip of any entry also
        // counts as a failure.
        zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t) { ++failures; };
        zip.OnSkippingFile = [&](TObject*, TSkipReason, const String&, int32_t, bool&) { ++failures; };
        ASSERT_TRUE(zip.CheckArchive());
        ASSERT_EQ(failures, 0);
    }
}

TEST(MultiDisk, OneEntryOfASetAndBufferHandOversOnIt)
{
    const TSetArchive archive = MixedArchive();
    TTempDir temp;
    TOttar zip(nullptr);
    // Four cuts give five parts; the 90000 bytes of noise in b.txt stay about that size, so they
    // span several disks.
    zip.SetZipName(WriteSplitSet(temp, SplitIntoDisks(archive.Bytes, {7000, 30000, 60000, 90000})));
    zip.ReadZip();

    // An entry that starts on the second disk and ends on the fourth, given
    // out in buffers of 1000 bytes: counting buffers must not move the disk.
    std::string handedOver;
    int32_t lastBufferNum = 0;
    zip.SetBufferLength(1000);
    zip.OnGetNextBuffer = [&](TObject*, uint8_t*& Buffer, const String&, int32_t AmountUsed, int32_t BufferNum,
                              bool&) {
        handedOver.append(reinterpret_cast<const char*>(Buffer), size_t(AmountUsed));
        lastBufferNum = BufferNum;
    };
    uint8_t* buffer = nullptr;
    EXPECT_EQ(zip.UnZipToBuffer(buffer, u"b.txt"), 1);
    // The engine allocated this buffer itself, because it was passed in as null; the test releases
    // it with std::free.
    std::free(buffer);
    EXPECT_EQ(handedOver, archive.Files[1].second);
    // 90000 bytes in buffers of 1000 bytes make 90 hand-overs, so the last BufferNum must be 90.
    EXPECT_EQ(lastBufferNum, 90);

    // After the buffered run moved through later disks, a.txt on the first disk must still be
    // readable into a stream.
    TMemoryStream stream;
    EXPECT_EQ(zip.UnZipToStream(&stream, u"a.txt"), 1);
    EXPECT_EQ(std::string(stream.Data().begin(), stream.Data().end()), archive.Files[0].second);
}

TEST(MultiDisk, OpenDiskMovesToThePartAndNamesIt)
{
    const TSetArchive archive = MixedArchive();
    TTempDir temp;
    TOttar zip(nullptr);
    zip.SetZipName(WriteSplitSet(temp, SplitIntoDisks(archive.Bytes, {7000, 30000})));
    zip.ReadZip();
    std::vector<std::string> asked;
    // The handler records each part number and type as the engine passes them, then leaves the
    // naming to the default.
    zip.OnFileNameForSplitPart = [&](TObject* Sender, String& FName, int32_t PartNum, TSplitPartType SplitType) {
        asked.push_back(std::to_string(PartNum) + " " + std::to_string(int(SplitType)));
        zip.DefaultFileNameForSplitPart(Sender, FName, PartNum, SplitType);
    };
    zip.AskForNewDisk(2);
    EXPECT_EQ(zip.ZipName(), temp / "set.z02");
    zip.AskForNewDisk(1);
    EXPECT_EQ(zip.ZipName(), temp / "set.z01");
    // Outside a run the last part is named like the others.
    EXPECT_THROW(zip.AskForNewDisk(3), EFOpenError);
    // Part 3 arrives with the same type as part 2, so it is named set.z03, a file that does not
    // exist.
    EXPECT_EQ(asked, (std::vector<std::string>{"2 1", "1 0", "3 1"}));
}

// The name comes in without an extension. Standard mode gives .zNN and a plain .zip for the last
// part; classic mode numbers every part, the last one too, and widens past three digits.
TEST(MultiDisk, SplitPartNames)
{
    struct TCase {
        TBlockMode mode;
        int32_t part;
        TSplitPartType type;
        const char16_t* name;
    };
    const TCase cases[] = {
        {bmStandard, 1, spFirst, u"/bak/data.z01"},    {bmStandard, 2, spMiddle, u"/bak/data.z02"},
        {bmStandard, 3, spLast, u"/bak/data.zip"},     {bmStandard, 100, spMiddle, u"/bak/data.z100"},
        {bmClassic, 1, spFirst, u"/bak/data.001"},     {bmClassic, 3, spLast, u"/bak/data.003"},
        {bmClassic, 1000, spMiddle, u"/bak/data.1000"},
    };
    TOttar zip(nullptr);
    for (const TCase& c : cases) {
        zip.SetBlockMode(c.mode);
        String name = u"/bak/data";
        zip.DefaultFileNameForSplitPart(&zip, name, c.part, c.type);
        EXPECT_EQ(name, c.name);
    }
}

// A spanned set: every disk holds a file of the same name. The test plays
// the user who swaps the disk when asked.
struct TSpannedSet {
    // Every disk is written to the same backup.zip, as if one drive had its disk swapped.
    TTempDir Temp;
    TSetArchive Archive = MixedArchive();
    std::vector<std::string> Parts = SplitIntoDisks(Archive.Bytes, {20000, 50000, 80000});
    TOttar Zip{nullptr};

    void InsertDisk(size_t Number) { std::ofstream(Temp.Path() / "backup.zip", std::ios::binary) << Parts[Number - 1]; }

    void Open()
    {
        // The last disk goes in first because ReadZip finds the directory at the end of the set.
        InsertDisk(Parts.size());
        Zip.SetZipName(Temp / "backup.zip");
        // Span mode is set by hand, since a single file name gives no hint of the other disks.
        Zip.SetMultiMode(mmSpan);
        Zip.SetDestDir(Temp / "dest");
        Zip.SetPassword(RawBytes("secret"));
        Zip.ReadZip();
        Zip.FilesList().Add(u"*");
    }
};

TEST(MultiDisk, SpannedSetAsksForEachDisk)
{
    TSpannedSet set;
    std::vector<std::string> questions;
    set.Zip.OnHandleMessage = [&](TObject*, int32_t MessageID, const String& Msg1, const String&, uint32_t flags,
                                  int32_t& Return) {
        questions.push_back(std::to_string(MessageID) + " " + Utf16ToUtf8(Msg1) + " " + std::to_string(flags));
        // "Please insert disk " is 19 characters long, so substr(19) begins at the disk number,
        // and stoul stops at the space after it.
        set.InsertDisk(std::stoul(Utf16ToUtf8(Msg1).substr(19)));
        Return = idOK;
    };
    set.Open();
    EXPECT_EQ(set.Zip.UnZip(), 4);
    for (const auto& [name, content] : set.Archive.Files)
        EXPECT_EQ(ReadFile(set.Temp.Path() / "dest" / name), content) << name;
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.front(), "184 Please insert disk 1 of the multi-disk set. 1");
    EXPECT_EQ(questions.back(), "184 Please insert disk 4 of the multi-disk set. 1");
}

TEST(MultiDisk, SpannedSetHandedOverByAHandler)
{
    TSpannedSet set;
    std::vector<int32_t> asked;
    set.Zip.OnGetNextDisk = [&](TObject*, int32_t NextDisk, String& FName) {
        asked.push_back(NextDisk);
        const std::string name = "disk" + std::to_string(NextDisk) + ".bin";
        // Each requested part is written to its own diskN.bin, and that path is handed back in
        // place of a question to the user.
        std::ofstream(set.Temp.Path() / name, std::ios::binary) << set.Parts[size_t(NextDisk) - 1];
        FName = set.Temp / name;
    };
    set.Open();
    EXPECT_EQ(set.Zip.UnZip(), 4);
    for (const auto& [name, content] : set.Archive.Files)
        EXPECT_EQ(ReadFile(set.Temp.Path() / "dest" / name), content) << name;
    // The handler is asked for each of the four disks, in order.
    EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(MultiDisk, GivingUpADiskCancels)
{
    {
        SCOPED_TRACE("the question answered Cancel");
        TSpannedSet set;
        set.Zip.OnHandleMessage = [](TObject*, int32_t, const String&, const String&, uint32_t, int32_t& Return) {
            Return = idCancel;
        };
        set.Open();
        EXPECT_EQ(MessageOf<EUserCanceled>([&] { set.Zip.UnZip(); }), u"User canceled loading new disk.");
    }
    {
        SCOPED_TRACE("a handler giving no name");
        TSpannedSet set;
        // A handler that clears the name is treated like a Cancel answer and gives the same
        // message.
        set.Zip.OnGetNextDisk = [](TObject*, int32_t, String& FName) { FName.clear(); };
        set.Open();
        EXPECT_EQ(MessageOf<EUserCanceled>([&] { set.Zip.UnZip(); }), u"User canceled loading new disk.");
    }
}

TEST(MultiDisk, EntryOnADiskAfterTheLastIsRefused)
{
    TSetArchive archive = MixedArchive();
    // One cut gives two parts, and the whole directory lands in the second.
    std::vector<std::string> parts = SplitIntoDisks(archive.Bytes, {7000});
    // The first central header says disk 5 of a set of two.
    const size_t central = parts[1].find("PK\x01\x02");
    // Offset 34 of a central header holds the low byte of the disk number where the entry starts.
    // The stored 5 is zero-based, so the error reports disk 6 of 2.
    parts[1][central + 34] = 5;
    TTempDir temp;
    TOttar zip(nullptr);
    zip.SetZipName(WriteSplitSet(temp, parts));
    EXPECT_EQ(MessageOf<EBadZipFile>([&] { zip.ReadZip(); }), u"Not a valid zip file! (a.txt: starts on disk 6 of 2)");
}

} // namespace
} // namespace tamarack

// The second stage of an entry's data path: a large entry of every method
// comes out byte for byte as the caller's thread alone makes it, with the
// same events and verdicts; a write error and a cancel stop the decoder
// promptly, and nothing reaches the target once its entry has ended.
#include "engine/methods/OutputStage.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/methods/Decoders.h"
#include "tests/ExtractRig.h"
#include "tests/LibraryCompress.h"
#include "tests/PipelineRig.h"
#include "tests/ScriptedUserInterface.h"
#include "tests/TestSupport.h"

namespace tamarack {
namespace {

namespace fs = std::filesystem;

// Decoder threads: 1 leaves the output to the caller's thread, 2 gives it
// to the second stage.
constexpr int32_t OneStage = 1;
constexpr int32_t TwoStages = 2;

// Numbered blocks of the same lines: compresses well, and a batch
// delivered twice, lost or out of order shows.
std::string NumberedBlocks(size_t Size)
{
    std::string out;
    for (int block = 0; out.size() < Size; ++block) {
        out += "block " + std::to_string(block) + "\n";
        for (int line = 0; line < 40; ++line)
            out += "line " + std::to_string(line) + " of a window on its way to the target\n";
    }
    out.resize(Size);
    return out;
}

// The entries of a fixture archive whose headers carry their sizes, with
// their data as stored.
std::vector<TZipEntryRecipe> StoredEntriesOf(const std::string& Fixture)
{
    std::ifstream file(std::string(TAMARACK_FIXTURES "/") + Fixture, std::ios::binary);
    const std::string zip(std::istreambuf_iterator<char>(file), {});
    auto le = [&zip](size_t At, int Bytes) {
        uint32_t value = 0;
        for (int i = Bytes - 1; i >= 0; --i)
            value = value << 8 | uint8_t(zip[At + size_t(i)]);
        return value;
    };
    std::vector<TZipEntryRecipe> entries;
    for (size_t at = 0; zip.compare(at, 4, "PK\x03\x04") == 0;) {
        TZipEntryRecipe e;
        e.Method = uint16_t(le(at + 8, 2));
        e.Crc = le(at + 14, 4);
        const uint32_t packed = le(at + 18, 4);
        e.UncompressedSize = le(at + 22, 4);
        const uint32_t nameLength = le(at + 26, 2);
        const size_t data = at + 30 + nameLength + le(at + 28, 2);
        e.Name = zip.substr(at + 30, nameLength);
        e.Data = zip.substr(data, packed);
        e.VersionNeeded = 63;
        entries.push_back(std::move(e));
        at = data + packed;
    }
    return entries;
}

// An entry of every method that decodes large entries, each above the
// second stage's threshold, and one whose stored CRC is wrong. Deflate64
// and PPMd come from another writer (7-Zip's), which wrote the same kind
// of numbered blocks. bzip2 spreads over the cores by itself and keeps
// its own threads: here it shows that it still comes out whole.
std::vector<TZipEntryRecipe> LargeEntryOfEveryMethod()
{
    // Above the threshold, and batches enough to show one out of order.
    const std::string text = NumberedBlocks(size_t(SecondStageMinEntrySize) + 4 * TOutputStage::BatchCapacity);
    std::vector<TZipEntryRecipe> entries = {StoredEntry("stored.txt", text), DeflatedEntry("deflated.txt", text)};
    for (const auto& [method, name] : {std::pair{MethodBzip2, "bzip2.txt"}, std::pair{MethodLzma, "lzma.txt"},
                                       std::pair{MethodXz, "xz.txt"}, std::pair{MethodZstandard, "zstd.txt"}})
        entries.push_back(LibraryEntry(name, text, method));
    for (TZipEntryRecipe& e : StoredEntriesOf("stage-lines.zip"))
        entries.push_back(std::move(e));
    TZipEntryRecipe badCrc = DeflatedEntry("bad-crc.txt", text);
    badCrc.Crc = Crc32Of(text) ^ 1;
    entries.push_back(badCrc);
    return entries;
}

struct TStageRun {
    int32_t Result = 0;  // UnZip's count, or CheckArchive's answer
    Lines Events;
    std::map<std::string, std::string> Files;
    std::string Error;  // what ended the run, if anything did
    std::string LastFailure;
};

enum TRunKind { Extract, Check };

TStageRun RunWith(const std::vector<TZipEntryRecipe>& Entries, int32_t DecoderThreads, TRunKind Kind)
{
    TExtractRig rig;
    rig.Archive.Entries = Entries;
    rig.Open();
    rig.RecordEvents();
    rig.Zip.SetDecoderThreads(DecoderThreads);
    TStageRun run;
    try {
        run.Result = Kind == Check ? int32_t(rig.Zip.CheckArchive()) : ExtractAll(rig);
    } catch (const Exception& e) {
        run.Error = Utf16ToUtf8(e.Message());
    }
    run.Events = rig.Events;
    run.LastFailure = Utf16ToUtf8(rig.Zip.LastEntryFailure().Detail);
    if (fs::exists(rig.Dest()))
        for (const auto& item : fs::recursive_directory_iterator(rig.Dest()))
            run.Files[item.path().filename().string()] = rig.Read(item.path().filename().string());
    return run;
}

Lines WithoutProgress(const Lines& Events)
{
    Lines kept;
    for (const std::string& e : Events)
        if (e.rfind("file ", 0) != 0 && e.rfind("total ", 0) != 0)
            kept.push_back(e);
    return kept;
}

enum TProgress { SameProgress, ProgressMayRunAhead };

// Progress may run ahead of a failing write: the decoder goes on until
// the stage's error reaches it.
void ExpectSameRuns(const TStageRun& Two, const TStageRun& One, TProgress Progress = SameProgress)
{
    EXPECT_EQ(Two.Result, One.Result);
    if (Progress == SameProgress)
        EXPECT_EQ(Two.Events, One.Events);
    else
        EXPECT_EQ(WithoutProgress(Two.Events), WithoutProgress(One.Events));
    EXPECT_EQ(Two.Error, One.Error);
    EXPECT_EQ(Two.LastFailure, One.LastFailure);
    EXPECT_TRUE(Two.Files == One.Files) << "the files differ";
}

TEST(OutputStage, EveryMethodComesOutAsOnOneThread)
{
    const std::vector<TZipEntryRecipe> entries = LargeEntryOfEveryMethod();
    for (TRunKind kind : {Extract, Check}) {
        SCOPED_TRACE(kind == Extract ? "extract" : "test");
        const TStageRun one = RunWith(entries, OneStage, kind);
        const TStageRun two = RunWith(entries, TwoStages, kind);
        ExpectSameRuns(two, one);
        // Every entry but the one with the wrong CRC passed, and that one
        // was caught.
        EXPECT_EQ(one.Result, kind == Extract ? int32_t(entries.size()) - 1 : 0);
        EXPECT_EQ(one.LastFailure.rfind("CRC error (computed ", 0), 0u) << one.LastFailure;
        EXPECT_EQ(one.Files.size(), kind == Extract ? entries.size() - 1 : 0u);
    }
}

// Files of at most 1 MiB can be written; the entry is 3 MiB. Cut, its data
// fails the decoder at 2 MiB, after the write error that must win.
TEST(OutputStage, WriteErrorEndsTheEntryWithItsCause)
{
    const TZipEntryRecipe whole = DeflatedEntry("big.txt", NumberedBlocks(3 << 20));
    TZipEntryRecipe cut = whole;
    cut.Data.resize(cut.Data.size() * 2 / 3);
    for (const TZipEntryRecipe& big : {whole, cut}) {
        SCOPED_TRACE(big.Data.size() == whole.Data.size() ? "whole entry" : "cut entry");
        const std::vector<TZipEntryRecipe> entries = {big, StoredEntry("after.txt", "after")};
        TStageRun runs[2];
        for (int32_t threads : {OneStage, TwoStages}) {
            TFileSizeLimit limit(1 << 20);
            runs[threads - 1] = RunWith(entries, threads, Extract);
        }
        ExpectSameRuns(runs[1], runs[0], ProgressMayRunAhead);
        EXPECT_EQ(runs[0].Error, "Cant write uncompressed file");
        EXPECT_EQ(runs[0].LastFailure, "File too large");
        EXPECT_TRUE(runs[0].Files.empty());
    }
}

// Two entries through one pipeline: the second stage is one thread, only
// where two are allowed, and the same for both entries.
TEST(OutputStage, RunsOnOneThreadOfItsOwnOnlyWhereTwoAreAllowed)
{
    const std::string content = NumberedBlocks(1 << 20);
    const std::string data = RawDeflate(content);
    const int32_t threadsNow = ThreadsOfThisProcess();
    for (int32_t threads : {OneStage, TwoStages}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TPipelineRig rig;
        rig.Method = MethodDeflated;
        rig.Ctx.DecoderThreads = threads;
        std::set<std::thread::id> deliverers;
        for (int entry = 0; entry < 2; ++entry) {
            TThreadCountingTarget target;
            rig.StartEntry(data, int64_t(content.size()), -1, &target);
            rig.Decode(DecodeDeflated);
            EXPECT_EQ(target.MostThreads, threadsNow + threads - 1);
            deliverers.insert(target.Deliverers.begin(), target.Deliverers.end());
        }
        ASSERT_EQ(deliverers.size(), 1u);
        EXPECT_EQ(*deliverers.begin() == std::this_thread::get_id(), threads == OneStage);
    }
}

// Takes Limit bytes, then fails as a full disk does; keeps count of what
// arrives after its entry has ended.
class TFailingTarget final : public TEntryTarget {
public:
    explicit TFailingTarget(int64_t ALimit, std::chrono::milliseconds ADelay = {}) : Limit(ALimit), Delay(ADelay) {}
    void Deliver(const uint8_t*, int32_t Count) override
    {
        if (Ended)
            ++LateDeliveries;
        // Slow, so that batches are still in flight when the decoder stops.
        std::this_thread::sleep_for(Delay);
        if (Taken + Count > Limit)
            throw ECantWriteUCF(CantWriteUCFMsg, ENOSPC);
        Taken += Count;
    }

    const int64_t Limit;
    const std::chrono::milliseconds Delay;
    std::atomic<int64_t> Taken{0};
    std::atomic<bool> Ended{false};
    std::atomic<int32_t> LateDeliveries{0};
};

// 16 MiB of deflated blocks through the second stage.
struct TLargeEntryRig : TPipelineRig {
    TLargeEntryRig()
    {
        Ctx.DecoderThreads = TwoStages;
        Method = MethodDeflated;
    }
    const std::string Content = NumberedBlocks(16 << 20);
    const std::string Data = RawDeflate(Content);
};

// The decoder goes at most this far past the point where it was stopped:
// the batches in flight and the one being filled.
constexpr int64_t MostOutputInFlight = int64_t(TOutputStage::BatchCount + 1) * TOutputStage::BatchCapacity;

TEST(OutputStage, WriteErrorStopsTheDecoderPromptly)
{
    TLargeEntryRig rig;
    TFailingTarget target(1 << 20);
    rig.StartEntry(rig.Data, int64_t(rig.Content.size()), -1, &target);
    const String error = MessageOf<ECantWriteUCF>([&] { rig.Decode(DecodeDeflated); });
    target.Ended = true;
    EXPECT_EQ(error, u"Cant write uncompressed file");
    EXPECT_LE(target.Taken, target.Limit);
    EXPECT_LE(rig.Ctx.EntryBytesOut, target.Limit + MostOutputInFlight);
    // The pipeline goes on with the next entry as usual.
    const std::string small = NumberedBlocks(5000);
    rig.StartEntry(small, int64_t(small.size()));
    rig.Ctx.CopyStored();
    rig.Ctx.FinishEntry();
    EXPECT_EQ(rig.Written(), small);
    EXPECT_EQ(rig.FinalCrc(), ReferenceCrc(small));
    EXPECT_EQ(target.LateDeliveries, 0);
}

TEST(OutputStage, CancelDuringALargeEntryStopsTheDecoderAndLeavesTheTarget)
{
    TLargeEntryRig rig;
    TFailingTarget target(INT64_MAX, std::chrono::milliseconds(2));
    TScriptedUserInterface ui;
    constexpr int64_t CancelAfter = 4 << 20;
    ui.OnProcessMessages = [&] {
        if (rig.Events.Delivered >= CancelAfter)
            rig.Ottar.CancelTheOperation();
    };
    rig.StartEntry(rig.Data, int64_t(rig.Content.size()), -1, &target);
    const String error = MessageOf<EUserCanceled>([&] { rig.Decode(DecodeDeflated); });
    target.Ended = true;
    EXPECT_EQ(error, u"User Aborted Operation");
    // A cancel point comes in every MiB of output.
    EXPECT_LE(rig.Ctx.EntryBytesOut, CancelAfter + OutputBetweenCancelPoints + PipelineChunkSize);
    EXPECT_GE(target.Taken, CancelAfter - MostOutputInFlight);
    // Whatever was still in flight was delivered before the decoder's
    // caller got the cancel, never after.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(target.LateDeliveries, 0);
}

} // namespace
} // namespace tamarack

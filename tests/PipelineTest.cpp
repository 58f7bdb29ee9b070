/*
 * Tests the entry pipeline through TPipelineRig, with each entry's data held in a memory archive.
 * Most tests run both data paths, the stored copy and the byte-by-byte reader, and compare the
 * written bytes, the delivered windows, the byte count and the CRC against zlib. Other tests cover
 * a short archive, reading past the end, bit-buffer filling, output beyond the entry size, short
 * writes and a target that discards. A scripted user interface installed for one test at a time
 * drives cancel and pause at cancel points. The last test checks how far apart each decoder's
 * cancel points are.
 */
#include "engine/methods/EntryPipeline.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Exceptions.h"
#include "engine/methods/Decoders.h"
#include "platform/UserInterface.h"
#include "tests/Bombs.h"
#include "tests/PipelineRig.h"
#include "tests/ScriptedUserInterface.h"
#include "tests/TestSupport.h"

namespace tamarack {
namespace {

// The two ways data reaches the window: the stored method's straight copy,
// and a decoder pulling single bytes and pushing them through OutputByte.
enum TDataPath { CopyStoredPath, ByteReaderPath };
const TDataPath BothPaths[] = {CopyStoredPath, ByteReaderPath};

const char* PathName(TDataPath Path)
{
    return Path == CopyStoredPath ? "CopyStored" : "ReadCompressedByte/OutputByte";
}

// Both paths must end with the whole entry delivered, so the tests below can expect the same
// windows, reports and CRC from either path.
void RunPath(TEntryPipeline& Ctx, TDataPath Path)
{
    if (Path == CopyStoredPath) {
        Ctx.CopyStored();
        return;
    }
    uint16_t b;
    // ReadCompressedByte returns 8 while a byte was read and 0 once the compressed data is used
    // up.
    while (Ctx.ReadCompressedByte(b) == 8)
        Ctx.OutputByte(uint8_t(b));
    // Hands on the partial window the loop leaves behind, for example the single last byte in the
    // 32769-byte case.
    Ctx.FlushOutput();
}

struct StoredCase {
    const char* what;
    size_t size;
    std::vector<int32_t> windows;
};

TEST(Pipeline, DeliversEntriesInWindowsAndReportsEach)
{
    // Windows are 32768 bytes, so 80000 bytes split into 32768 + 32768 + 14464. An empty entry
    // produces no report at all, not a report of zero bytes.
    const StoredCase cases[] = {
        {"empty entry: no window, no report", 0, {}},
        {"exactly one window", 32768, {32768}},
        {"one byte into a second window", 32769, {32768, 1}},
        {"three windows", 80000, {32768, 32768, 14464}},
    };
    for (const StoredCase& c : cases) {
        for (TDataPath path : BothPaths) {
            SCOPED_TRACE(std::string(c.what) + ", " + PathName(path));
            TPipelineRig rig;
            const std::string data = NoiseBytes(c.size);
            rig.StartEntry(data, int64_t(data.size()));
            RunPath(rig.Ctx, path);
            EXPECT_EQ(rig.Written(), data);
            EXPECT_EQ(rig.Events.Windows, c.windows);
            // EntryBytesOut counts every delivered byte, whichever path delivered it.
            EXPECT_EQ(rig.Ctx.EntryBytesOut, int64_t(c.size));
            EXPECT_EQ(rig.FinalCrc(), ReferenceCrc(data));
        }
    }
}

TEST(Pipeline, ShortArchiveIsPrematureEnd)
{
    for (TDataPath path : BothPaths) {
        SCOPED_TRACE(PathName(path));
        TPipelineRig rig;
        // The entry claims 100 compressed bytes, but the archive holds only 50, so either path
        // runs out halfway.
        rig.StartEntry(NoiseBytes(50), 100, 100);
        EXPECT_EQ(MessageOf<EFatalUnzipError>([&] { RunPath(rig.Ctx, path); }),
                  u"Premature end of file reached");
    }
}

TEST(Pipeline, ReadCompressedBytePastTheEndKeepsCountingDown)
{
    TPipelineRig rig;
    rig.StartEntry("ab", 2);
    uint16_t b = 0x1234;
    ASSERT_EQ(rig.Ctx.ReadCompressedByte(b), 8);
    EXPECT_EQ(b, 'a');
    ASSERT_EQ(rig.Ctx.ReadCompressedByte(b), 8);
    EXPECT_EQ(b, 'b');
    // Each call past the end lowers CompressedLeft by one more and leaves the byte untouched.
    // After three extra calls it stands at -3.
    for (int k = 1; k <= 3; ++k) {
        b = 0x1234;
        EXPECT_EQ(rig.Ctx.ReadCompressedByte(b), 0);
        EXPECT_EQ(b, 0x1234);
        EXPECT_EQ(rig.Ctx.CompressedLeft, -k);
    }
}

// Bits From to From + Count of Data, least significant first; past its end
// the last byte repeats, as FillBits adds it there.
uint64_t BitsOf(const std::string& Data, int From, int Count)
{
    uint64_t bits = 0;
    for (int i = 0; i < Count; ++i) {
        // Clamps the byte index to the last byte, so that Data must not be empty.
        const size_t byte = std::min<size_t>(size_t(From + i) / 8, Data.size() - 1);
        bits |= uint64_t((uint8_t(Data[byte]) >> ((From + i) % 8)) & 1) << i;
    }
    return bits;
}

TEST(Pipeline, FilledBitsFollowTheDataAndTellWhenUsedPastItsEnd)
{
    TPipelineRig rig;
    std::string data;
    for (int i = 0; i < 20; ++i)
        data += char(i * 37 + 11);
    // The uncompressed size is 0, which does not matter here because no output is made.
    rig.StartEntry(data, 0);
    TEntryPipeline& ctx = rig.Ctx;
    uint64_t buffer = 0;
    int32_t count = 0;
    int consumed = 0;
    auto take = [&](int n) {
        TEntryPipeline::DumpBits(n, buffer, count);
        consumed += n;
    };
    auto expectFilled = [&](int minimum) {
        ctx.FillBits(buffer, count);
        SCOPED_TRACE(consumed);
        EXPECT_GT(count, MaxBitsAtOnce);
        EXPECT_GE(count, minimum);
        // Shifting by 64 is undefined, so a full buffer needs its own mask.
        const uint64_t mask = count == 64 ? ~0ull : (1ull << count) - 1;
        EXPECT_EQ(buffer & mask, BitsOf(data, consumed, count));
    };

    // 20 bytes give 160 bits. The first fill reads 8 bytes, which leaves 12.
    expectFilled(64);  // byte by byte from an empty chunk
    EXPECT_EQ(ctx.CompressedLeft, 12);
    take(45);
    // After 45 bits are taken, 19 remain. The fill reads 8 bytes but adds only 5 of them (40 bits)
    // to reach 59, so CompressedLeft drops from 12 to 7.
    expectFilled(59);  // eight bytes at once, five of them taken
    EXPECT_EQ(ctx.CompressedLeft, 7);
    take(50);
    // 9 bits remain. With 7 bytes left the fill adds them one at a time, 6 bytes, giving 57 bits
    // and leaving 1 byte.
    expectFilled(57);  // fewer than eight bytes left: byte by byte
    EXPECT_EQ(ctx.CompressedLeft, 1);
    take(50);
    // 7 bits remain. The last byte and six copies of it give 63 bits, and CompressedLeft goes to
    // -6.
    expectFilled(63);  // the last byte, then six more of it past the end
    EXPECT_EQ(ctx.CompressedLeft, -6);

    EXPECT_FALSE(ctx.BitsPastEndUsed(count));
    // 145 bits have been taken, so this take of 15 leaves count at 48. That is exactly the 48 bits
    // of the six bytes past the end, none of them used yet. One more take uses one of them.
    take(160 - consumed);  // the data's last bit
    EXPECT_FALSE(ctx.BitsPastEndUsed(count));
    take(1);
    EXPECT_TRUE(ctx.BitsPastEndUsed(count));
}

TEST(Pipeline, OutputBeyondTheEntrySizeIsRefused)
{
    struct TCase {
        const char* what;
        std::string data;
        int64_t size;
    };
    // An entry of size 0 with one byte of data, and six bytes against a size of 5.
    const TCase cases[] = {{"entry size 0", "x", 0}, {"one byte more than the size", "123456", 5}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TPipelineRig rig;
        rig.StartEntry(c.data, c.size);
        EXPECT_EQ(MessageOf<EBiggerThanUncompressed>([&] { rig.Ctx.CopyStored(); }),
                  u"File is larger than uncompressed size!");
        // The window that went past the size never reached the target.
        EXPECT_EQ(rig.Written(), "");
    }
}

// Takes one byte less than it is given.
class TShortWriteStream : public TMemoryStream {
public:
    int32_t Write(const void* Buffer, int32_t Count) override
    {
        // A request for zero bytes stays at zero rather than becoming -1. Any nonzero write comes
        // up one byte short, which the pipeline must report.
        return TMemoryStream::Write(Buffer, Count > 0 ? Count - 1 : 0);
    }
};

TEST(Pipeline, ShortWriteIsReported)
{
    TPipelineRig rig;
    TShortWriteStream shortStream;
    TStreamTarget shortTarget(shortStream);
    rig.StartEntry("hello", 5, -1, &shortTarget);
    EXPECT_EQ(MessageOf<ECantWriteUCF>([&] { rig.Ctx.CopyStored(); }),
              u"Cant write uncompressed file");
}

TEST(Pipeline, TestTargetStoresNothingButCountsAndChecks)
{
    TPipelineRig rig;
    // The discard target keeps no bytes, yet the pipeline still counts them and keeps the CRC up
    // to date.
    TDiscardTarget discard;
    const std::string data = NoiseBytes(40000);
    rig.StartEntry(data, int64_t(data.size()), -1, &discard);
    rig.Ctx.CopyStored();
    EXPECT_EQ(rig.Ctx.EntryBytesOut, int64_t(data.size()));
    EXPECT_EQ(rig.FinalCrc(), ReferenceCrc(data));
    EXPECT_EQ(rig.Written(), "");
}

// Runs the control requests a user would give while messages are processed;
// never really sleeps.
class TScriptedUi : public TUserInterface {
public:
    std::function<void(int call)> OnProcess;
    std::function<void(int sleep)> OnSleep;
    int Calls = 0;
    int Sleeps = 0;

    // Calls is counted from 1, so a case can act on a given cancel point by its number.
    void ProcessMessages() override
    {
        ++Calls;
        if (OnProcess)
            OnProcess(Calls);
    }
    // Counts the waits while paused and lets a case act on a given one, without any real delay.
    void Sleep(int32_t) override
    {
        ++Sleeps;
        if (OnSleep)
            OnSleep(Sleeps);
    }
};

class TInstalledUi {
public:
    // Installs the scripted interface for one scope and removes it on the way out, even when an
    // assertion ends the test early.
    explicit TInstalledUi(TUserInterface& Ui) { SetUserInterface(&Ui); }
    ~TInstalledUi() { SetUserInterface(nullptr); }
};

struct ControlCase {
    const char* what;
    bool processMessages;
    std::function<void(TOttar&, int call)> onProcess;
    std::function<void(TPipelineRig&, int sleep)> onSleep;
    bool canceled;
    size_t windowsWritten;
    int sleeps;
};

TEST(Pipeline, CancelAndPauseActAtChunkRefills)
{
    // The data is three windows long. A cancel on the second call leaves one window written. A
    // pause lasting three sleeps still lets all three windows through. With message processing
    // switched off, the cancel is never seen.
    const ControlCase cases[] = {
        {"cancel before the second chunk", true,
         [](TOttar& o, int call) { if (call == 2) o.CancelTheOperation(); },
         nullptr, true, 1, 0},
        {"pause holds until restart", true,
         [](TOttar& o, int call) { if (call == 1) o.PauseTheOperation(); },
         [](TPipelineRig& rig, int sleep) {
             EXPECT_EQ(rig.Output.Data().size(), 0u) << "data moved during the pause";
             if (sleep == 3)
                 rig.Ottar.RestartTheOperation();
         },
         false, 3, 3},
        {"cancel during a pause acts at the next chunk", true,
         [](TOttar& o, int call) { if (call == 1) o.PauseTheOperation(); },
         [](TPipelineRig& rig, int sleep) { if (sleep == 2) rig.Ottar.CancelTheOperation(); },
         true, 1, 2},
        {"no message processing, no cancel point", false,
         [](TOttar& o, int) { o.CancelTheOperation(); }, nullptr, false, 3, 0},
    };
    const std::string data = NoiseBytes(3 * 32768);
    for (const ControlCase& c : cases) {
        for (TDataPath path : BothPaths) {
            SCOPED_TRACE(std::string(c.what) + ", " + PathName(path));
            TPipelineRig rig;
            TScriptedUi ui;
            TInstalledUi installed(ui);
            // Wraps the case's action so that it acts on this iteration's rig.
            ui.OnProcess = [&](int call) { c.onProcess(rig.Ottar, call); };
            if (c.onSleep)
                ui.OnSleep = [&](int sleep) { c.onSleep(rig, sleep); };
            rig.Ottar.SetDoProcessMessages(c.processMessages);
            rig.StartEntry(data, int64_t(data.size()));
            // MessageOf gives an empty string when nothing is thrown, which the cases that run to
            // the end expect.
            const String message = MessageOf<EUserCanceled>([&] { RunPath(rig.Ctx, path); });
            EXPECT_EQ(message, c.canceled ? u"User Aborted Operation" : u"");
            // The request that cancelled is used up: the next cancel point passes.
            ui.OnProcess = nullptr;
            EXPECT_NO_THROW(rig.Events.CancelPoint());
            EXPECT_EQ(rig.Output.Data().size(), c.windowsWritten * 32768);
            EXPECT_EQ(ui.Sleeps, c.sleeps);
        }
    }
}

// However far a chunk of input expands, each decoder's output passes a
// cancel point at least once per MiB: 8 MiB of zeros from a single chunk
// (PPMd and deflate: from few), which the chunk's own cancel point alone
// would let through in one go.
TEST(PipelineTest, CancelPointInEveryMiBOfOutput)
{
    const std::pair<uint16_t, TMethodDecoder> methods[] = {
        {MethodDeflated, DecodeDeflated}, {MethodDeflate64, DecodeDeflate64}, {MethodBzip2, DecodeBzip2},
        {MethodLzma, DecodeLzma},         {MethodXz, DecodeXz},               {MethodZstandard, DecodeZstandard},
        {MethodPpmd, DecodePpmd},
    };
    for (const auto& [method, decoder] : methods) {
        SCOPED_TRACE("method " + std::to_string(method));
        // A ZeroBombEntry for 8 << 20 bytes of output, that is 8 MiB.
        const TZipEntryRecipe bomb = ZeroBombEntry("bomb", method, 8 << 20);
        TPipelineRig rig;
        TScriptedUserInterface ui;
        // The list starts at 0, so the stretch before the first cancel point is measured from the
        // entry's start.
        std::vector<size_t> outputAtCancelPoints{0};
        // What was handed on: the target may be written on another thread.
        ui.OnProcessMessages = [&] { outputAtCancelPoints.push_back(size_t(rig.Events.Delivered)); };
        rig.Method = method;
        rig.Flags = bomb.Flags;
        rig.StartEntry(bomb.Data, *bomb.UncompressedSize);
        rig.Decode(decoder);
        EXPECT_EQ(rig.Output.Data().size(), *bomb.UncompressedSize);
        EXPECT_EQ(rig.FinalCrc(), *bomb.Crc);
        // Appending the final total measures the stretch after the last cancel point as well.
        outputAtCancelPoints.push_back(rig.Output.Data().size());
        size_t longestStretch = 0;
        // The largest difference between neighbouring cancel points is the most output that passed
        // without one.
        for (size_t i = 1; i < outputAtCancelPoints.size(); ++i)
            longestStretch = std::max(longestStretch, outputAtCancelPoints[i] - outputAtCancelPoints[i - 1]);
        EXPECT_LE(longestStretch, size_t(OutputBetweenCancelPoints));
    }
}

} // namespace
} // namespace tamarack

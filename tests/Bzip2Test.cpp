// The bzip2 decoder: streams of every block size from the command-line tool,
// decoded on one thread and on two; the marks that find blocks; damaged
// streams through the whole extraction.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/methods/Bzip2Decoder.h"
#include "engine/methods/Bzip2Marks.h"
#include "tests/DecoderRig.h"
#include "tests/ExtractRig.h"
#include "tests/LibraryCompress.h"
#include "tests/PipelineRig.h"

namespace tamarack {
namespace {

class TStringSource final : public bzip2::TSource {
public:
    explicit TStringSource(const std::string& AData) : Data(AData) {}
    // Small pieces, so that blocks and marks straddle reads.
    size_t Read(uint8_t* Dest, size_t Count) override
    {
        const size_t n = std::min({Count, Data.size() - Pos, size_t(7777)});
        std::memcpy(Dest, Data.data() + Pos, n);
        Pos += n;
        return n;
    }

private:
    const std::string& Data;
    size_t Pos = 0;
};

class TStringSink final : public bzip2::TSink {
public:
    void Write(const uint8_t* Data, size_t Size) override
    {
        Output.append(reinterpret_cast<const char*>(Data), Size);
        ++Blocks;
    }
    std::string Output;
    int32_t Blocks = 0;
};

struct TBzip2Decoded {
    std::string Output;
    int32_t Blocks = 0;
    std::string Error;
};

TBzip2Decoded DecodeBzip2(const std::string& Data, int32_t Threads)
{
    TStringSource source(Data);
    TStringSink sink;
    TBzip2Decoded decoded;
    try {
        bzip2::Decode(source, sink, Threads);
    } catch (const bzip2::EDataError& e) {
        decoded.Error = e.what();
    }
    decoded.Output = std::move(sink.Output);
    decoded.Blocks = sink.Blocks;
    return decoded;
}

// Text, noise, and runs long enough for every kind of run the format has.
std::string MixedContent(size_t TextBytes)
{
    std::string text;
    for (int i = 0; text.size() < TextBytes; ++i)
        text += "line " + std::to_string(i * 7919 % 10007) + " of the bzip2 test, word " + std::to_string(i % 13) + "\n";
    return text + NoiseBytes(60000) + std::string(70000, 'z') + "abcd" + std::string(300, '\0') + "end";
}

// Each stream decodes exactly, block by block, on one thread and on two.
void ExpectDecodesExactly(const std::string& Stream, const std::string& Content, int32_t Blocks)
{
    for (int32_t threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const TBzip2Decoded decoded = DecodeBzip2(Stream, threads);
        EXPECT_EQ(decoded.Error, "");
        EXPECT_TRUE(decoded.Output == Content) << "output of " << decoded.Output.size() << " bytes differs";
        EXPECT_EQ(decoded.Blocks, Blocks);
    }
}

TEST(Bzip2, EveryBlockSizeDecodesExactly)
{
    // 450 kB, 381 kB once the runs of four are written: four blocks of the
    // smallest size, one of the largest.
    const std::string content = MixedContent(320000);
    const int32_t blocks[10] = {0, 4, 2, 2, 1, 1, 1, 1, 1, 1};
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE("block size " + std::to_string(level));
        ExpectDecodesExactly(Bzip2Compress(content, level), content, blocks[level]);
    }
}

// Runs of every length up to two counts' worth, each starting one byte
// further on than the last, so that runs of four meet every place the
// search for them can stand at; and blocks that end in a run.
TEST(Bzip2, RunsOfEveryLengthComeBack)
{
    std::string content;
    for (int length = 1; length <= 520; ++length)
        content += std::string(size_t(length), char('a' + length % 3)) + "|";
    for (const std::string& block : {content, content + std::string(4, 'q'), std::string(5, 'q'), std::string(4, 'q')})
        ExpectDecodesExactly(Bzip2Compress(block), block, 1);
}

// Workers side by side give the decoder fewer threads than the cores.
TEST(Bzip2, ThePipelinesThreadCountHolds)
{
    const std::string content = MixedContent(320000);
    const std::string stream = Bzip2Compress(content, 1);
    const int32_t threadsNow = ThreadsOfThisProcess();
    for (const int32_t threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TPipelineRig rig;
        rig.Method = MethodBzip2;
        rig.Ctx.DecoderThreads = threads;
        TThreadCountingTarget target;
        rig.StartEntry(stream, int64_t(content.size()), -1, &target);
        rig.Decode(&tamarack::DecodeBzip2);
        if (threads == 1)
            EXPECT_EQ(target.MostThreads, threadsNow) << "every block on the calling thread";
        else
            EXPECT_GT(target.MostThreads, threadsNow);
    }
}

TEST(Bzip2, SmallAndEmptyStreamsAndStreamsInARow)
{
    const std::string small = "one short line\n";
    const std::string large = MixedContent(200000);
    ExpectDecodesExactly(Bzip2Compress(""), "", 0);
    ExpectDecodesExactly(Bzip2Compress(small), small, 1);
    // Each stream keeps its own block size.
    ExpectDecodesExactly(Bzip2Compress(large, 1) + Bzip2Compress("") + Bzip2Compress(small, 9), large + small, 4);
}

TEST(Bzip2, WhatFollowsTheLastStreamIsIgnored)
{
    const std::string content = MixedContent(150000);
    // Marks in the bytes after the data start candidates that must come to
    // nothing.
    const std::string markedJunk = std::string("\x31\x41\x59\x26\x53\x59", 6) + NoiseBytes(3000)
        + std::string("\x17\x72\x45\x38\x50\x90", 6);
    ExpectDecodesExactly(Bzip2Compress(content, 1) + markedJunk, content, 3);
    ExpectDecodesExactly(Bzip2Compress(content, 1) + "BZ", content, 3);
}

// What tests/write_randomised_bzip2.py put in the fixture's one block:
// 300,000 bytes, enough to use the whole table of the randomisation's gaps.
std::string RandomisedContent()
{
    std::string out;
    for (int i = 0; out.size() < 300000; ++i)
        out += "randomised block line " + std::to_string(i) + "\n";
    return out.substr(0, 300000);
}

// A randomised block: a way of writing blocks that today's tools no longer
// use.
TEST(Bzip2, RandomisedBlockDecodes)
{
    std::ifstream file(std::string(TAMARACK_FIXTURES) + "/bzip2-randomised.bz2", std::ios::binary);
    const std::string stream(std::istreambuf_iterator<char>(file), {});
    ASSERT_FALSE(stream.empty());
    ExpectDecodesExactly(stream, RandomisedContent(), 1);
}

TEST(Bzip2, MarksAreFoundAtEveryBitOffset)
{
    for (uint64_t offset = 0; offset < 16; ++offset) {
        SCOPED_TRACE(offset);
        // The two marks one after another, Offset bits into zeros.
        std::vector<uint8_t> data(20, 0);
        const uint64_t marks[2] = {0x314159265359, 0x177245385090};
        for (int m = 0; m < 2; ++m)
            for (int b = 0; b < 48; ++b)
                if ((marks[m] >> (47 - b)) & 1) {
                    const uint64_t bit = offset + uint64_t(m) * 48 + uint64_t(b);
                    data[bit / 8] |= uint8_t(0x80 >> (bit % 8));
                }
        std::vector<bzip2::TMark> found;
        bzip2::FindMarks(data.data(), data.size(), 0, ~uint64_t(0), found);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].Bit, offset);
        EXPECT_TRUE(found[0].StartsBlock);
        EXPECT_EQ(found[1].Bit, offset + 48);
        EXPECT_FALSE(found[1].StartsBlock);
        // A mark before FromBit, or cut by the end of the bytes, is not one.
        found.clear();
        bzip2::FindMarks(data.data(), size_t((offset + 95) / 8), offset + 1, ~uint64_t(0), found);
        EXPECT_TRUE(found.empty());
    }
}

// Bit Bit of Data (first byte's top bit is 0) and the Count after it set to
// Value, highest first.
void SetBits(std::string& Data, uint64_t Bit, int32_t Count, uint64_t Value)
{
    for (int32_t i = 0; i < Count; ++i, ++Bit) {
        const char mask = char(0x80 >> (Bit % 8));
        const bool one = (Value >> (Count - 1 - i)) & 1;
        Data[Bit / 8] = char(one ? Data[Bit / 8] | mask : Data[Bit / 8] & ~mask);
    }
}
void FlipBit(std::string& Data, uint64_t Bit) { Data[Bit / 8] = char(Data[Bit / 8] ^ (0x80 >> (Bit % 8))); }

std::vector<bzip2::TMark> MarksOf(const std::string& Stream)
{
    std::vector<bzip2::TMark> marks;
    bzip2::FindMarks(reinterpret_cast<const uint8_t*>(Stream.data()), Stream.size(), 0, ~uint64_t(0), marks);
    return marks;
}

// Through the whole extraction: a damaged entry fails with the cause,
// leaves nothing, and the entry after it still comes out.
TEST(Bzip2, DamagedStreamsFailTheirEntryAlone)
{
    const std::string content = MixedContent(320000);
    const std::string good = Bzip2Compress(content, 1);
    const std::vector<bzip2::TMark> marks = MarksOf(good);
    ASSERT_EQ(marks.size(), 5u);  // four blocks and the end
    const uint64_t first = marks[0].Bit, second = marks[1].Bit, end = marks[4].Bit;
    // Behind the first block's mark: its CRC, the randomised bit, the start
    // pointer, which of the 16 groups of byte values are in use.
    const uint64_t crc = first + 48, start = crc + 33, groups = start + 24;
    uint64_t groupsUsed = 0;
    for (int i = 0; i < 16; ++i)
        groupsUsed += (uint8_t(good[(groups + uint64_t(i)) / 8]) >> (7 - (groups + uint64_t(i)) % 8)) & 1;
    const uint64_t tableCount = groups + 16 + 16 * groupsUsed, firstSelector = tableCount + 3 + 15;

    struct TCase {
        const char* What;
        std::function<void(std::string&)> Damage;
        const char* Cause;
    } cases[] = {
        {"block CRC flipped", [&](std::string& s) { FlipBit(s, crc + 7); }, "invalid bzip2 data: block CRC mismatch"},
        {"stream CRC flipped", [&](std::string& s) { FlipBit(s, end + 48 + 20); },
         "invalid bzip2 data: stream CRC mismatch"},
        {"start pointer past the block", [&](std::string& s) { SetBits(s, start, 24, 0xFFFFFF); },
         "invalid bzip2 data: start pointer out of range"},
        {"no byte values in use", [&](std::string& s) { SetBits(s, groups, 16, 0); },
         "invalid bzip2 data: no byte values in use"},
        {"seven tables", [&](std::string& s) { SetBits(s, tableCount, 3, 7); },
         "invalid bzip2 data: table count out of range"},
        {"selector past the tables", [&](std::string& s) { SetBits(s, firstSelector, 8, 0xFF); },
         "invalid bzip2 data: selector out of range"},
        {"second block's mark flipped", [&](std::string& s) { FlipBit(s, second + 30); },
         "invalid bzip2 data: block header damaged"},
        {"block size digit too small", [&](std::string& s) { s = Bzip2Compress(content, 2); s[3] = '1'; },
         "invalid bzip2 data: block larger than its stream's block size"},
        {"no stream header", [&](std::string& s) { s[2] = 'H'; }, "invalid bzip2 data: no bzip2 stream header"},
        {"cut inside the second block", [&](std::string& s) { s.resize(second / 8 + 2000); }, "bzip2 data ends early"},
        {"cut before the stream's CRC", [&](std::string& s) { s.resize(end / 8 + 7); }, "bzip2 data ends early"},
        {"cut inside the header", [&](std::string& s) { s.resize(2); }, "bzip2 data ends early"},
        {"no data at all", [&](std::string& s) { s.clear(); }, "bzip2 data ends early"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TZipEntryRecipe damaged = LibraryEntry("damaged.bin", content, MethodBzip2);
        damaged.Data = good;
        c.Damage(damaged.Data);
        const TDamagedEntryRun run = ExtractDamagedThenGood(damaged);
        EXPECT_EQ(run.Extracted, 1);
        EXPECT_EQ(run.Failures, std::vector<std::string>{c.Cause});
        EXPECT_EQ(run.Left, std::vector<std::string>{"after.txt"});
        EXPECT_EQ(run.After, "still here");
    }
}

TEST(Bzip2, FixturesOfOtherWritersExtractWhole)
{
    ExpectFixturesExtractWhole({"bzip2-infozip.zip", "bzip2-7zip.zip", "bzip2-python.zip"}, 4);
}

} // namespace
} // namespace tamarack

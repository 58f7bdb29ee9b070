#include "engine/methods/Decoders.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "archive/ZipRecords.h"
#include "tests/DecoderRig.h"

namespace tamarack {
namespace {

struct TStoredEntry {
    std::string Data;  // the compressed data
    int64_t Size = 0;  // uncompressed
};

uint32_t Le(const std::string& Bytes, size_t At, int Count)
{
    uint32_t value = 0;
    for (int i = Count - 1; i >= 0; --i)
        value = value << 8 | uint8_t(Bytes[At + i]);
    return value;
}

// The entry Name of a fixture archive whose local headers carry the sizes.
TStoredEntry EntryOf(const std::string& Archive, const std::string& Name)
{
    std::ifstream file(std::string(TAMARACK_FIXTURES "/") + Archive, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    for (size_t at = 0; at + 30 <= bytes.size() && Le(bytes, at, 4) == 0x04034B50;) {
        const uint32_t packed = Le(bytes, at + 18, 4);
        const uint32_t nameLength = Le(bytes, at + 26, 2);
        const size_t data = at + 30 + nameLength + Le(bytes, at + 28, 2);
        if (bytes.compare(at + 30, nameLength, Name) == 0)
            return {bytes.substr(data, packed), int64_t(Le(bytes, at + 22, 4))};
        at = data + packed;
    }
    ADD_FAILURE() << Name << " not found in " << Archive;
    return {};
}

TDecoded DecodeAsPpmd(const std::string& Data, int64_t EntrySize)
{
    return Decode(&DecodePpmd, MethodPpmd, 0, Data, EntrySize);
}

// Made by another tool from our own files: text, long runs and all 256 byte
// values, with order 8 (restart when memory is full) and with order 12 (cut
// the model down); a coin-toss text that fills a 1 MiB model of order 16
// before its end, once for each way of going on; and an entry large enough
// for its model to be asked for on huge pages.
TEST(Ppmd, ArchivesFromAnotherToolExtractWhole)
{
    ExpectFixturesExtractWhole({"ppmd.zip", "ppmd-order12-cutoff.zip"}, 3);
    ExpectFixturesExtractWhole({"ppmd-memory-full.zip"}, 2);
    ExpectFixturesExtractWhole({"ppmd-large.zip"}, 1);
}

struct HeaderCase {
    const char* what;
    std::string header;
    String error;
};

TEST(Ppmd, HeadersOutOfRangeAreRefused)
{
    const TStoredEntry text = EntryOf("ppmd.zip", "text.txt");
    const std::string stream = text.Data.substr(2);
    const HeaderCase cases[] = {
        {"order 1", std::string("\x30\x00", 2), u"invalid PPMd data: model order 1"},
        {"restoration method 2", std::string("\x37\x20", 2),
         u"invalid PPMd data: unknown restoration method 2"},
        {"restoration method 15", std::string("\x37\xF0", 2),
         u"invalid PPMd data: unknown restoration method 15"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TDecoded result = DecodeAsPpmd(c.header + stream, text.Size);
        EXPECT_EQ(result.Error, c.error);
        EXPECT_EQ(result.Output, "");
    }
    EXPECT_EQ(DecodeAsPpmd(std::string(1, '\x37'), 10).Error, u"PPMd data ends early");
}

// The header's eight memory bits ask for 256 MiB at most; the model takes
// the pages it touches only, so a small entry decodes with the largest model
// as with the one it was written with (its memory never fills).
TEST(Ppmd, LargestModelDecodesASmallEntry)
{
    const TStoredEntry text = EntryOf("ppmd.zip", "text.txt");
    std::string largest = text.Data;
    largest[0] = char((largest[0] & 0x0F) | 0xF0);
    largest[1] = char((largest[1] & 0xF0) | 0x0F);
    const TDecoded written = DecodeAsPpmd(text.Data, text.Size);
    const TDecoded result = DecodeAsPpmd(largest, text.Size);
    EXPECT_EQ(result.Error, u"");
    EXPECT_EQ(result.Output, written.Output);
    EXPECT_EQ(int64_t(result.Output.size()), text.Size);
}

TEST(Ppmd, DamagedDataFails)
{
    const TStoredEntry text = EntryOf("ppmd.zip", "text.txt");
    const TDecoded whole = DecodeAsPpmd(text.Data, text.Size);
    ASSERT_EQ(whole.Error, u"");

    // Cut short, the stream runs out; asked for more than it holds, it
    // reaches its end mark first.
    EXPECT_EQ(DecodeAsPpmd(text.Data.substr(0, text.Data.size() - 40), text.Size).Error,
              u"PPMd data ends early");
    EXPECT_EQ(DecodeAsPpmd(text.Data, text.Size + 10).Error, u"PPMd data ends early");

    // A changed byte sends the model elsewhere: an error, or other output
    // that the entry's CRC then refuses.
    std::string flipped = text.Data;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    const TDecoded damaged = DecodeAsPpmd(flipped, text.Size);
    EXPECT_TRUE(!damaged.Error.empty() || damaged.Output != whole.Output);
}

} // namespace
} // namespace tamarack

#include "engine/methods/Decoders.h"

#include <string>

#include <gtest/gtest.h>

#include "archive/ZipRecords.h"
#include "tests/DecoderRig.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

// Huffman codes go into the stream most significant bit first.
TBitWriter& PutCode(TBitWriter& Bits, uint32_t Code, int32_t Length)
{
    for (int32_t i = Length - 1; i >= 0; --i)
        Bits.Put((Code >> i) & 1, 1);
    return Bits;
}

// Codes of the fixed block: literals 0 to 143 in 8 bits from 0x30, lengths
// 257 to 279 in 7 bits from 1, distances in 5 bits.
TBitWriter FixedBlock()
{
    TBitWriter bits;
    bits.Put(1, 1).Put(1, 2);
    return bits;
}
void PutLiteral(TBitWriter& Bits, uint8_t Literal) { PutCode(Bits, 0x30 + Literal, 8); }
void PutEndOfBlock(TBitWriter& Bits) { PutCode(Bits, 0, 7); }

TDecoded Decode64(const std::string& Data, int64_t EntrySize)
{
    return Decode(&DecodeDeflate64, MethodDeflate64, 0, Data, EntrySize);
}

// The three differences from deflate, each in a fixed block: length code
// 285 with 16 extra bits, and the distance codes 30 and 31 reaching past
// 32 KiB.
TEST(Deflate64, LongRepeatsAndFarDistances)
{
    TBitWriter bits = FixedBlock();
    PutLiteral(bits, 'a');
    PutLiteral(bits, 'b');
    // Length 285 (8-bit code 0xC5), 3 + 40000, distance 2.
    PutCode(bits, 0xC5, 8);
    bits.Put(40000, 16);
    PutCode(bits, 1, 5);
    PutLiteral(bits, 'c');
    // Length 3 (code 257) at distance 32769 + 2 (code 30): the second byte.
    PutCode(bits, 1, 7);
    PutCode(bits, 30, 5);
    bits.Put(2, 14);
    // Length 4 (code 258) at distance 40001 (code 31 base 49153 is too far;
    // code 30 with 7232 extra).
    PutCode(bits, 2, 7);
    PutCode(bits, 30, 5);
    bits.Put(7232, 14);
    PutEndOfBlock(bits);

    std::string expected = "ab";
    for (int i = 0; i < 40003; ++i)
        expected += expected[expected.size() - 2];
    expected += 'c';
    for (int i = 0; i < 3; ++i)
        expected += expected[expected.size() - 32771];
    for (int i = 0; i < 4; ++i)
        expected += expected[expected.size() - 40001];
    const TDecoded result = Decode64(bits.Bytes(), int64_t(expected.size()));
    EXPECT_EQ(result.Error, u"");
    EXPECT_EQ(result.Output, expected);
}

// Deflate streams without 258-byte repeats (whose code means something else
// here) decode alike: stored blocks, dynamic blocks, input over many chunks.
TEST(Deflate64, DeflateStreamsWithoutLongRepeats)
{
    const std::string noise = NoiseBytes(150000);
    const std::string text = "Der Ottar liest, der Ottar schreibt. Der Ottar liest.";
    for (const auto& [what, data, level] : {std::tuple{"dynamic", noise, Z_DEFAULT_COMPRESSION},
                                            std::tuple{"stored", noise, Z_NO_COMPRESSION},
                                            std::tuple{"short text", text, Z_BEST_COMPRESSION}}) {
        SCOPED_TRACE(what);
        const TDecoded result = Decode64(RawDeflate(data, level), int64_t(data.size()));
        EXPECT_EQ(result.Error, u"");
        EXPECT_EQ(result.Output, data);
    }
}

struct DamageCase {
    const char* what;
    std::string data;
    String error;
};

TEST(Deflate64, DamagedDataRaisesItsCause)
{
    TBitWriter badType;
    badType.Put(1, 1).Put(3, 2);

    TBitWriter truncated = FixedBlock();
    PutLiteral(truncated, 'a');

    TBitWriter tooFar = FixedBlock();
    PutLiteral(tooFar, 'a');
    PutCode(tooFar, 1, 7);
    PutCode(tooFar, 1, 5);  // distance 2
    PutEndOfBlock(tooFar);

    // Dynamic headers: 257 + 0 literal/length codes, 1 distance code, 4
    // code-length codes (for 16, 17, 18 and 0) of the lengths given.
    auto dynamic = [](std::initializer_list<uint32_t> codeLengthLengths) {
        TBitWriter bits;
        bits.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(0, 4);
        for (uint32_t length : codeLengthLengths)
            bits.Put(length, 3);
        return bits.Bytes() + std::string(8, '\0');
    };

    TBitWriter badStored;
    badStored.Put(1, 1).Put(0, 2).Put(0, 5).Put(5, 16).Put(5, 16);

    const DamageCase cases[] = {
        {"block type 3", badType.Bytes(), u"invalid deflate64 data: invalid block type"},
        {"no end of block", truncated.Bytes(), u"deflate64 data ends early"},
        {"nothing at all", "", u"deflate64 data ends early"},
        {"distance before the start", tooFar.Bytes(),
         u"invalid deflate64 data: invalid distance too far back"},
        {"four one-bit codes", dynamic({1, 1, 1, 1}),
         u"invalid deflate64 data: over-subscribed code lengths"},
        {"one two-bit code", dynamic({2, 0, 0, 0}), u"invalid deflate64 data: incomplete code lengths"},
        {"stored length without its complement", badStored.Bytes(),
         u"invalid deflate64 data: invalid stored block lengths"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode64(c.data, 100).Error, c.error);
    }
}

// Made by another tool from our own files: text, a text repeating itself
// 40000 bytes back, long runs, and all 256 byte values.
TEST(Deflate64, ArchiveFromAnotherToolExtractsWhole)
{
    ExpectFixturesExtractWhole({"deflate64.zip"}, 4);
}

} // namespace
} // namespace tamarack

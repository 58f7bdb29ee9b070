/*
 * Tests DecodeImploded by building imploded streams in the test itself and comparing the decoded
 * output. Describe and CanonicalCodes reproduce the tree descriptions and canonical codes of the
 * format. TImplodedStream then writes the descriptions first and appends literal and repeat
 * records, using the Flags to choose between 4 and 8 KiB distances and between two and three
 * trees. Each case goes through Explode, which calls the shared Decode helper, and the test checks
 * the output bytes and the error text. The last test hands whole archive fixtures of each variant
 * to a shared check.
 */
#include "engine/methods/Decoders.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/ZipRecords.h"
#include "tests/DecoderRig.h"

namespace tamarack {
namespace {

// Flag bits of the entry. EightKiB gives distances 7 raw low bits instead of 6.
constexpr uint16_t EightKiB = 0x0002;
// LiteralTree codes literals through a third tree and raises the shortest repeat from 2 to 3
// bytes.
constexpr uint16_t LiteralTree = 0x0004;

using TLengths = std::vector<uint8_t>;

TLengths Flat(size_t Count, uint8_t Length) { return TLengths(Count, Length); }

// Complete trees with codes of many lengths, so that long codes go through
// sub-tables: 1 to 8 bits, then 15 and 16 bits.
TLengths SkewedLiterals()
{
    TLengths lengths = {1, 2, 3, 4, 5, 6, 7, 8};
    lengths.resize(16, 15);
    lengths.resize(256, 16);
    return lengths;
}
TLengths SkewedLengths()
{
    TLengths lengths = {1, 2, 3, 4, 5, 6};
    lengths.resize(12, 11);
    lengths.resize(64, 12);
    return lengths;
}
TLengths SkewedDistances()
{
    TLengths lengths = {2, 2, 2, 7, 7, 7};
    lengths.resize(64, 8);
    return lengths;
}

// A tree description: runs of up to 16 equal lengths.
std::string Describe(const TLengths& Lengths)
{
    std::string runs;
    for (size_t i = 0; i < Lengths.size();) {
        size_t n = 1;
        while (n < 16 && i + n < Lengths.size() && Lengths[i + n] == Lengths[i])
            ++n;
        // Each run is one byte: the run length minus 1 in the high four bits and the code length
        // minus 1 in the low four. For example, lengths {2,2,2,5} give 0x21 and 0x04, and the
        // count byte 1 in front.
        runs += char(((n - 1) << 4) | (Lengths[i] - 1));
        i += n;
    }
    return char(runs.size() - 1) + runs;
}

// The canonical code of each symbol, most significant bit first.
std::vector<uint32_t> CanonicalCodes(const TLengths& Lengths)
{
    std::vector<uint32_t> codes(Lengths.size());
    uint32_t code = 0;
    // Codes are handed out by length, shortest first and in symbol order within a length, with a
    // shift at each new length. For lengths {1,2,2}, symbol 0 gets 0 and symbols 1 and 2 get 2 and
    // 3, written as 0, 10 and 11.
    for (uint8_t length = 1; length <= 16; ++length) {
        for (size_t s = 0; s < Lengths.size(); ++s)
            if (Lengths[s] == length)
                codes[s] = code++;
        code <<= 1;
    }
    return codes;
}

// Writes an imploded entry: the tree descriptions, then literals and
// repeats with their codes inverted, as the format stores them.
class TImplodedStream {
public:
    TImplodedStream(uint16_t Flags, const TLengths& Literals, const TLengths& Lengths,
                    const TLengths& Distances)
        : FFlags(Flags), FLiterals(Literals), FLengths(Lengths), FDistances(Distances)
    {
        // The literal tree is described only when the flag asks for it, and always before the
        // length and distance trees.
        if (Flags & LiteralTree)
            FBits.PutBytes(Describe(Literals));
        FBits.PutBytes(Describe(Lengths)).PutBytes(Describe(Distances));
    }
    explicit TImplodedStream(uint16_t Flags)
        : TImplodedStream(Flags, Flat(256, 8), Flat(64, 6), Flat(64, 6))
    {
    }

    TImplodedStream& Literals(const std::string& Bytes)
    {
        for (char c : Bytes) {
            // A 1 bit marks a literal, while Repeat writes a 0 bit first.
            FBits.Put(1, 1);
            if (FFlags & LiteralTree)
                PutCode(FLiterals, uint8_t(c));
            else
                FBits.Put(uint8_t(c), 8);
        }
        return *this;
    }

    TImplodedStream& Repeat(uint32_t Distance, uint32_t Length)
    {
        const int32_t lowBits = (FFlags & EightKiB) ? 7 : 6;
        // The low bits of distance minus 1 are written raw, and the rest goes through the distance
        // tree. With 8 KiB, distance 8065 gives 8064 >> 7 = 63.
        FBits.Put(0, 1).Put((Distance - 1) & ((1u << lowBits) - 1), lowBits);
        PutCode(FDistances, (Distance - 1) >> lowBits);
        // Symbol 63 is followed by 8 more bits. With three trees, a length of 321 gives symbol
        // 318, written as 63 and then 255, which is why the case names call it 66 + 255.
        const uint32_t symbol = Length - ((FFlags & LiteralTree) ? 3 : 2);
        PutCode(FLengths, std::min(symbol, 63u));
        if (symbol >= 63)
            FBits.Put(symbol - 63, 8);
        return *this;
    }

    const std::string& Bytes() const { return FBits.Bytes(); }

private:
    void PutCode(const TLengths& Lengths, uint32_t Symbol)
    {
        const uint32_t code = CanonicalCodes(Lengths)[Symbol];
        for (int32_t bit = Lengths[Symbol] - 1; bit >= 0; --bit)
            FBits.Put(~(code >> bit) & 1, 1);
    }

    uint16_t FFlags;
    TLengths FLiterals, FLengths, FDistances;
    TBitWriter FBits;
};

// CompressedSize defaults to -1, which Decode is left to interpret. Only the wide-table test
// passes a real size.
TDecoded Explode(uint16_t Flags, const std::string& Data, int64_t EntrySize,
                 int64_t CompressedSize = -1)
{
    return Decode(&DecodeImploded, MethodImploded, Flags, Data, EntrySize,
                  CompressedSize);
}

struct ImplodeCase {
    const char* what;
    uint16_t flags;
    std::string data;
    std::string expected;
};

TEST(Implode, LiteralsAndRepeatsDecode)
{
    std::string longest = "ab";
    // "ab" followed by 321 b's is what a repeat at distance 1 after "ab" produces: 323 bytes.
    longest += std::string(321, 'b');
    std::string full;
    for (int32_t i = 0; i < 32768; ++i)
        full += char(i * 7 + i / 256);
    const ImplodeCase cases[] = {
        {"4 KiB, two trees", 0, TImplodedStream(0).Literals("hello, ").Repeat(7, 5).Bytes(),
         "hello, hello"},
        {"8 KiB, two trees", EightKiB,
         TImplodedStream(EightKiB).Literals("hello, ").Repeat(7, 2).Bytes(), "hello, he"},
        {"4 KiB, three trees", LiteralTree,
         TImplodedStream(LiteralTree).Literals("hello, ").Repeat(7, 3).Bytes(), "hello, hel"},
        {"8 KiB, three trees", EightKiB | LiteralTree,
         TImplodedStream(EightKiB | LiteralTree).Literals("x").Repeat(1, 9).Bytes(),
         std::string(10, 'x')},
        {"longest distance, 8 KiB", EightKiB,
         TImplodedStream(EightKiB).Literals(full.substr(0, 8192)).Repeat(8192, 4).Bytes(),
         full.substr(0, 8192) + full.substr(0, 4)},
        {"symbol 63 adds 8 bits: 66 + 255 with three trees", LiteralTree,
         TImplodedStream(LiteralTree).Literals("ab").Repeat(1, 321).Bytes(), longest},
        {"symbol 63 adds 8 bits: 65 + 255 with two trees", 0,
         TImplodedStream(0).Literals("ab").Repeat(1, 320).Bytes(), longest.substr(0, 322)},
        // The window was never delivered: zeros, not what the work area held.
        {"repeat before the start", 0, TImplodedStream(0).Literals("a").Repeat(4096, 3).Bytes(),
         std::string("a\0\0\0", 4)},
        {"codes of 1 to 16 bits through sub-tables", EightKiB | LiteralTree,
         TImplodedStream(EightKiB | LiteralTree, SkewedLiterals(), SkewedLengths(), SkewedDistances())
             .Literals(std::string("\x00\x07\x08\x0f\x10\xff", 6))
             .Repeat(6, 3 + 63 + 200)
             .Repeat(128 * 63 + 1, 4)
             .Bytes(),
         [] {
             const std::string six("\x00\x07\x08\x0f\x10\xff", 6);
             std::string out = six;
             // Distance 6 repeats the six literals over and over until the 266 bytes of the first
             // repeat are filled. The second repeat then reaches before the start, so it gives 4
             // zero bytes.
             while (out.size() < 6 + 266)
                 out += six;
             out.resize(6 + 266);
             return out + std::string(4, '\0');
         }()},
        {"exactly one window", 0, TImplodedStream(0).Literals(full).Bytes(), full},
    };
    for (const ImplodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TDecoded decoded = Explode(c.flags, c.data, int64_t(c.expected.size()));
        EXPECT_EQ(decoded.Error, u"");
        // The size is checked on its own so that a length mismatch shows as two numbers.
        EXPECT_EQ(decoded.Output.size(), c.expected.size());
        EXPECT_TRUE(decoded.Output == c.expected);
    }
}

TEST(Implode, WideDistanceTableGivesTheSameOutput)
{
    std::string text;
    for (int32_t i = 0; i < 1000; ++i)
        text += char('a' + i % 23);
    // Distance 900 takes distance symbol 7, an 8-bit code: in a sub-table
    // with 7 first-level bits, straight in the table with 8.
    const std::string data =
        TImplodedStream(EightKiB | LiteralTree, SkewedLiterals(), SkewedLengths(), SkewedDistances())
            .Literals(text)
            .Repeat(900, 50)
            .Bytes();
    // The repeat starts at 1000 - 900 = 100 and copies 50 bytes.
    const std::string expected = text + text.substr(100, 50);
    const TDecoded narrow = Explode(EightKiB | LiteralTree, data, int64_t(expected.size()));
    // Junk behind the data makes the entry large enough for 8 first-level bits.
    const TDecoded wide = Explode(EightKiB | LiteralTree, data + std::string(200001, 'J'),
                                  int64_t(expected.size()), int64_t(data.size()) + 200001);
    EXPECT_TRUE(narrow.Output == expected);
    EXPECT_TRUE(wide.Output == expected);
}

TEST(Implode, BrokenTreesAndShortDataEndTheEntry)
{
    // With flags 0 there are two trees, so the first description is read as the length tree and
    // the second as the distance tree, as the error texts name them.
    const std::string sixes = "\x03\xf5\xf5\xf5\xf5";  // 64 codes of 6 bits
    const struct {
        const char* what;
        std::string data;
        const char16_t* error;
    } cases[] = {
        {"runs cover 65 symbols", "\x04\xf5\xf5\xf5\xf5\x05" + sixes,
         u"invalid implode data: bad length tree description"},
        {"runs cover 63 symbols", "\x03\xf5\xf5\xf5\xe5" + sixes,
         u"invalid implode data: bad length tree description"},
        {"64 codes of 1 bit over-subscribe", "\x03\xf0\xf0\xf0\xf0" + sixes,
         u"invalid implode data: bad length code lengths"},
        {"64 codes of 7 bits leave codes unused", sixes + "\x03\xf6\xf6\xf6\xf6",
         u"invalid implode data: bad distance code lengths"},
        {"data ends inside a description", sixes + "\x03\xf5", u"imploded data ends early"},
        {"data ends before the entry's size", TImplodedStream(0).Literals("abc").Bytes(),
         u"imploded data ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case claims 100 output bytes, so "abc" alone ends early, and a failed entry leaves
        // no output at all.
        const TDecoded decoded = Explode(0, c.data, 100);
        EXPECT_EQ(decoded.Error, c.error);
        EXPECT_EQ(decoded.Output, "");
    }
}

TEST(Implode, ArchivesOfEachVariantExtractWhole)
{
    ExpectFixturesExtractWhole(
        {"implode-4k.zip", "implode-8k.zip", "implode-4k-lit.zip", "implode-8k-lit.zip"}, 3);
}

} // namespace
} // namespace tamarack

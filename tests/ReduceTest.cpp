/*
 * Tests the Reduce decoder on streams built by hand. TReducedStream writes the 256 follower sets,
 * then codes each byte against the set of the byte before it, and the decoder expands escape
 * sequences into repeats. Each case runs Decode with DecodeReduced, a method number and the
 * expected size, then checks the output, the error text and that the compressed input is used up.
 * Further tests cover every follower set size, streams that are cut short or run past the entry,
 * and fixture archives of each factor.
 */
#include "engine/methods/Decoders.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/ZipRecords.h"
#include "tests/DecoderRig.h"

namespace tamarack {
namespace {

// The factor decides how many bits of an escape's first code give the length: 7 with factor 1
// (0x7F is a full field) and 4 with factor 4 (0x0F is full), as the cases below trace.
constexpr uint16_t Factor1 = MethodReduced1;
constexpr uint16_t Factor4 = MethodReduced4;
// In the expanded symbols, 144 starts a repeat, or stands for itself when a 0 follows it.
constexpr char Escape = char(144);

// Writes a reduced stream: the follower sets, then each symbol as the
// decoder expects it after the symbol before.
class TReducedStream {
public:
    explicit TReducedStream(std::map<uint8_t, std::string> Followers = {})
        : FFollowers(std::move(Followers))
    {
        // Sets go out from byte 255 down to byte 0, each as a 6-bit count and then its members.
        // operator[] also puts an empty set in the map for every byte not given, which Symbols
        // relies on.
        for (int32_t x = 255; x >= 0; --x) {
            const std::string& set = FFollowers[uint8_t(x)];
            FBits.Put(uint32_t(set.size()), 6).PutBytes(set);
        }
    }

    TReducedStream& Symbols(const std::string& Bytes)
    {
        // Each byte is coded against the set of the byte before it, starting after byte 0. An
        // empty set gives 8 raw bits, a byte outside the set gives a 1 flag and 8 bits, and a
        // member gives a 0 flag and its index. Escapes are not read here and pass as ordinary
        // bytes.
        for (char c : Bytes) {
            const std::string& set = FFollowers[FLast];
            const size_t index = set.find(c);
            if (set.empty()) {
                FBits.Put(uint8_t(c), 8);
            } else if (index == std::string::npos) {
                FBits.Put(1, 1).Put(uint8_t(c), 8);
            } else {
                // The width is the smallest value of at least 1 with 2^width >= size: 1 for sizes
                // 1 and 2, 3 for size 5, 6 for size 63.
                int32_t width = 1;
                while ((1u << width) < set.size())
                    ++width;
                FBits.Put(0, 1).Put(uint32_t(index), width);
            }
            FLast = uint8_t(c);
        }
        return *this;
    }

    const std::string& Bytes() const { return FBits.Bytes(); }

private:
    std::map<uint8_t, std::string> FFollowers;
    TBitWriter FBits;
    uint8_t FLast = 0;
};

// Gives escape, first code, low byte. With factor 1, Repeat(7, 0) means length 7 + 3 = 10 at
// distance 0 + 1 = 1. With factor 4, code 0x10 means length 0 + 3 = 3 and distance (1 << 8) + 0 +
// 1 = 257.
std::string Repeat(char FirstCode, char Low) { return {Escape, FirstCode, Low}; }

struct ReduceCase {
    const char* what;
    uint16_t method;
    std::string data;
    std::string expected;
};

TEST(Reduce, SymbolsExpandToTheirBytes)
{
    std::string pattern;
    std::string patternSymbols = "ab";
    // 385-byte repeats (length 127 + 255 + 3) at distance 2, across the
    // end of the 16 KiB window.
    for (int32_t i = 0; i < 43; ++i)
        patternSymbols += std::string{Escape, 0x7F, char(255), 1};
    // 2 + 43 * 385 = 16557 bytes, which is more than 16384.
    for (size_t i = 0; i < 2 + 43 * 385; ++i)
        pattern += "ab"[i % 2];
    std::string window;
    // i % 143 keeps every byte below 144, so none of them is an escape.
    for (int32_t i = 0; i < 16384; ++i)
        window += char(i % 143);

    // The follower case takes every branch of Symbols: Q by index in byte 0's set, R by index in
    // Q's set, S and the second Q as raw bytes, and Z as a flagged byte outside RS.
    const ReduceCase cases[] = {
        {"empty entry", Factor1, TReducedStream().Bytes(), ""},
        {"plain bytes", Factor1, TReducedStream().Symbols("hello").Bytes(), "hello"},
        {"escape then 0 is the byte 144", Factor1,
         TReducedStream().Symbols(std::string{'a', Escape, '\0', 'b'}).Bytes(), "a\x90" "b"},
        {"distance 1, length 10", Factor1,
         TReducedStream().Symbols("x" + Repeat(7, 0)).Bytes(), std::string(11, 'x')},
        {"a full length field takes one more byte", Factor4,
         TReducedStream().Symbols("a" + std::string{Escape, 0x0F, 5, 0}).Bytes(),
         std::string(24, 'a')},
        // Distance 257 reaches before the entry, whose window was never
        // delivered: zeros, not what the work area held.
        {"repeat before the start", Factor4,
         TReducedStream().Symbols("a" + Repeat(0x10, 0)).Bytes(), std::string("a\0\0\0", 4)},
        {"follower sets", Factor1,
         TReducedStream({{0, "Q"}, {'Q', "RS"}}).Symbols("QRSQZ").Bytes(), "QRSQZ"},
        {"repeats across the window end", Factor1, TReducedStream().Symbols(patternSymbols).Bytes(),
         pattern},
        {"exactly one window", Factor1, TReducedStream().Symbols(window).Bytes(), window},
    };
    for (const ReduceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TDecoded decoded = Decode(&DecodeReduced, c.method, 0, c.data,
                                        int64_t(c.expected.size()));
        EXPECT_EQ(decoded.Output.size(), c.expected.size());
        EXPECT_TRUE(decoded.Output == c.expected);
        EXPECT_EQ(decoded.Error, u"");
        EXPECT_LE(decoded.CompressedLeft, 0) << "the follower sets are read whole";
    }
}

// The index into a follower set is as wide as the set's size needs; a wrong
// width shifts every bit after it.
TEST(Reduce, EveryFollowerSetSizeIndexesItsLastMember)
{
    // 63 is the largest count the 6-bit size field can hold.
    for (uint8_t size = 1; size <= 63; ++size) {
        std::string set;
        for (uint8_t i = 0; i < size; ++i)
            set += char('A' + i);
        // The first symbol indexes the last member of byte 0's set. The second indexes member 0 of
        // the same set, now reached through set.back(). 'z' follows 'A', which has no set unless
        // the size is 1, so it goes out raw or as a flagged byte.
        const std::string symbols = std::string{set.back(), set.front(), 'z'};
        const std::string data = TReducedStream({{0, set}, {uint8_t(set.back()), set}}).Symbols(symbols).Bytes();
        const TDecoded decoded = Decode(&DecodeReduced, Factor1, 0, data, int64_t(symbols.size()));
        EXPECT_EQ(decoded.Output, symbols) << "set of " << int(size);
        EXPECT_EQ(decoded.Error, u"") << "set of " << int(size);
    }
}

TEST(Reduce, DamagedDataEndsTheEntry)
{
    const TDecoded cut = Decode(&DecodeReduced, Factor1, 0,
                                TReducedStream().Symbols("abc").Bytes(), 1000);
    EXPECT_EQ(cut.Error, u"reduced data ends early");

    // The repeat is longer than the entry: nothing goes out beyond its size.
    TPipelineRig rig;
    rig.Method = Factor1;
    // This decodes eleven bytes against an entry size of 5.
    rig.StartEntry(TReducedStream().Symbols("x" + Repeat(7, 0)).Bytes(), 5);
    EXPECT_THROW(rig.Decode(&DecodeReduced), EBiggerThanUncompressed);
    EXPECT_EQ(rig.Written(), "");
}

TEST(Reduce, ArchivesOfEachFactorExtractWhole)
{
    ExpectFixturesExtractWhole({"reduce1.zip", "reduce2.zip", "reduce3.zip", "reduce4.zip"}, 3);
}

} // namespace
} // namespace tamarack

#include "engine/methods/Decoders.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/ZipRecords.h"
#include "tests/DecoderRig.h"

namespace tamarack {
namespace {

constexpr uint32_t Control = 256;
constexpr uint32_t Widen = 1;
constexpr uint32_t PartialClear = 2;

// A shrunk stream of codes, each {code, width}.
std::string Codes(const std::vector<std::pair<uint32_t, int32_t>>& List)
{
    TBitWriter bits;
    for (const auto& [code, width] : List)
        bits.Put(code, width);
    return bits.Bytes();
}

TDecoded Unshrink(const std::string& Data, int64_t EntrySize = 1000)
{
    return Decode(&DecodeShrunk, MethodShrunk, 0, Data, EntrySize);
}

struct ShrinkCase {
    const char* what;
    std::string data;
    std::string expected;
};

TEST(Shrink, CodesDecodeToTheirStrings)
{
    const ShrinkCase cases[] = {
        {"no data", "", ""},
        {"one 9-bit code", Codes({{'A', 9}}), "A"},
        // The code after "ab" is the one about to be defined: "ab" + 'a'.
        {"code not yet defined", Codes({{'a', 9}, {'b', 9}, {257, 9}, {259, 9}}), "abababa"},
        {"each widening adds a bit",
         Codes({{'x', 9}, {Control, 9}, {Widen, 9}, {'y', 10}, {Control, 10}, {Widen, 10}, {'z', 11}}),
         "xyz"},
        // 258 ("ba") is the prefix of 261 and stays; the leaves 257, 259,
        // 260 and 261 are freed, and the next two codes take 257 and 259.
        {"partial clear frees the leaves, new codes fill them in order",
         Codes({{'a', 9}, {'b', 9}, {'a', 9}, {'c', 9}, {258, 9}, {'x', 9},
                {Control, 9}, {PartialClear, 9},
                {'p', 9}, {'q', 9}, {257, 9}, {258, 9}, {259, 9}}),
         "abacbaxpqxpbapq"},
    };
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TDecoded decoded = Unshrink(c.data);
        EXPECT_EQ(decoded.Output, c.expected);
        EXPECT_EQ(decoded.Error, u"");
    }
}

TEST(Shrink, DamagedCodeTablesEndTheEntry)
{
    std::vector<std::pair<uint32_t, int32_t>> tooWide = {{'x', 9}};
    for (int32_t width = 9; width <= 13; ++width) {
        tooWide.push_back({Control, width});
        tooWide.push_back({Widen, width});
    }
    const struct {
        const char* what;
        std::string data;
        const char16_t* error;
    } cases[] = {
        {"widening past 13 bits", Codes(tooWide), u"invalid shrink data: code size above 13 bits"},
        // Neither 300 nor 301 is defined, so 301 stands for itself forever.
        {"undefined code after an undefined code", Codes({{300, 9}, {301, 9}, {'a', 9}}),
         u"invalid shrink data: endless code chain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Unshrink(c.data).Error, c.error);
    }
}

TEST(Shrink, ArchiveFromAnotherToolExtractsWhole)
{
    ExpectFixturesExtractWhole({"shrink.zip"}, 3);
}

} // namespace
} // namespace tamarack

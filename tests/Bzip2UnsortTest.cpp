// Undoing the sort of a bzip2 block with many walks at once: blocks too
// small for all the walks, walks that end exactly at a stretch's end, and
// blocks that repeat themselves, whose links run in several rounds.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/methods/Bzip2Unsort.h"
#include "tests/TestSupport.h"

namespace tamarack {
namespace {

// The sorted bytes of Block as the format stores them: the last byte of each
// rotation, rotations in order, and where the block itself stands.
struct TSorted {
    std::vector<uint32_t> Links;
    int32_t ByteCount[256] = {};
    uint32_t Start = 0;
};

TSorted SortRotations(const std::string& Block)
{
    const size_t n = Block.size();
    std::vector<uint32_t> rotations(n);
    std::iota(rotations.begin(), rotations.end(), 0u);
    std::stable_sort(rotations.begin(), rotations.end(), [&](uint32_t a, uint32_t b) {
        for (size_t k = 0; k < n; ++k) {
            const uint8_t x = uint8_t(Block[(a + k) % n]);
            const uint8_t y = uint8_t(Block[(b + k) % n]);
            if (x != y)
                return x < y;
        }
        return false;
    });
    TSorted sorted;
    for (size_t row = 0; row < n; ++row) {
        const uint8_t last = uint8_t(Block[(rotations[row] + n - 1) % n]);
        sorted.Links.push_back(last);
        ++sorted.ByteCount[last];
        if (rotations[row] == 0)
            sorted.Start = uint32_t(row);
    }
    return sorted;
}

std::string Unsort(TSorted Sorted, bzip2::TUnsortWork& Work)
{
    std::string bytes(Sorted.Links.size(), '\0');
    bzip2::UnsortBytes(Sorted.Links.data(), int32_t(Sorted.Links.size()), Sorted.ByteCount, Sorted.Start, Work,
                       reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

std::string Repeated(const std::string& Pattern, size_t Size)
{
    std::string text;
    while (text.size() < Size)
        text += Pattern;
    text.resize(Size);
    return text;
}

TEST(Bzip2Unsort, BlocksComeBackInOrder)
{
    const std::vector<std::string> blocks = {
        "a", "ab", "ba", "abc", "cab", std::string(3, 'x'),
        std::string(1, '\0'), std::string("\xFF\x00\xFF", 3),
        "banana", Repeated("abcabd", 23), Repeated("mississippi", 24), Repeated("mississippi", 25),
        Repeated("ab", 1001),
        // A block that repeats itself links its bytes in several rounds,
        // one per repetition: each round gives the same bytes.
        "abab", Repeated("abc", 300), std::string(1000, 'q'), Repeated(NoiseBytes(50), 2000),
        // Walks of about a stretch (4 KiB) each, and of several.
        NoiseBytes(96 * 4096), NoiseBytes(96 * 4096 + 1), NoiseBytes(96 * 4096 - 1), NoiseBytes(900000),
    };
    bzip2::TUnsortWork work;  // reused, as a decoding thread does
    for (const std::string& block : blocks) {
        SCOPED_TRACE("block of " + std::to_string(block.size()) + " bytes");
        const std::string bytes = Unsort(SortRotations(block), work);
        const auto [wrong, _] = std::mismatch(bytes.begin(), bytes.end(), block.begin());
        EXPECT_EQ(wrong - bytes.begin(), std::ptrdiff_t(block.size())) << "first wrong byte";
    }
}

} // namespace
} // namespace tamarack

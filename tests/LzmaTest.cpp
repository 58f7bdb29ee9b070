// The LZMA method by our own decoder: streams of every shape the writers
// make, the damage it names, and damaged entries through the whole
// extraction.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/DecoderRig.h"
#include "tests/ExtractRig.h"
#include "tests/LibraryCompress.h"

namespace tamarack {
namespace {

// Words, a few runs and a little noise: literals in every context, matches
// near and far, and distance-1 repeats.
std::string TextLike(size_t Size)
{
    static const char* const words[] = {"the ", "tamarack ", "grows ", "in ", "cold ", "bogs, ", "and ",
                                        "its ", "needles ", "turn ", "gold.\n", "LZMA ", "0123 "};
    std::string out;
    uint32_t state = 88172645u;
    while (out.size() < Size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        if (state % 97 == 0)
            out.append(state % 300, char('a' + state % 26));
        else if (state % 89 == 0)
            out += NoiseBytes(state % 64);
        else
            out += words[state % std::size(words)];
    }
    out.resize(Size);
    return out;
}

// A block of noise again and again: nearly all of it long matches at one
// distance, which cross the end of a small dictionary over and over.
std::string RepeatedBlock(size_t Block, size_t Size)
{
    const std::string block = NoiseBytes(Block);
    std::string out;
    while (out.size() < Size)
        out += block;
    out.resize(Size);
    return out;
}

TDecoded DecodeLzmaEntry(const std::string& Data, bool EndMarker, int64_t EntrySize)
{
    return Decode(&DecodeLzma, MethodLzma, EndMarker ? FlagLzmaEndMarker : 0, Data, EntrySize);
}

TEST(Lzma, StreamsOfEveryShapeDecodeExactly)
{
    const std::string text = TextLike(300000);
    const struct TCase {
        const char* What;
        TLzmaShape Shape;
        std::string Content;
    } cases[] = {
        {"lc 3, lp 0, pb 2", {3, 0, 2, 1 << 20}, text},
        {"lc 0, lp 0, pb 0", {0, 0, 0, 1 << 20}, text},
        {"lc 4, lp 0, pb 4", {4, 0, 4, 1 << 20}, text},
        {"lc 1, lp 3, pb 1", {1, 3, 1, 1 << 20}, text},
        {"lc 0, lp 4, pb 3", {0, 4, 3, 1 << 20}, text},
        {"dictionary far larger than the entry", {3, 0, 2, 64 << 20}, text},
        {"4 KiB dictionary, the entry many times larger", {3, 0, 2, 4096}, text},
        // 273-byte matches from 4000 bytes back run across the end of the
        // dictionary and start behind it.
        {"long matches across the dictionary's end", {3, 0, 2, 4096}, RepeatedBlock(4000, 200000)},
        // And across the stretches the output is handed on in.
        {"long matches in a large dictionary", {3, 0, 2, 1 << 20}, RepeatedBlock(70000, 1 << 20)},
        // A ring of a huge page and more, which asks for huge pages.
        {"long matches across the end of a 2 MiB dictionary", {3, 0, 2, 2 << 20}, RepeatedBlock(70000, 5 << 19)},
        {"a run of one byte", {3, 0, 2, 1 << 20}, std::string(100000, 'x')},
        {"empty", {3, 0, 2, 1 << 20}, ""},
    };
    for (const TCase& c : cases)
        for (const bool marker : {true, false}) {
            SCOPED_TRACE(std::string(c.What) + (marker ? ", with end marker" : ", without end marker"));
            TLzmaShape shape = c.Shape;
            shape.EndMarker = marker;
            const TDecoded decoded = DecodeLzmaEntry(LzmaZipCompress(c.Content, shape), marker,
                                                     int64_t(c.Content.size()));
            EXPECT_EQ(Utf16ToUtf8(decoded.Error), "");
            EXPECT_TRUE(decoded.Output == c.Content) << "output of " << decoded.Output.size() << " bytes differs";
        }
}

TEST(Lzma, FixturesOfOtherWritersExtract)
{
    // Three files and an empty one each.
    ExpectFixturesExtractWhole({"lzma-7zip.zip", "lzma-7zip-no-marker.zip", "lzma-python.zip"}, 4);
}

// A range encoder for streams made by hand. Each bit of a stream's first
// symbols that is coded with a probability uses it for the first time,
// when it is still one half.
class THandCodedStream {
public:
    void Bit(uint32_t Value)
    {
        const uint32_t bound = (Range >> 11) * 1024;
        if (Value == 0) {
            Range = bound;
        } else {
            Low += bound;
            Range -= bound;
        }
        Normalize();
    }
    void Bits(uint32_t Value, int Count)
    {
        for (int i = Count - 1; i >= 0; --i)
            Bit((Value >> i) & 1);
    }
    void DirectBits(uint32_t Value, int Count)
    {
        for (int i = Count - 1; i >= 0; --i) {
            Range >>= 1;
            if ((Value >> i) & 1)
                Low += Range;
            Normalize();
        }
    }

    // Is-match 0, then the byte's bits.
    void Literal(uint8_t Byte)
    {
        Bit(0);
        Bits(Byte, 8);
    }
    // Is-match 1, is-rep 0, length 2; then the distance slot.
    void NewMatchOfLength2(uint32_t Slot)
    {
        Bits(0b10, 2);
        Bits(0b0000, 4);
        Bits(Slot, 6);
    }
    // Slot 63 with every further bit set: a distance of 2^32 - 1.
    void EndMarker()
    {
        NewMatchOfLength2(63);
        DirectBits(0x3FFFFFF, 26);
        Bits(0xF, 4);
    }

    // The method's header, properties (lc 3, lp 0, pb 2, 64 KiB) and the stream.
    std::string Finish()
    {
        for (int i = 0; i < 5; ++i)
            ShiftLow();
        return std::string("\x09\x14\x05\x00\x5D\x00\x00\x01\x00", 9) + Out;
    }

private:
    void Normalize()
    {
        while (Range < (1u << 24)) {
            Range <<= 8;
            ShiftLow();
        }
    }
    // Bytes wait while a carry may still reach them.
    void ShiftLow()
    {
        if (uint32_t(Low) < 0xFF000000u || (Low >> 32) != 0) {
            const uint8_t carry = uint8_t(Low >> 32);
            uint8_t pending = Cache;
            for (; PendingCount > 0; --PendingCount) {
                Out += char(uint8_t(pending + carry));
                pending = 0xFF;
            }
            Cache = uint8_t(Low >> 24);
        }
        ++PendingCount;
        Low = (Low & 0x00FFFFFF) << 8;
    }

    uint64_t Low = 0;
    uint32_t Range = 0xFFFFFFFF;
    uint8_t Cache = 0;
    uint32_t PendingCount = 1;
    std::string Out;
};

std::string HandCoded(void (*Symbols)(THandCodedStream&))
{
    THandCodedStream stream;
    Symbols(stream);
    return stream.Finish();
}

TEST(Lzma, DamageIsNamed)
{
    const std::string literalThenMarker = HandCoded([](THandCodedStream& s) {
        s.Literal('A');
        s.EndMarker();
    });
    const std::string complete = LzmaZipCompress(TextLike(50000));
    std::string nonzeroStart = complete;
    nonzeroStart[9] = 1;
    std::string lastByteFlipped = complete;
    lastByteFlipped.back() = char(lastByteFlipped.back() ^ 0x01);
    const struct TCase {
        const char* What;
        std::string Data;
        bool EndMarker;
        int64_t EntrySize;
        const char* Error;
        const char* Output;  // of a stream that decodes
    } cases[] = {
        // The hand coder's own check: its stream decodes as meant.
        {"one literal and the marker", literalThenMarker, true, 1, "", "A"},
        {"one literal, no marker expected", literalThenMarker, false, 1, "", "A"},
        {"the marker before the entry's size", literalThenMarker, true, 5, "LZMA data ends early", nullptr},
        {"a marker where the entry has no marker", literalThenMarker, false, 5, "LZMA data ends early", nullptr},
        {"a match before any output",
         HandCoded([](THandCodedStream& s) { s.NewMatchOfLength2(0); }), false, 10,
         "invalid LZMA data: distance too far back", nullptr},
        {"a match reaching before the first byte",
         HandCoded([](THandCodedStream& s) {
             s.Literal('A');
             s.NewMatchOfLength2(1);
         }),
         false, 10, "invalid LZMA data: distance too far back", nullptr},
        {"a repeated match before any output",
         HandCoded([](THandCodedStream& s) { s.Bits(0b1101'0000, 8); }), false, 10,
         "invalid LZMA data: distance too far back", nullptr},
        {"a one-byte repeat before any output", HandCoded([](THandCodedStream& s) { s.Bits(0b1100, 4); }), false,
         10, "invalid LZMA data: distance too far back", nullptr},
        {"a range coder start that is not 0", nonzeroStart, true, 50000, "invalid LZMA data: invalid range coder start",
         nullptr},
        {"the stream's last byte changed", lastByteFlipped, true, 50000,
         "invalid LZMA data: damaged end marker", nullptr},
        {"only the header and properties", complete.substr(0, 9), true, 50000, "LZMA data ends early", nullptr},
        {"the range coder's start cut", complete.substr(0, 12), true, 50000, "LZMA data ends early", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TDecoded decoded = DecodeLzmaEntry(c.Data, c.EndMarker, c.EntrySize);
        EXPECT_EQ(Utf16ToUtf8(decoded.Error), c.Error);
        if (c.Output != nullptr) {
            EXPECT_EQ(decoded.Output, c.Output);
        }
    }
}

// Cut anywhere or with a bit flipped anywhere, an entry fails with a cause,
// leaves nothing, and the entry after it still comes out.
TEST(Lzma, DamagedEntriesFailAlone)
{
    const std::string content = TextLike(150000) + RepeatedBlock(5000, 60000);
    for (const bool marker : {true, false}) {
        TLzmaShape shape;
        shape.DictionarySize = 64 << 10;
        shape.EndMarker = marker;
        TZipEntryRecipe good = LibraryEntry("damaged.bin", content, MethodLzma);
        good.Data = LzmaZipCompress(content, shape);
        good.Flags = marker ? FlagLzmaEndMarker : 0;
        const size_t size = good.Data.size();
        std::vector<std::pair<std::string, TZipEntryRecipe>> damaged;
        for (const size_t cut : {size_t(0), size_t(3), size_t(9), size_t(11), size / 5, size / 2, size - 2}) {
            TZipEntryRecipe entry = good;
            entry.Data.resize(cut);
            damaged.emplace_back("cut to " + std::to_string(cut) + " bytes", entry);
        }
        for (const size_t at : {size_t(4), size_t(10), size_t(13), size / 7, size / 3, size * 3 / 4, size - 9}) {
            TZipEntryRecipe entry = good;
            entry.Data[at] = char(entry.Data[at] ^ 0x08);
            damaged.emplace_back("bit flipped at " + std::to_string(at), entry);
        }
        for (const auto& [what, entry] : damaged) {
            SCOPED_TRACE(std::string(marker ? "with marker, " : "without marker, ") + what);
            const TDamagedEntryRun run = ExtractDamagedThenGood(entry);
            EXPECT_EQ(run.Extracted, 1);
            ASSERT_EQ(run.Failures.size(), 1u);
            EXPECT_NE(run.Failures[0], "");
            EXPECT_EQ(run.Left, std::vector<std::string>{"after.txt"});
            EXPECT_EQ(run.After, "still here");
        }
    }
}

} // namespace
} // namespace tamarack

// bzip2, LZMA, XZ and Zstandard, the methods of today's writers: their
// decoders, and damaged entries of each through the whole extraction.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/methods/EntryPipeline.h"
#include "tests/DecoderRig.h"
#include "tests/ExtractRig.h"
#include "tests/LibraryCompress.h"

namespace tamarack {
namespace {

// One row per decoder setup: a trace label, the name the expected error messages use, the method
// number and general flags handed to the decoder, and the decoder function itself.
struct TLibraryMethod {
    const char* Name;
    const char* DataName;  // as causes name the data
    uint16_t Method;
    uint16_t Flags;
    TMethodDecoder Decoder;
};

// Both LZMA rows decode the same marker-ending stream, and both Zstandard rows share one decoder
// under two method numbers.
const TLibraryMethod LibraryMethods[] = {
    {"bzip2", "bzip2", MethodBzip2, 0, &DecodeBzip2},
    {"LZMA", "LZMA", MethodLzma, FlagLzmaEndMarker, &DecodeLzma},
    // The stream still ends with a marker, but without the flag the
    // decoder must stop at the entry's size and never read it.
    {"LZMA without the marker flag", "LZMA", MethodLzma, 0, &DecodeLzma},
    {"XZ", "XZ", MethodXz, 0, &DecodeXz},
    {"Zstandard", "Zstandard", MethodZstandard, 0, &DecodeZstandard},
    {"Zstandard, old number", "Zstandard", MethodZstandardOld, 0, &DecodeZstandard},
};

// LibraryEntry picks the encoder by method number and always writes LZMA with an end marker, so a
// row's Flags never change the bytes made; only Data is kept.
std::string Compressed(const TLibraryMethod& M, const std::string& Content)
{
    return LibraryEntry("x", Content, M.Method).Data;
}

// Runs the row's decoder with its method and flags over Data, declaring EntrySize as the
// uncompressed size; the result carries the output and the error text.
TDecoded DecodeAs(const TLibraryMethod& M, const std::string& Data, int64_t EntrySize)
{
    return Decode(M.Decoder, M.Method, M.Flags, Data, EntrySize);
}

TEST(LibraryMethods, CompleteStreamsDecodeExactly)
{
    // Empty content checks that each method's minimal stream yields no output and no error.
    const std::pair<const char*, std::string> contents[] = {
        {"empty", ""},
        {"short text", "Hello, hello, hello, library methods!"},
        // Little input whose output needs many windows.
        {"long run of zeros", std::string(1 << 20, '\0')},
        {"noise over several input chunks", NoiseBytes(100000)},
    };
    for (const TLibraryMethod& m : LibraryMethods)
        for (const auto& [what, content] : contents) {
            SCOPED_TRACE(std::string(m.Name) + ", " + what);
            const TDecoded decoded = DecodeAs(m, Compressed(m, content), int64_t(content.size()));
            EXPECT_EQ(Utf16ToUtf8(decoded.Error), "");
            // Compared with == rather than EXPECT_EQ so that a mismatch prints only the output
            // length instead of up to a mebibyte of bytes.
            EXPECT_TRUE(decoded.Output == content) << "output of " << decoded.Output.size() << " bytes differs";
        }
}

TEST(LibraryMethods, BytesAfterTheStreamAreIgnored)
{
    const std::string content = "after the end comes junk";
    for (const TLibraryMethod& m : LibraryMethods) {
        SCOPED_TRACE(m.Name);
        // The declared size is the content's 24 bytes, so the output is complete before the eight
        // junk bytes; the LZMA row without the flag stops there by its size.
        const TDecoded decoded = DecodeAs(m, Compressed(m, content) + "JUNKJUNK", int64_t(content.size()));
        EXPECT_EQ(Utf16ToUtf8(decoded.Error), "");
        EXPECT_EQ(decoded.Output, content);
    }
}

TEST(LibraryMethods, ZstandardFramesFollowOneAnother)
{
    const std::string first = "the first frame, ", second = NoiseBytes(50000);
    // The first frame gives only 17 of the 50017 declared bytes, so the decoder must go on into
    // the second frame instead of treating its bytes as trailing junk.
    const TDecoded decoded = Decode(&DecodeZstandard, MethodZstandard, 0,
                                    ZstdCompress(first) + ZstdCompress(second), int64_t(first.size() + second.size()));
    EXPECT_EQ(Utf16ToUtf8(decoded.Error), "");
    EXPECT_TRUE(decoded.Output == first + second);
}

TEST(LibraryMethods, TruncatedStreamsEndEarly)
{
    const std::string noise = NoiseBytes(100000);
    for (const TLibraryMethod& m : LibraryMethods) {
        const std::string data = Compressed(m, noise);
        // Both LZMA rows share the DataName, so both expect the same "LZMA data ends early".
        const std::string expected = std::string(m.DataName) + " data ends early";
        // Every method gets the same four cuts; the 6-byte one falls inside the 9 bytes of header
        // and properties only for LZMA and is just a very short stream for the others.
        const std::pair<const char*, std::string> cuts[] = {
            {"no data at all", ""},
            {"cut inside the LZMA header", data.substr(0, 6)},
            {"cut in half", data.substr(0, data.size() / 2)},
            {"missing its last byte", data.substr(0, data.size() - 1)},
        };
        for (const auto& [what, cut] : cuts) {
            // There the last bytes are the marker, which that row never reads.
            if (m.Method == MethodLzma && m.Flags == 0 && cut.size() == data.size() - 1)
                continue;
            SCOPED_TRACE(std::string(m.Name) + ", " + what);
            // Each cut is decoded against the full 100000-byte size, so running out of input
            // before that size must be reported rather than returned as a short success.
            EXPECT_EQ(Utf16ToUtf8(DecodeAs(m, cut, int64_t(noise.size())).Error), expected);
        }
    }
}

TEST(LibraryMethods, DamagedHeadersAreRefused)
{
    // The 4-byte header LzmaZipCompressOptions writes, with properties size 5, so the case using
    // it gets past the size check to the properties themselves.
    const std::string lzmaHeader("\x09\x14\x05\x00", 4);
    struct TCase {
        const char* What;
        TMethodDecoder Decoder;
        uint16_t Method;
        std::string Data;
        const char* Error;
    } cases[] = {
        {"bzip2 without its header", &DecodeBzip2, MethodBzip2, "BZx91AY&SY" + std::string(40, 'x'),
         "invalid bzip2 data: no bzip2 stream header"},
        {"bzip2 block of junk", &DecodeBzip2, MethodBzip2, "BZh91AY&SY" + std::string(40, 'x'),
         "invalid bzip2 data: table count out of range"},
        {"LZMA properties of 6 bytes", &DecodeLzma, MethodLzma,
         std::string("\x09\x14\x06\x00", 4) + std::string(30, '\0'), "invalid LZMA data: properties size 6, not 5"},
        {"LZMA properties out of range", &DecodeLzma, MethodLzma,
         lzmaHeader + std::string("\xff\x00\x00\x01\x00", 5) + std::string(20, '\0'),
         "invalid LZMA data: invalid properties"},
        {"XZ without its header", &DecodeXz, MethodXz, std::string(40, 'x'),
         "invalid XZ data: no stream header"},
        {"Zstandard without its magic", &DecodeZstandard, MethodZstandard, std::string(40, 'x'),
         "invalid Zstandard data: Unknown frame descriptor"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // FlagLzmaEndMarker is passed to every decoder here, and each entry declares 1000 bytes.
        EXPECT_EQ(Utf16ToUtf8(Decode(c.Decoder, c.Method, FlagLzmaEndMarker, c.Data, 1000).Error), c.Error);
    }
}

TEST(LibraryMethods, MoreOutputThanTheEntrySizeIsRefused)
{
    const std::string zeros(1 << 20, '\0');
    for (const TLibraryMethod& m : LibraryMethods) {
        if (m.Method == MethodLzma && m.Flags == 0)
            continue;  // stops at the entry's size by design
        SCOPED_TRACE(m.Name);
        TPipelineRig rig;
        rig.Flags = m.Flags;
        // Flags are set before StartEntry, and the 1048576 zeros are declared as 1048575 bytes, so
        // one byte of excess must raise EBiggerThanUncompressed.
        rig.StartEntry(Compressed(m, zeros), int64_t(zeros.size()) - 1);
        EXPECT_EQ(MessageOf<EBiggerThanUncompressed>([&] { rig.Decode(m.Decoder); }),
                  u"File is larger than uncompressed size!");
    }
}

// Through the whole extraction: a damaged entry fails its verdict, leaves
// no file (nor a temporary one) and the entry after it still comes out.
TEST(LibraryMethods, DamagedEntriesFailAndLeaveNothing)
{
    // 160004 bytes that mix noise with a 100000-byte run, so each stream has both poorly and
    // highly compressible stretches to damage.
    const std::string content = NoiseBytes(60000) + std::string(100000, 'a') + "tail";
    for (const TLibraryMethod& m : LibraryMethods) {
        const TZipEntryRecipe good = LibraryEntry("damaged.bin", content, m.Method);
        TZipEntryRecipe flipped = good;
        // XORs 16 bytes from the middle of the compressed data with 0x55; the other damage keeps
        // the first two thirds, e.g. 300 of 450 bytes.
        for (size_t i = good.Data.size() / 2; i < good.Data.size() / 2 + 16; ++i)
            flipped.Data[i] = char(flipped.Data[i] ^ 0x55);
        TZipEntryRecipe cut = good;
        cut.Data.resize(good.Data.size() * 2 / 3);
        for (const auto& [what, damaged] : {std::pair{"bytes flipped", flipped}, std::pair{"cut short", cut}}) {
            SCOPED_TRACE(std::string(m.Name) + ", " + what);
            TZipEntryRecipe entry = damaged;
            // LibraryEntry sets FlagLzmaEndMarker on every LZMA entry, so the row's flags are
            // copied in to give the no-flag row an entry without it.
            entry.Flags = m.Flags;
            const TDamagedEntryRun run = ExtractDamagedThenGood(entry);
            EXPECT_EQ(run.Extracted, 1);
            ASSERT_EQ(run.Failures.size(), 1u);
            EXPECT_NE(run.Failures[0], "");
            EXPECT_EQ(run.Left, std::vector<std::string>{"after.txt"});
        }
    }
}

} // namespace
} // namespace tamarack

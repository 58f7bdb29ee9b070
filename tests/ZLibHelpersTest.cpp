/*
 * Tests the engine's zlib decompression through its three entry points on TOttar: stream to
 * stream, memory to an allocated block, and string to string. Each test compresses known bytes
 * with ZlibDeflate, feeds them back through one or more entry points, and compares the result.
 * Stream input can be cut into short reads, and buffer output can be given a size estimate. The
 * tests cover exact round trips, how the output block grows, mixing up the two formats, damaged
 * input, trailing bytes, progress reports and cancelling, and how bytes are packed into a string.
 */
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "engine/ZLibHelpers.h"
#include "platform/Stream.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

// Compresses in the zlib format, or raw; with a preset dictionary when one
// is given.
std::string Compress(const std::string& Data, bool Raw, int Level = Z_DEFAULT_COMPRESSION,
                     const std::string& Dictionary = "")
{
    // Window bits of -15 make raw deflate data with no header or checksum; 15 adds the zlib header
    // and the Adler-32 trailer.
    return ZlibDeflate(Data, Raw ? -15 : 15, Level, Dictionary);
}

// Compressible text with enough variety that its output runs over many
// 32 KiB buffers.
std::string Text(size_t Size)
{
    std::string out;
    // Whole lines are added until the text is at least Size long, then the resize trims it to
    // exactly Size; i*7919%1000 varies the numbers, so i=1 gives 919 and i=2 gives 838.
    for (size_t i = 0; out.size() < Size; ++i)
        out += "line " + std::to_string(i * 7919 % 1000) + " of the text\n";
    out.resize(Size);
    return out;
}

// A stream that hands out at most Piece bytes per read, as a pipe may.
class TPiecewiseStream : public TMemoryStream {
public:
    explicit TPiecewiseStream(int32_t Piece) : FPiece(Piece) {}
    int32_t Read(void* Buffer, int32_t Count) override
    {
        // Capping each read makes the decompressor loop over short reads; a Piece of 1 gives it
        // one byte per call.
        return TMemoryStream::Read(Buffer, std::min(Count, FPiece));
    }

private:
    int32_t FPiece;
};

std::string StreamResult(TOttar& Zip, const std::string& Compressed, bool Raw, int32_t Piece = 32768)
{
    TPiecewiseStream in(Piece);
    LoadStream(in, Compressed);
    TMemoryStream out;
    Zip.ZLibDecompressStream(in, out, Raw);
    // The output stream's whole contents are the decompressed bytes.
    return std::string(out.Data().begin(), out.Data().end());
}

std::string BufferResult(TOttar& Zip, const std::string& Compressed, bool Raw, int64_t Estimate = 0)
{
    uint8_t* block = nullptr;
    int64_t size = -1;
    Zip.ZLibDecompressBuffer(reinterpret_cast<const uint8_t*>(Compressed.data()), int64_t(Compressed.size()),
                             block, size, Estimate, Raw);
    std::string result(reinterpret_cast<const char*>(block), size_t(size));
    // The caller owns the returned block and releases it here with std::free.
    std::free(block);
    return result;
}

struct RoundTripCase {
    const char* what;
    std::string data;
    int level;
    int32_t piece;
};

TEST(ZLibHelpers, StreamAndBufferGiveBackExactlyWhatWasCompressed)
{
    const RoundTripCase cases[] = {
        {"text over many output buffers", Text(300000), Z_DEFAULT_COMPRESSION, 32768},
        // A few input bytes make whole output buffers: raw data is used up
        // while the last match still fills the output, and zlib holds the rest.
        {"zeros: the last input fills the output", std::string((1 << 20) + 100, '\0'), 9, 32768},
        {"exactly one output buffer", Text(32768), Z_DEFAULT_COMPRESSION, 32768},
        {"stored blocks over several reads", NoiseBytes(100000), 0, 32768},
        {"input in single bytes", Text(70000), Z_DEFAULT_COMPRESSION, 1},
        {"one byte", "x", Z_DEFAULT_COMPRESSION, 32768},
        {"nothing", "", Z_DEFAULT_COMPRESSION, 32768},
    };
    TOttar zip(nullptr);
    for (const RoundTripCase& c : cases) {
        // Each case is run in both formats, with the matching flag on decompression.
        for (const bool raw : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (raw ? ", raw" : ", zlib format"));
            const std::string compressed = Compress(c.data, raw, c.level);
            EXPECT_TRUE(StreamResult(zip, compressed, raw, c.piece) == c.data);
            EXPECT_TRUE(BufferResult(zip, compressed, raw) == c.data);
            // Passing the true output length as Estimate covers the case where the first block is
            // already big enough.
            EXPECT_TRUE(BufferResult(zip, compressed, raw, int64_t(c.data.size())) == c.data);
        }
    }
}

TEST(ZLibHelpers, BufferGrowsInStepsOfTheInputRoundedUpTo256)
{
    // Steps are the input size rounded up to a multiple of 256: 1000 becomes 1024, 1025 becomes
    // 1280, and 1 becomes 256.
    EXPECT_EQ(DecompressBlockStep(1000), 1024);
    EXPECT_EQ(DecompressBlockStep(1024), 1024);
    EXPECT_EQ(DecompressBlockStep(1025), 1280);
    EXPECT_EQ(DecompressBlockStep(1), 256);

    // 1000 bytes of input (the stream and bytes after its end) whose output
    // needs ten steps of 1024 and ends inside the tenth: the block comes
    // back at exactly the output's length.
    const std::string data = Text(2500) + std::string(7499, '-');
    std::string input = Compress(data, false);
    ASSERT_LT(input.size(), 1000u);
    // Padding to exactly 1000 bytes fixes the step at 1024. The 9999-byte output needs ten steps
    // (10240 bytes), since nine give only 9216.
    input.resize(1000, 'Q');
    TOttar zip(nullptr);
    EXPECT_TRUE(BufferResult(zip, input, false) == data);
}

TEST(ZLibHelpers, FormatsAreNotMixedUp)
{
    const std::string data = Text(5000);
    TOttar zip(nullptr);
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw data read as zlib format" : "zlib format read as raw");
        const std::string compressed = Compress(data, raw);
        // Reading either format as the other fails with the bare message and no detail.
        EXPECT_EQ(MessageOf<EZDecompressionError>([&] { StreamResult(zip, compressed, !raw); }), u"error");
        EXPECT_EQ(MessageOf<EZDecompressionError>([&] { BufferResult(zip, compressed, !raw); }), u"error");
    }
}

struct BadInputCase {
    const char* what;
    std::string input;
    bool raw;
    String message;
};

TEST(ZLibHelpers, BadInputRaisesAndLeavesNoBlock)
{
    const std::string data = Text(100000);
    const std::string zlib = Compress(data, false);
    std::string badChecksum = zlib;
    // Flipping the low bit of the last byte damages the Adler-32 trailer while the deflate data
    // stays intact.
    badChecksum.back() ^= 1;
    std::string badCode = Compress(Text(3000), true);
    badCode[0] = char(0x07);  // a final block of the reserved type 3
    const BadInputCase cases[] = {
        {"cut in the middle", zlib.substr(0, zlib.size() / 2), false, u"error: compressed data ends early"},
        {"cut before its checksum", zlib.substr(0, zlib.size() - 2), false, u"error: compressed data ends early"},
        {"raw, cut short", Compress(data, true).substr(0, 100), true, u"error: compressed data ends early"},
        {"empty", "", false, u"error: compressed data ends early"},
        {"wrong checksum", badChecksum, false, u"error"},
        {"reserved block type", badCode, true, u"error"},
        // zlib would ask for the dictionary on every call.
        {"preset dictionary", Compress(data, false, 6, "line of the text"), false,
         u"error: compressed data needs a preset dictionary"},
    };
    TOttar zip(nullptr);
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageOf<EZDecompressionError>([&] { StreamResult(zip, c.input, c.raw); }), c.message);
        // Block and size start as non-null garbage so the checks below prove that a failing call
        // resets them to null and zero.
        uint8_t* block = reinterpret_cast<uint8_t*>(&zip);
        int64_t size = 77;
        EXPECT_EQ(MessageOf<EZDecompressionError>([&] {
                      zip.ZLibDecompressBuffer(reinterpret_cast<const uint8_t*>(c.input.data()),
                                               int64_t(c.input.size()), block, size, 0, c.raw);
                  }),
                  c.message);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0);
    }
}

TEST(ZLibHelpers, StreamStopsAtTheEndOfTheCompressedData)
{
    const std::string data = Text(50000);
    TOttar zip(nullptr);
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "zlib format");
        // Bytes after the end of the compressed data must be neither decompressed nor treated as
        // an error.
        EXPECT_TRUE(StreamResult(zip, Compress(data, raw) + "trailing bytes", raw) == data);
    }
}

TEST(ZLibHelpers, StreamReportsProgressFromItsStartPositionAndCancels)
{
    const std::string data = NoiseBytes(100000);
    const std::string compressed = Compress(data, false, 0);  // about 100000 bytes: four reads
    TOttar zip(nullptr);
    std::vector<int32_t> percents;
    zip.OnFilePercentDone = [&](TObject* Sender, int32_t Percent) {
        EXPECT_EQ(Sender, &zip);
        percents.push_back(Percent);
    };
    TMemoryStream in;
    LoadStream(in, "ahead" + compressed);
    // Skipping the 5 bytes of "ahead" makes progress count from this position rather than from the
    // start of the stream.
    in.SetPosition(5);
    TMemoryStream out;
    zip.ZLibDecompressStream(in, out, false);
    EXPECT_EQ(out.Data().size(), data.size());
    ASSERT_EQ(percents.size(), 4u);
    // The first of four reads is 32768 of about 100000 compressed bytes, which gives 33 percent;
    // the last read reports 100.
    EXPECT_EQ(percents[0], 33);
    EXPECT_EQ(percents[3], 100);

    // Cancelling from the first progress report makes the second run throw EUserCanceled.
    zip.OnFilePercentDone = [&zip](TObject*, int32_t) { zip.CancelTheOperation(); };
    // The first run consumed the input, so it is rewound past the prefix again.
    in.SetPosition(5);
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { zip.ZLibDecompressStream(in, out, false); }),
              u"User Aborted Operation");
}

// The compressed bytes packed into code units, low byte first; an odd count
// gets a zero byte after the end of the stream.
String PackedIntoString(const std::string& Bytes)
{
    String packed;
    for (size_t i = 0; i < Bytes.size(); i += 2)
        packed += char16_t(uint8_t(Bytes[i]) | (i + 1 < Bytes.size() ? uint8_t(Bytes[i + 1]) : 0) << 8);
    return packed;
}

TEST(ZLibHelpers, StringTakesTwoBytesPerCharacterAndKeepsAnOddLastByte)
{
    const String text = u"Grüße, \u20AC und \U0001F600";
    std::string utf16le;
    // Builds the UTF-16LE bytes of the text, including the surrogate pair of the last character,
    // so decompression must give back the same code units.
    for (const char16_t unit : text) {
        utf16le.push_back(char(unit & 0xFF));
        utf16le.push_back(char(unit >> 8));
    }
    TOttar zip(nullptr);
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "zlib format");
        EXPECT_EQ(zip.ZLibDecompressString(PackedIntoString(Compress(utf16le, raw)), raw), text);
        // Three bytes come back as two units: "ab" packed into one, and 'c' alone with a zero high
        // byte.
        EXPECT_EQ(zip.ZLibDecompressString(PackedIntoString(Compress("abc", raw)), raw),
                  (String{char16_t(u'a' | u'b' << 8), u'c'}));
    }
    // An empty string is empty input, which fails as data that ends early.
    EXPECT_EQ(MessageOf<EZDecompressionError>([&] { zip.ZLibDecompressString(u"", false); }),
              u"error: compressed data ends early");
}

} // namespace
} // namespace tamarack

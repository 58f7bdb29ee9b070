/*
 * Drives DecodeDeflated through a TPipelineRig: StartEntry loads raw deflate bytes with the
 * entry's declared uncompressed size, then Decode runs the decoder over them. Complete streams
 * must reproduce the content, count it in Ctx.EntryBytesOut and give the reference CRC. Bytes
 * after the final block are left unread. Damaged or truncated streams raise EEntryDataError with
 * zlib's reason, and output beyond the declared size raises EBiggerThanUncompressed.
 */
#include "engine/methods/Decoders.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/Exceptions.h"
#include "tests/PipelineRig.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

// One stream that must decode whole: a trace label, the content and the zlib level RawDeflate
// compresses it at.
struct CompleteCase {
    const char* what;
    std::string data;
    int level;
};

TEST(Inflate, CompleteStreamsFinish)
{
    // Z_NO_COMPRESSION makes zlib write stored blocks, and 70000 bytes exceed one stored block's
    // 65535-byte limit, so the decoder must cross from one stored block to the next.
    const CompleteCase cases[] = {
        {"empty", "", Z_DEFAULT_COMPRESSION},
        {"short text", "Hello, hello, hello, deflate!", Z_DEFAULT_COMPRESSION},
        // A tiny input whose output needs many windows after its last byte.
        {"long run of zeros", std::string(1 << 20, '\0'), Z_BEST_COMPRESSION},
        {"noise over several input chunks", NoiseBytes(100000), Z_DEFAULT_COMPRESSION},
        {"stored blocks", NoiseBytes(70000), Z_NO_COMPRESSION},
    };
    for (const CompleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TPipelineRig rig;
        rig.StartEntry(RawDeflate(c.data, c.level), int64_t(c.data.size()));
        rig.Decode(&DecodeDeflated);
        EXPECT_EQ(rig.Written(), c.data);
        EXPECT_EQ(rig.Ctx.EntryBytesOut, int64_t(c.data.size()));
        // The rig's CRC is its running value over what was written, so it is checked against a
        // reference computed separately from the same content.
        EXPECT_EQ(rig.FinalCrc(), ReferenceCrc(c.data));
    }
}

TEST(Inflate, BytesAfterTheStreamAreIgnored)
{
    TPipelineRig rig;
    const std::string data = "after the end comes junk";
    // Eight junk bytes follow the final block while the declared size is the data's 24 bytes, so
    // decoding must end at the stream's end without reading them as another block.
    rig.StartEntry(RawDeflate(data) + "JUNKJUNK", int64_t(data.size()));
    rig.Decode(&DecodeDeflated);
    EXPECT_EQ(rig.Written(), data);
}

struct BrokenCase {
    const char* what;
    std::string compressed;
    int64_t uncompressedSize;
    std::u16string error;
};

// None of these may hang; each ends in zlib's reason or the size check.
TEST(Inflate, BrokenStreamsRaiseErrors)
{
    const std::string zeros(1 << 20, '\0');
    // Compressed once and then cut in the cases below; a mebibyte of zeros shrinks to a short
    // stream, so losing only its last byte must still be caught.
    const std::string zerosDeflated = RawDeflate(zeros, Z_BEST_COMPRESSION);
    const std::string noise = NoiseBytes(100000);
    const std::string noiseDeflated = RawDeflate(noise);
    const BrokenCase errorCases[] = {
        {"no data at all", "", 10, u"deflate data ends early"},
        {"noise cut in half", noiseDeflated.substr(0, noiseDeflated.size() / 2), int64_t(noise.size()),
         u"deflate data ends early"},
        {"zeros missing their last byte", zerosDeflated.substr(0, zerosDeflated.size() - 1),
         int64_t(zeros.size()), u"deflate data ends early"},
        {"reserved block type", "\xff\xff\xff", 10, u"invalid deflate data: invalid block"},
        {"stored block length and complement disagree", std::string("\x01\x05\x00\x00\x00", 5), 5,
         u"invalid deflate data: invalid block"},
        {"distance before the first byte", std::string("\x03\x02\x00", 3), 10,
         u"invalid deflate data: invalid distance too far back"},
    };
    for (const BrokenCase& c : errorCases) {
        SCOPED_TRACE(c.what);
        TPipelineRig rig;
        rig.StartEntry(c.compressed, c.uncompressedSize);
        EXPECT_EQ(MessageOf<EEntryDataError>([&] { rig.Decode(&DecodeDeflated); }), c.error);
    }
    {
        SCOPED_TRACE("more output than the entry's size");
        TPipelineRig rig;
        // The stream yields 1048576 bytes but the entry claims 1048575, so the last byte is one
        // too many and a different exception type is expected.
        rig.StartEntry(zerosDeflated, int64_t(zeros.size()) - 1);
        EXPECT_EQ(MessageOf<EBiggerThanUncompressed>([&] { rig.Decode(&DecodeDeflated); }),
                  u"File is larger than uncompressed size!");
    }
}

} // namespace
} // namespace tamarack

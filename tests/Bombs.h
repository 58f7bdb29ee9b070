#pragma once
// Test-only: entries that expand a few bytes into a great many zeros, each
// as small as its method allows (zip bombs), for the tests that cancel a
// run in the middle of one. Where a method's data may repeat (bzip2
// streams, Zstandard frames, XZ blocks), one unit is compressed and
// repeated; deflate and deflate64 are written by hand, one long repeat
// after the other; PPMd's range decoder reads a run of zero bytes as its
// most likely symbol, zero, again and again.

#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "archive/ZipRecords.h"
#include "tests/BitWriter.h"
#include "tests/LibraryCompress.h"
#include "tests/ZipWriter.h"

namespace tamarack {

// The CRC-32 of Count zero bytes, without going over them all.
inline uint32_t Crc32OfZeros(uint64_t Count)
{
    constexpr uInt Step = 1 << 20;
    static const std::string zeros(Step, '\0');
    const uLong stepCrc = crc32(0L, reinterpret_cast<const Bytef*>(zeros.data()), Step);
    uLong crc = 0;
    for (; Count >= Step; Count -= Step)
        crc = crc32_combine(crc, stepCrc, Step);
    return uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), uInt(Count)));
}

// Compressed zeros and how many they are.
struct TZeroData {
    std::string Data;
    uint64_t Size = 0;
};

// Size zeros (rounded down to whole units of UnitSize, at least one unit of
// at most Size) as Encode's encoding of one unit, repeated.
inline TZeroData RepeatedUnit(uint64_t Size, uint64_t UnitSize, const std::function<std::string(std::string_view)>& Encode)
{
    const uint64_t unit = std::min(UnitSize, Size);
    const std::string encoded = Encode(std::string(size_t(unit), '\0'));
    TZeroData result;
    for (uint64_t done = 0; done + unit <= Size; done += unit) {
        result.Data += encoded;
        result.Size += unit;
    }
    return result;
}

// One dynamic deflate block: a zero, then repeats of the longest length at
// distance 1 until Size zeros are out, then the end. The length code 285
// and the distance code 0 take one bit each; deflate64's 285 adds 16 bits
// of extra length.
inline TZeroData DeflateZeros(uint64_t Size, bool Deflate64)
{
    const uint32_t longest = Deflate64 ? 65538 : 258;
    TBitWriter bits;
    bits.Put(1, 1).Put(2, 2);                 // the final block, dynamic codes
    bits.Put(286 - 257, 5).Put(2 - 1, 5);     // literal/length and distance codes
    // Code-length code: 0, 1, 2 and 18 (a run of zeros) take 2 bits each;
    // its lengths come in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    bits.Put(18 - 4, 4);
    for (uint32_t length : {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2})
        bits.Put(length, 3);
    // Their codes, 00 01 10 11 in that order, go out highest bit first.
    auto length1 = [&] { bits.Put(0b10, 2); };
    auto length2 = [&] { bits.Put(0b01, 2); };
    auto zerosRun = [&](uint32_t Count) { bits.Put(0b11, 2).Put(Count - 11, 7); };
    length2();                       // literal 0
    zerosRun(138), zerosRun(117);    // 1 to 255
    length2();                       // 256, the end
    zerosRun(28);                    // 257 to 284
    length1();                       // 285, the longest length
    length1(), length1();            // distance codes 0 and 1
    // Codes: 285 is 0, literal 0 is 10, the end 11; distance 1 is 0.
    bits.Put(0b01, 2);
    const uint64_t repeats = (Size - 1) / longest;
    if (Deflate64) {
        for (uint64_t i = 0; i < repeats; ++i)
            bits.Put(0, 1).Put(0xFFFF, 16).Put(0, 1);
    } else {
        bits.PutZeros(int64_t(2 * repeats));
    }
    bits.Put(0b11, 2);
    return {bits.Bytes(), 1 + repeats * longest};
}

// One XZ stream of identical blocks of 16 MiB zeros (or one of Size).
inline TZeroData XzZeros(uint64_t Size)
{
    const uint64_t unit = std::min<uint64_t>(16 << 20, Size);
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 0);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_block block{};
    block.check = LZMA_CHECK_CRC32;
    block.filters = filters;
    const std::string zeros(size_t(unit), '\0');
    std::string encoded(lzma_block_buffer_bound(unit), '\0');
    size_t encodedSize = 0;
    if (lzma_block_buffer_encode(&block, nullptr, reinterpret_cast<const uint8_t*>(zeros.data()), unit,
                                 reinterpret_cast<uint8_t*>(encoded.data()), &encodedSize, encoded.size())
        != LZMA_OK)
        throw std::runtime_error("XZ block encoding failed");
    encoded.resize(encodedSize);

    auto check = [](lzma_ret Result) {
        if (Result != LZMA_OK)
            throw std::runtime_error("XZ stream assembly failed");
    };
    lzma_index* index = lzma_index_init(nullptr);
    lzma_stream_flags flags{};
    flags.check = LZMA_CHECK_CRC32;
    std::string out(LZMA_STREAM_HEADER_SIZE, '\0');
    check(lzma_stream_header_encode(&flags, reinterpret_cast<uint8_t*>(out.data())));
    TZeroData result;
    for (; result.Size + unit <= Size; result.Size += unit) {
        out += encoded;
        check(lzma_index_append(index, nullptr, lzma_block_unpadded_size(&block), unit));
    }
    std::string indexBytes(lzma_index_size(index), '\0');
    size_t indexSize = 0;
    check(lzma_index_buffer_encode(index, reinterpret_cast<uint8_t*>(indexBytes.data()), &indexSize,
                                   indexBytes.size()));
    flags.backward_size = lzma_index_size(index);
    lzma_index_end(index, nullptr);
    std::string footer(LZMA_STREAM_HEADER_SIZE, '\0');
    check(lzma_stream_footer_encode(&flags, reinterpret_cast<uint8_t*>(footer.data())));
    result.Data = out + indexBytes + footer;
    return result;
}

// Size zeros, or a little less, compressed by Method: deflate, deflate64,
// bzip2, LZMA, Zstandard, XZ or PPMd.
inline TZeroData CompressedZeros(uint16_t Method, uint64_t Size)
{
    switch (Method) {
    case MethodDeflated: return DeflateZeros(Size, false);
    case MethodDeflate64: return DeflateZeros(Size, true);
    // One block of a bzip2 stream holds 45 million zeros, as runs of 255.
    case MethodBzip2: return RepeatedUnit(Size, 45'000'000, [](std::string_view Unit) { return Bzip2Compress(Unit); });
    case MethodZstandard: return RepeatedUnit(Size, 1 << 20, ZstdCompress);
    case MethodXz: return XzZeros(Size);
    // A raw LZMA stream cannot repeat: the fastest preset makes it all.
    case MethodLzma: return {LzmaZipCompress(std::string(size_t(Size), '\0'), 0), Size};
    case MethodPpmd: {
        // Order 6, 16 MiB; each zero byte of data yields a few thousand
        // zeros, and the decoder stops after the entry's size.
        std::string data("\xF5\x00", 2);
        data.append(size_t(Size / 1024 + 1024), '\0');
        return {data, Size};
    }
    default: throw std::invalid_argument("no bomb for this method");
    }
}

// An entry Name of (about) Size zeros, less than 4 GiB, compressed by Method.
inline TZipEntryRecipe ZeroBombEntry(std::string Name, uint16_t Method, uint64_t Size)
{
    TZeroData zeros = CompressedZeros(Method, Size);
    TZipEntryRecipe e;
    e.Name = std::move(Name);
    e.Data = std::move(zeros.Data);
    e.Method = Method;
    e.Flags = Method == MethodLzma ? FlagLzmaEndMarker : 0;
    e.VersionNeeded = 63;
    e.Crc = Crc32OfZeros(zeros.Size);
    e.UncompressedSize = uint32_t(zeros.Size);
    return e;
}

} // namespace tamarack

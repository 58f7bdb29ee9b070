// TOttar: ZLibDecompressStream, ZLibDecompressBuffer and ZLibDecompressString,
// for zlib-format or raw deflate data that is not in an archive.
#include "engine/Ottar.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <zlib.h>

#include "archive/Helpers.h"
#include "engine/Exceptions.h"
#include "engine/ZLibHelpers.h"
#include "engine/methods/EntryTarget.h"
#include "platform/Stream.h"

namespace tamarack {

namespace {

// Both buffers of the stream form; zlib's own window is as large.
inline constexpr int32_t StreamChunkSize = 32768;
// Raw deflate: no header, no trailer, a 32 KiB window.
inline constexpr int RawWindowBits = -15;
// The most zlib takes or gives in one call (its counts are unsigned int).
inline constexpr int64_t MostPerCall = UINT_MAX;

constexpr char16_t ZLibErrorText[] = u"error";
constexpr char16_t EndsEarlyText[] = u"error: compressed data ends early";
constexpr char16_t NeedsDictionaryText[] = u"error: compressed data needs a preset dictionary";

// zlib's answer, passed on unless it is an error. Z_NEED_DICT is none to
// zlib, but no caller here can give a dictionary, and inflate would answer
// the same for ever.
int DecompressionCheck(int Result)
{
    if (Result < 0)
        throw EZDecompressionError(ZLibErrorText);
    if (Result == Z_NEED_DICT)
        throw EZDecompressionError(NeedsDictionaryText);
    return Result;
}

// Inflate's answer when it could make no progress: with all input given,
// the data stops before its stream's end.
void CheckNotEndedEarly(int Result, bool InputUsedUp)
{
    if (Result == Z_BUF_ERROR && InputUsedUp)
        throw EZDecompressionError(EndsEarlyText);
}

// zlib's inflate state, started in the zlib format or raw and released
// however the scope is left. Its memory comes from zlib's default allocator.
class TInflater {
public:
    explicit TInflater(bool Raw)
    {
        DecompressionCheck(Raw ? inflateInit2(&Stream, RawWindowBits) : inflateInit(&Stream));
    }
    ~TInflater()
    {
        if (!FEnded)
            inflateEnd(&Stream);
    }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    void End()
    {
        FEnded = true;
        DecompressionCheck(inflateEnd(&Stream));
    }

    z_stream Stream{};

private:
    bool FEnded = false;
};

// A block of Size bytes (at least one, so that a null answer means no
// memory); keeps the content when it replaces Block.
void ResizeBlock(TOwnedMemory& Block, int64_t Size)
{
    void* resized = std::realloc(Block.get(), size_t(std::max<int64_t>(Size, 1)));
    if (!resized)
        throw std::bad_alloc();
    (void)Block.release();
    Block.reset(static_cast<uint8_t*>(resized));
}

} // namespace

int64_t DecompressBlockStep(int64_t InSize)
{
    return (InSize + 255) & ~int64_t(255);
}

void TOttar::ZLibDecompressStream(TStream& inStream, TStream& outStream, bool HttpCompression)
{
    auto input = std::make_unique<uint8_t[]>(StreamChunkSize);
    auto output = std::make_unique<uint8_t[]>(StreamChunkSize);
    TInflater inflater(HttpCompression);
    z_stream& zs = inflater.Stream;
    // Progress counts from where the input starts, so that it reaches 100.
    const int64_t inputSize = OnFilePercentDone ? inStream.Size() - inStream.Position() : 0;
    auto writeProduced = [&] {
        outStream.WriteBuffer(output.get(), int32_t(StreamChunkSize - zs.avail_out));
    };

    bool ended = false;
    int64_t total = 0;
    int32_t got = inStream.Read(input.get(), StreamChunkSize);
    total += got;
    while (got > 0) {
        zs.next_in = input.get();
        zs.avail_in = uInt(got);
        // Input that is left when the stream ended follows it and is no
        // part of it.
        while (zs.avail_in > 0 && !ended) {
            zs.next_out = output.get();
            zs.avail_out = StreamChunkSize;
            ended = DecompressionCheck(inflate(&zs, Z_NO_FLUSH)) == Z_STREAM_END;
            writeProduced();
        }
        CheckCancelPoint();
        if (OnFilePercentDone)
            OnFilePercentDone(this, int32_t(PercentOf(inputSize, total)));
        if (ended)
            break;
        got = inStream.Read(input.get(), StreamChunkSize);
        total += got;
    }

    // When the last input filled the output exactly, zlib still holds the
    // rest of the stream's output.
    while (!ended) {
        zs.next_out = output.get();
        zs.avail_out = StreamChunkSize;
        const int result = inflate(&zs, Z_NO_FLUSH);
        CheckNotEndedEarly(result, true);
        ended = DecompressionCheck(result) == Z_STREAM_END;
        writeProduced();
    }
    inflater.End();
}

void TOttar::ZLibDecompressBuffer(const uint8_t* inBuffer, int64_t inSize, uint8_t*& outBuffer,
                                  int64_t& outSize, int64_t outEstimate, bool HttpCompression)
{
    outBuffer = nullptr;
    outSize = 0;
    if (inSize < 0 || outEstimate < 0)
        throw EZDecompressionError(u"error: negative size");
    const int64_t step = DecompressBlockStep(inSize);
    int64_t blockSize = outEstimate != 0 ? outEstimate : step;
    TOwnedMemory block;
    ResizeBlock(block, blockSize);

    TInflater inflater(HttpCompression);
    z_stream& zs = inflater.Stream;
    zs.next_in = const_cast<Bytef*>(inBuffer);
    int64_t inputLeft = inSize;
    for (;;) {
        if (zs.avail_in == 0 && inputLeft > 0) {
            zs.avail_in = uInt(std::min(inputLeft, MostPerCall));
            inputLeft -= zs.avail_in;
        }
        if (zs.avail_out == 0) {
            if (int64_t(zs.total_out) == blockSize) {
                blockSize += step;
                ResizeBlock(block, blockSize);
            }
            zs.next_out = block.get() + zs.total_out;
            zs.avail_out = uInt(std::min(blockSize - int64_t(zs.total_out), MostPerCall));
        }
        const int result = inflate(&zs, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        CheckNotEndedEarly(result, zs.avail_in == 0 && inputLeft == 0);
        DecompressionCheck(result);
    }
    inflater.End();

    const auto produced = int64_t(zs.total_out);
    ResizeBlock(block, produced);
    outBuffer = block.release();
    outSize = produced;
}

String TOttar::ZLibDecompressString(const String& s, bool HttpCompression)
{
    // The string's code units are the compressed bytes, low byte first.
    std::vector<uint8_t> compressed;
    compressed.reserve(s.size() * 2);
    for (const char16_t unit : s) {
        compressed.push_back(uint8_t(unit & 0xFF));
        compressed.push_back(uint8_t(unit >> 8));
    }
    uint8_t* block = nullptr;
    int64_t size = 0;
    ZLibDecompressBuffer(compressed.data(), int64_t(compressed.size()), block, size, 0, HttpCompression);
    const TOwnedMemory owned(block);

    // Two bytes per character; an odd last byte becomes a character of its own.
    String result(size_t((size + 1) / 2), u'\0');
    for (int64_t i = 0; i < size; i += 2) {
        const uint8_t high = i + 1 < size ? block[i + 1] : 0;
        result[size_t(i / 2)] = char16_t(block[i] | high << 8);
    }
    return result;
}

} // namespace tamarack

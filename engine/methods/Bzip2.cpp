// DecodeBzip2: the bzip2 method (12) through our own decoder, which decodes
// the entry's blocks on several threads.
#include "engine/methods/Decoders.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/Exceptions.h"
#include "engine/methods/Bzip2Decoder.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LibraryDecoder.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// More threads than this gain little for one entry and cost a block's
// memory each.
constexpr int32_t MaxBzip2Threads = 4;

// The entry's data, chunk by chunk through the pipeline (which decrypts and
// is the cancel point).
class TEntrySource final : public bzip2::TSource {
public:
    explicit TEntrySource(TEntryPipeline& APipe) : Pipe(APipe) {}
    size_t Read(uint8_t* Dest, size_t Count) override
    {
        size_t got = 0;
        while (got < Count) {
            if (Chunk.Size == 0) {
                Chunk.Size = Pipe.TakeRestOfChunk(Chunk.Data);
                if (Chunk.Size == 0)
                    break;
            }
            const uint32_t n = uint32_t(std::min<size_t>(Chunk.Size, Count - got));
            std::memcpy(Dest + got, Chunk.Data, n);
            Chunk.Advance(n);
            got += n;
        }
        return got;
    }

private:
    TEntryPipeline& Pipe;
    TByteSpan Chunk;
};

// Each block's bytes through the output window, whose delivery is a
// cancel point; so is decoding a block or waiting for one, which can take
// long when the data was all read ahead.
class TWindowSink final : public bzip2::TSink {
public:
    explicit TWindowSink(TEntryPipeline& APipe) : Pipe(APipe) {}
    void Write(const uint8_t* Data, size_t Size) override
    {
        for (size_t done = 0; done < Size;) {
            const int32_t n = int32_t(std::min<size_t>(Size - done, PipelineChunkSize));
            Pipe.BytesToOutput(Data + done, n);
            done += size_t(n);
        }
    }
    void CancelPoint() override { Pipe.Events.CancelPoint(); }

private:
    TEntryPipeline& Pipe;
};

} // namespace

void DecodeBzip2(TEntryPipeline& Pipe, const TDecoderParams&)
{
    TEntrySource source(Pipe);
    TWindowSink sink(Pipe);
    const int32_t cores = int32_t(std::thread::hardware_concurrency());
    const int32_t threads = std::clamp(Pipe.DecoderThreads > 0 ? Pipe.DecoderThreads : cores, 1, MaxBzip2Threads);
    try {
        bzip2::Decode(source, sink, threads);
    } catch (const bzip2::EDataError& e) {
        throw EEntryDataError(Utf8ToUtf16(e.what()));
    }
    Pipe.FlushOutput();
}

} // namespace tamarack

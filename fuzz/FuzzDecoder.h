#pragma once
// Shared by the decoder targets: the input's first bytes choose the entry's
// method variant and size, the rest goes straight into the decoder as the
// entry's compressed data.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "engine/methods/Decoders.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/EntryTarget.h"
#include "engine/methods/PipelineEvents.h"
#include "engine/sets/ArchiveReader.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace tamarack::fuzz {

struct TDecodeOutcome {
    std::string Output;
    std::string Error;  // the damage the decoder reported, if any
};

// A decoder target neither cancels nor shows progress.
class TQuietEvents final : public TPipelineEvents {
public:
    void CancelPoint() override {}
    void OutputDelivered(int32_t, int64_t, int64_t) override {}
    void DecoderOutOfMemory() override {}
};

// Decodes Data as one entry of the given method, flags and size. Output
// beyond the size is refused by the pipeline; a larger output stream
// means that check was bypassed.
inline TDecodeOutcome DecodeOnce(TEntryPipeline& Pipe, TMemoryStream& Archive, const uint8_t* Data,
                                 size_t Size, uint16_t Method, uint16_t Flags, int64_t EntrySize,
                                 TMethodDecoder Decoder)
{
    Archive.Clear();
    if (Size > 0)
        Archive.Write(Data, int32_t(Size));
    Archive.SetPosition(0);
    TMemoryStream output;
    TStreamTarget target(output);
    Pipe.StartEntry({int64_t(Size), EntrySize, Method}, target);
    TDecodeOutcome outcome;
    {
        const TEntryOutputGuard guard(Pipe);
        try {
            const TCompressionMethod* method = FindCompressionMethod(Method);
            Decoder(Pipe, {method != nullptr ? method->Variant : uint16_t(0), Flags});
        } catch (const EEntryDataError& e) {
            outcome.Error = Utf16ToUtf8(e.Message());
        } catch (const EBiggerThanUncompressed& e) {
            outcome.Error = Utf16ToUtf8(e.Message());
        }
        Pipe.FinishEntry();
    }
    if (output.Size() > EntrySize) {
        std::fprintf(stderr, "FUZZ: %lld bytes out for an entry of %lld\n",
                     static_cast<long long>(output.Size()), static_cast<long long>(EntrySize));
        std::abort();
    }
    outcome.Output.assign(output.Data().begin(), output.Data().end());
    return outcome;
}

// Decodes the entry twice with one pipeline: the second run starts with
// what the first left in the work area, and must give the same result.
inline void DecodeTwice(const uint8_t* Data, size_t Size, uint16_t Method, uint16_t Flags,
                        int64_t EntrySize, TMethodDecoder Decoder)
{
    TOttar ottar(nullptr);
    TMemoryStream archive;
    TArchiveReader reader(&archive, 0, 0, ottar);
    TQuietEvents events;
    TEntryPipeline pipe(reader, events);
    const TDecodeOutcome first = DecodeOnce(pipe, archive, Data, Size, Method, Flags, EntrySize, Decoder);
    const TDecodeOutcome second = DecodeOnce(pipe, archive, Data, Size, Method, Flags, EntrySize, Decoder);
    if (first.Output != second.Output || first.Error != second.Error) {
        std::fprintf(stderr, "FUZZ: the second decoding differs from the first\n");
        std::abort();
    }
}

// The entry size from three input bytes: up to 1 MiB.
inline constexpr size_t EntrySizeBytes = 3;
inline int64_t EntrySizeFrom(const uint8_t* Bytes)
{
    return int64_t(Bytes[0] | (Bytes[1] << 8) | ((Bytes[2] & 0x0F) << 16));
}

} // namespace tamarack::fuzz

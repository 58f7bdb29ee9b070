#pragma once
// An entry pipeline over an archive in memory, for the tests of the
// pipeline and the decoders without the rest of the extraction path. A
// component stands in for the run: its cancel point and progress events.

#include <cstdint>
#include <string>
#include <string_view>

#include <zlib.h>

#include "archive/ZipRecords.h"
#include "engine/EntryTarget.h"
#include "engine/Ottar.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/Methods.h"
#include "engine/sets/ArchiveReader.h"
#include "platform/Stream.h"

namespace tamarack {

// The archive holds one entry's data from position 0; output goes to a
// memory stream unless a test hands another target.
struct TPipelineRig {
    TOttar Ottar{nullptr};
    TMemoryStream Archive;
    TMemoryStream Output;
    TStreamTarget OutputTarget{Output};
    TArchiveReader Reader{&Archive, 0, 0, Ottar};
    TEntryPipeline Ctx{Reader, Ottar};
    // The entry's method and flags, which decide a decoder's parameters.
    uint16_t Method = MethodStored;
    uint16_t Flags = 0;

    // CompressedSize < 0: the data's own length.
    void StartEntry(std::string_view Data, int64_t UncompressedSize, int64_t CompressedSize = -1,
                    TEntryTarget* Target = nullptr)
    {
        Archive.Clear();
        Archive.Write(Data.data(), int32_t(Data.size()));
        Archive.SetPosition(0);
        Ctx.StartEntry({CompressedSize < 0 ? int64_t(Data.size()) : CompressedSize, UncompressedSize, Method},
                       Target != nullptr ? *Target : OutputTarget);
    }

    // Runs Decoder over the started entry with the parameters of the
    // method's row and the entry's flags.
    void Decode(TMethodDecoder Decoder)
    {
        const TCompressionMethod* method = FindCompressionMethod(Method);
        Decoder(Ctx, {method != nullptr ? method->Variant : uint16_t(0), Flags});
    }

    std::string Written() const
    {
        return std::string(Output.Data().begin(), Output.Data().end());
    }

    // The entry's CRC as it is stored in an archive.
    uint32_t FinalCrc() const { return Ctx.Crc(); }
};

inline uint32_t ReferenceCrc(std::string_view Data)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(Data.data()), uInt(Data.size())));
}

} // namespace tamarack

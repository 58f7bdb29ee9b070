#pragma once
// A component and an extraction context set up by hand, for the pipeline's
// tests without the rest of the extraction path.

#include <cstdint>
#include <string>
#include <string_view>

#include <zlib.h>

#include "archive/EntryHeader.h"
#include "engine/EntryTarget.h"
#include "engine/ExtractContext.h"
#include "engine/Ottar.h"
#include "platform/Stream.h"

namespace tamarack {

// Opens the internals the pipeline reads and changes.
class TPipelineOttar : public TOttar {
public:
    TPipelineOttar() : TOttar(nullptr) {}
    using TOttar::CancelOperation;
    using TOttar::Crc32Val;
    using TOttar::CurrentDisk;
    using TOttar::PauseOperation;
    using TOttar::TotalBytesDone;
    using TOttar::TotalUncompressedSize;
    using TOttar::file_info;
};

// The archive holds one entry's data from position 0; output goes to a
// memory stream unless a test points Ctx.Target elsewhere.
struct TPipelineRig {
    TPipelineOttar Ottar;
    TMemoryStream Archive;
    TMemoryStream Output;
    TStreamTarget OutputTarget{Output};
    ExtractContext Ctx{Ottar, &Archive};

    // compressedSize < 0: the data's own length.
    void StartEntry(std::string_view Data, int64_t UncompressedSize, int64_t CompressedSize = -1)
    {
        Archive.Clear();
        Archive.Write(Data.data(), int32_t(Data.size()));
        Archive.SetPosition(0);
        Ottar.file_info->Setcompressed_size(CompressedSize < 0 ? int64_t(Data.size()) : CompressedSize);
        Ottar.file_info->Setuncompressed_size(UncompressedSize);
        Ctx.Target = &OutputTarget;
        Ctx.StartEntry();
    }

    std::string Written() const
    {
        return std::string(Output.Data().begin(), Output.Data().end());
    }

    // The entry's CRC as it is stored in an archive.
    uint32_t FinalCrc() const { return ~Ottar.Crc32Val; }
};

inline uint32_t ReferenceCrc(std::string_view Data)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(Data.data()), uInt(Data.size())));
}

} // namespace tamarack

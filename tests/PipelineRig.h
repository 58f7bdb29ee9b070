#pragma once
// An entry pipeline over an archive in memory, for the tests of the
// pipeline and the decoders without the rest of the extraction path. A
// component takes the pipeline's reports, as it does a run's.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <zlib.h>

#include "archive/ZipRecords.h"
#include "engine/Ottar.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/EntryTarget.h"
#include "engine/methods/Methods.h"
#include "engine/methods/PipelineEvents.h"
#include "engine/run/RunEvents.h"
#include "engine/sets/ArchiveReader.h"
#include "platform/Stream.h"

namespace tamarack {

// Records the windows the pipeline delivers; the cancel point is the
// component's, as in a run.
class TPipelineRecorder final : public TPipelineEvents {
public:
    explicit TPipelineRecorder(TRunEvents& Run) : FRun(Run) {}
    void CancelPoint() override { FRun.CancelPoint(); }
    void OutputDelivered(int32_t Count, int64_t EntryDone, int64_t EntrySize) override
    {
        Windows.push_back(Count);
        EXPECT_EQ(EntryDone, Delivered += Count);
        EXPECT_EQ(EntrySize, ExpectedSize);
    }
    void DecoderOutOfMemory() override { FRun.DecoderOutOfMemory(); }
    void Restart(int64_t EntrySize)
    {
        Windows.clear();
        Delivered = 0;
        ExpectedSize = EntrySize;
    }

    std::vector<int32_t> Windows;
    int64_t Delivered = 0;
    int64_t ExpectedSize = 0;

private:
    TRunEvents& FRun;
};

// The archive holds one entry's data from position 0; output goes to a
// memory stream unless a test hands another target.
struct TPipelineRig {
    TOttar Ottar{nullptr};
    TPipelineRecorder Events{Ottar};
    TMemoryStream Archive;
    TMemoryStream Output;
    TStreamTarget OutputTarget{Output};
    TArchiveReader Reader{&Archive, 0, 0, Ottar};
    TEntryPipeline Ctx{Reader, Events};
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
        Events.Restart(UncompressedSize);
        Ctx.StartEntry({CompressedSize < 0 ? int64_t(Data.size()) : CompressedSize, UncompressedSize, Method},
                       Target != nullptr ? *Target : OutputTarget);
    }

    // Runs Decoder over the started entry with the parameters of the
    // method's row and the entry's flags.
    void Decode(TMethodDecoder Decoder)
    {
        const TCompressionMethod* method = FindCompressionMethod(Method);
        const TEntryOutputGuard guard(Ctx);
        Decoder(Ctx, {method != nullptr ? method->Variant : uint16_t(0), Flags});
        Ctx.FinishEntry();
    }

    std::string Written() const
    {
        return std::string(Output.Data().begin(), Output.Data().end());
    }

    // The entry's CRC as it is stored in an archive.
    uint32_t FinalCrc() const { return Ctx.Crc(); }
};

inline int32_t ThreadsOfThisProcess()
{
    return int32_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                 std::filesystem::directory_iterator()));
}

// Counts the process's threads whenever output arrives, and notes the
// threads that deliver it (one at a time).
class TThreadCountingTarget final : public TEntryTarget {
public:
    void Deliver(const uint8_t*, int32_t) override
    {
        MostThreads = std::max(MostThreads, ThreadsOfThisProcess());
        Deliverers.insert(std::this_thread::get_id());
    }
    int32_t MostThreads = 0;
    std::set<std::thread::id> Deliverers;
};

inline uint32_t ReferenceCrc(std::string_view Data)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(Data.data()), uInt(Data.size())));
}

} // namespace tamarack

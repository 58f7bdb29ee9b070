#pragma once
// The state of one extraction run: where it reads, the entry pipeline, the
// counters of the run and what it leaves for its end.

#include <cstdint>
#include <vector>

#include "engine/OutputFile.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/sets/ArchiveReader.h"
#include "platform/Types.h"

namespace tamarack {

struct TRunState {
    TRunState(TStream* Stream, uint32_t Disk, uint32_t LastDisk, TDiskOpener& Opener, TPipelineEvents& Events)
        : Archive(Stream, Disk, LastDisk, Opener), Pipeline(Archive, Events)
    {
    }

    TArchiveReader Archive;
    TEntryPipeline Pipeline;

    // The run visits the entries from FirstOfRun up to before EndOfRun.
    int32_t FirstOfRun = 0;
    int32_t EndOfRun = 0;
    int32_t FilesToDo = 0;
    int32_t FilesDone = 0;
    bool RetryEntry = false;
    // Buffers handed over through OnGetNextBuffer in this run.
    int32_t BuffersHandedOver = 0;

    // Symbolic links of the run, made after every other entry so that no
    // entry can be redirected through one.
    struct TPendingLink {
        int32_t Index;
        String Path;
        String Target;
    };
    std::vector<TPendingLink> PendingLinks;
    TOutputFolderCache OutputFolders;
};

} // namespace tamarack

#pragma once
// The x command on several cores: a few workers, each with its own
// component and archive handle on one shared directory, take batches of entries from a shared queue
// in directory order. Their lines come out in that order, a question waits
// until everything before it is printed, and an error that ends a run stops
// the batches after it, so that the terminal reads as in a serial run.

#include <optional>
#include <vector>

#include "cli/ExtractSession.h"
#include "cli/ExtractSettings.h"
#include "cli/TerminalUi.h"
#include "engine/Ottar.h"

namespace tamarack {

// The entries from First up to before End that TakesPart answers true for,
// Count of them: a stretch of the directory, so that a plan of a million
// entries costs little.
struct TBatch {
    int32_t First = 0;
    int32_t End = 0;
    int32_t Count = 0;
    int64_t Bytes = 0;  // uncompressed, as stored
};

// Whether the entry at Index is extracted by the batches: named by Zip's
// FilesList and no symbolic link (links come last, by one run).
bool TakesPart(const TOttar& Zip, int32_t Index);

// The entries of a run, split for the workers.
struct TWorkPlan {
    std::vector<TBatch> Batches;
    // Symbolic links: made after every other entry of the run.
    std::vector<int32_t> Links;
    bool AnyEncrypted = false;
    // A link and another entry write one output name: which one stays
    // depends on their order, which only a serial run keeps.
    bool LinkMeetsEntry = false;
};

// The entries of Zip that its FilesList names: a large one alone in its
// batch, small ones together. Zip's destination settings are the run's.
TWorkPlan PlanWork(const TOttar& Zip);

// How many workers may extract Batches batches: at most Jobs, one per
// batch, and no more than the open-file limit leaves room for. 1 means a
// serial run.
size_t WorkersFor(int Jobs, size_t Batches);

struct TParallelOutcome {
    // The exit code of an error that ended the run, already reported.
    std::optional<TExitCode> Ended;
    TRunVerdict Verdict;
};

// Extracts the batches with Workers workers (WorkersFor), First (its
// directory read, its settings applied) being one of them; its events are
// the last worker session's afterwards. The further workers share First's
// directory.
TParallelOutcome ExtractInParallel(const TExtractSettings& Settings, TTerminalUi& Ui,
                                   const std::vector<TBatch>& Batches, TOttar& First, size_t Workers);

} // namespace tamarack

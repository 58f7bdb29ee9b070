#include "cli/ParallelExtract.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "archive/Helpers.h"
#include "cli/NameClashes.h"
#include "engine/run/MadeFolders.h"
#include "platform/OutputFolder.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// An entry this large is a batch of its own; smaller ones gather until a
// batch holds this much or this many entries: enough to keep the cost of a
// run (one pass over the directory) small, few enough that the cores stay
// evenly busy to the end.
constexpr int64_t BatchBytes = 4 * 1024 * 1024;
constexpr size_t BatchEntries = 1024;

// Open files a worker needs besides the folders it keeps: its archive (one
// volume at a time), the file it writes, and two folders open at once
// while a path is walked.
constexpr size_t HandlesPerWorker = 4;
// Room left for handles of the system's own: a library's random device, a
// sanitizer's pipe.
constexpr size_t SpareHandles = 2;
// The standard streams and the archive, open before the workers start.
constexpr size_t HandlesBeforeWorkers = 8;

// What the current thread works on, for the cancel check.
thread_local TOttar* CurrentZip = nullptr;
thread_local int CurrentBatch = -1;

class TExtractionPool {
public:
    TExtractionPool(const TExtractSettings& Settings, TTerminalUi& Ui, const std::vector<TBatch>& Batches)
        : FSettings(Settings), FUi(Ui), FBatches(Batches), FOrdered(TotalBytes(Batches))
    {
    }

    // Runs Workers workers, the first on First, until every batch is done
    // or stopped.
    TParallelOutcome Run(TOttar& First, size_t Workers);

    // Whether the run of Batch must end: stopped by a signal, or an earlier
    // batch ended the run.
    bool Stopping(int Batch) const { return FStopAll || Batch > FFirstEndedBatch; }

    // From the cancel check of every worker.
    void CancelCurrentIfStopping()
    {
        if (CurrentZip != nullptr && Stopping(CurrentBatch))
            CurrentZip->CancelTheOperation();
    }

    void StopAll() { FStopAll = true; }

private:
    static int64_t TotalBytes(const std::vector<TBatch>& Batches);
    void OpenLike(TOttar& Zip, const TOttar& First) const;
    // The next batch to run and the latest running batch it clashes with
    // (-1: none); false when no batch is left or the run stops.
    bool TakeBatch(const TOttar& Zip, int& Batch, int& After);
    void Work(TOttar& Zip);
    void Extract(TOttar& Zip, int Batch);
    void RecordEnd(int Batch, TExitCode Code);

    const TExtractSettings& FSettings;
    TTerminalUi& FUi;
    const std::vector<TBatch>& FBatches;
    TOrderedOutput FOrdered;
    // The batches taken and not yet done, with their output names.
    std::mutex FRunningLock;
    int FNextBatch = 0;
    std::map<int, TBatchNames> FRunning;
    std::atomic<bool> FStopAll = false;
    std::atomic<int> FFirstEndedBatch = INT_MAX;
    std::mutex FResultLock;
    TExitCode FEndCode = ecOk;
    TRunVerdict FVerdict;
};

// Installed while the workers run: the engine's cancel checks also end a
// worker's run when the pool stops it.
class TWorkerUi : public TUserInterface {
public:
    TWorkerUi(TTerminalUi& Terminal, TExtractionPool& Pool) : FTerminal(Terminal), FPool(Pool) {}

    int32_t MessageBox(const String& Text, const String& Caption, int32_t Flags) override
    {
        return FTerminal.MessageBox(Text, Caption, Flags);
    }
    void ProcessMessages() override
    {
        FTerminal.ProcessMessages();
        FPool.CancelCurrentIfStopping();
    }
    void Sleep(int32_t Milliseconds) override { FTerminal.Sleep(Milliseconds); }

private:
    TTerminalUi& FTerminal;
    TExtractionPool& FPool;
};

int64_t TExtractionPool::TotalBytes(const std::vector<TBatch>& Batches)
{
    int64_t total = 0;
    for (const TBatch& batch : Batches)
        total += batch.Bytes;
    return total;
}

TParallelOutcome TExtractionPool::Run(TOttar& First, size_t Workers)
{
    TWorkerUi workerUi(FUi, *this);
    SetUserInterface(&workerUi);
    std::function<void()> serialInterrupt = std::exchange(FUi.OnInterrupt, [this] { StopAll(); });
    TScopeExit restore([this, &serialInterrupt] {
        FUi.OnInterrupt = std::move(serialInterrupt);
        SetUserInterface(&FUi);
    });
    // Side by side, the workers share the cores that one entry's decoder
    // would otherwise take alone.
    const size_t cores = std::max(std::thread::hardware_concurrency(), 1u);
    First.SetDecoderThreads(int32_t(std::max<size_t>(cores / Workers, 1)));
    // Each worker's files go into folders the others made as well.
    First.SetMadeFolders(std::make_shared<TMadeFolders>(size_t(First.Count())));
    // The others take the first's directory before any of them runs.
    std::vector<std::unique_ptr<TOttar>> others;
    for (size_t i = 1; i < Workers; ++i) {
        others.push_back(std::make_unique<TOttar>(nullptr));
        OpenLike(*others.back(), First);
    }
    {
        std::vector<std::jthread> workers;
        workers.emplace_back([this, &First] { Work(First); });
        for (const std::unique_ptr<TOttar>& zip : others)
            workers.emplace_back([this, &zip = *zip] { Work(zip); });
    }
    FOrdered.Finish();
    TParallelOutcome outcome;
    outcome.Verdict = FVerdict;
    if (FFirstEndedBatch != INT_MAX)
        outcome.Ended = FEndCode;
    return outcome;
}

// A further worker: the first's directory, its own archive handle (opened
// by its first run) and its own selection.
void TExtractionPool::OpenLike(TOttar& Zip, const TOttar& First) const
{
    Zip.ShareDirectoryOf(First);
    ApplySettings(Zip, FSettings);
    Zip.SetDecoderThreads(First.DecoderThreads());
    Zip.SetMadeFolders(First.MadeFolders());
}

// Taken in order, under the lock, so that every earlier batch still
// running has its names noted when this one looks for clashes.
bool TExtractionPool::TakeBatch(const TOttar& Zip, int& Batch, int& After)
{
    std::lock_guard lock(FRunningLock);
    Batch = FNextBatch++;
    if (Batch >= int(FBatches.size()) || Stopping(Batch))
        return false;
    TBatchNames names;
    const TBatch& batch = FBatches[size_t(Batch)];
    for (int32_t i = batch.First; i < batch.End; ++i)
        if (TakesPart(Zip, i))
            names.Add(Utf16ToUtf8(Zip.EntryOutputPath(i)));
    After = -1;
    for (const auto& [running, theirs] : FRunning)
        if (names.ClashWith(theirs))
            After = std::max(After, running);
    FRunning.emplace(Batch, std::move(names));
    return true;
}

void TExtractionPool::Work(TOttar& Zip)
{
    CurrentZip = &Zip;
    int batch = 0;
    int after = -1;
    // FilesList names the entries that take part; each run empties it.
    for (ApplyMasks(Zip, FSettings); TakeBatch(Zip, batch, after); ApplyMasks(Zip, FSettings)) {
        TScopeExit done([this, batch] {
            std::lock_guard lock(FRunningLock);
            FRunning.erase(batch);
        });
        // The batches up to the latest one it clashes with are done first.
        if (after >= 0 && !FOrdered.WaitUntilDone(after, [this, batch] { return Stopping(batch); }))
            break;
        CurrentBatch = batch;
        Extract(Zip, batch);
    }
    CurrentZip = nullptr;
}

void TExtractionPool::Extract(TOttar& Zip, int Batch)
{
    const TBatch& batch = FBatches[size_t(Batch)];
    TBatchOutput output(FOrdered, Batch, batch.Bytes, [this, Batch] { return Stopping(Batch); });
    TExtractSession session(Zip, FUi, output, FSettings.Quiet, false);
    for (int32_t i = batch.First; i < batch.End; ++i)
        if (TakesPart(Zip, i))
            Zip.SetEntrySelected(i, true);
    try {
        Zip.UnZipSelected();
        output.Finish();
        std::lock_guard lock(FResultLock);
        FVerdict.Merge(session.Verdict());
    } catch (const std::exception& e) {
        // An ended run leaves the flags of the entries it did not reach.
        Zip.ClearSelected();
        FOrdered.StopAfter(Batch);
        RecordEnd(Batch, session.Abort(FSettings.Archive, e));
    }
}

void TExtractionPool::RecordEnd(int Batch, TExitCode Code)
{
    std::lock_guard lock(FResultLock);
    if (Batch >= FFirstEndedBatch)
        return;
    FFirstEndedBatch = Batch;
    FEndCode = Code;
}

void AddToBatch(std::vector<TBatch>& Batches, int32_t Index, int64_t Size)
{
    const bool fresh = Batches.empty() || Size >= BatchBytes || Batches.back().Bytes >= BatchBytes
                       || Batches.back().Count >= int32_t(BatchEntries);
    if (fresh)
        Batches.push_back({Index, Index, 0, 0});
    TBatch& batch = Batches.back();
    batch.End = Index + 1;
    ++batch.Count;
    batch.Bytes += Size;
}

} // namespace

bool TakesPart(const TOttar& Zip, int32_t Index)
{
    return Zip.FilesListNames(Index) && !Zip.EntryIsLink(Index);
}

TWorkPlan PlanWork(const TOttar& Zip)
{
    TWorkPlan plan;
    // Links first: few archives have any, and only their paths are kept.
    std::unordered_set<std::string> linkPaths;
    for (int32_t i = 0; i < Zip.Count(); ++i) {
        if (Zip.FilesListNames(i) && Zip.EntryIsLink(i)) {
            plan.Links.push_back(i);
            linkPaths.insert(Utf16ToUtf8(Zip.EntryOutputPath(i)));
        }
    }
    for (int32_t i = 0; i < Zip.Count(); ++i) {
        if (!TakesPart(Zip, i))
            continue;
        plan.AnyEncrypted |= Zip.Entry(i).Encrypted();
        AddToBatch(plan.Batches, i, std::max<int64_t>(Zip.EntryUncompressedSize(i), 0));
        if (!linkPaths.empty())
            plan.LinkMeetsEntry |= linkPaths.contains(Utf16ToUtf8(Zip.EntryOutputPath(i)));
    }
    return plan;
}

size_t WorkersFor(int Jobs, size_t Batches)
{
    size_t workers = std::min<size_t>(size_t(std::max(Jobs, 1)), Batches);
    if (workers <= 1)
        return 1;
    const size_t room = OpenFilesLeft();
    while (workers > 1 && workers * (HandlesPerWorker + OutputFoldersKept(workers)) + SpareHandles > room)
        --workers;
    return workers;
}

TParallelOutcome ExtractInParallel(const TExtractSettings& Settings, TTerminalUi& Ui,
                                   const std::vector<TBatch>& Batches, TOttar& First, size_t Workers)
{
    // These touch what all workers share, so they happen here, once.
    NewFileMode();
    if (!Settings.Dest.empty() && !DirectoryPresent(Settings.Dest))
        MakeDirectoryPath(Settings.Dest);
    // Each worker holds its folders, its archive and the file it writes.
    ShareOutputFolders(Workers);
    TScopeExit alone([] { ShareOutputFolders(1); });
    ReserveOpenFiles(HandlesBeforeWorkers + Workers * (OutputFoldersKept() + HandlesPerWorker));

    TExtractionPool pool(Settings, Ui, Batches);
    return pool.Run(First, Workers);
}

} // namespace tamarack

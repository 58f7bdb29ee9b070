#pragma once
// Where the x command's lines go: straight to the terminal in a serial run;
// in a parallel run each batch of entries collects its lines and they are
// printed in the order of the batches, so the output reads as a serial
// run's. A progress bar on stderr while stderr is a terminal.

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tamarack {

// One line on stderr, redrawn in place while stderr is a terminal.
class TProgressBar {
public:
    TProgressBar();
    void Show(int32_t Percent);
    // Called before any other line is printed.
    void Hide();

private:
    bool FEnabled;
    bool FVisible = false;
    int32_t FPercent = -1;
};

// What a run prints. Lines come without their line break.
class TSessionOutput {
public:
    virtual ~TSessionOutput() = default;
    virtual void Out(const std::string& Line) = 0;
    virtual void Err(const std::string& Line) = 0;
    // Percent of the run's bytes done.
    virtual void Progress(int32_t Percent) = 0;
    // Before a question at the terminal: what comes before it in the run is
    // shown first. Raises EUserCanceled when the run is being stopped.
    virtual void BeforeQuestion() = 0;
    // The run is over: the bar goes.
    virtual void Finish() = 0;
};

// A serial run: everything at once.
class TDirectOutput : public TSessionOutput {
public:
    void Out(const std::string& Line) override;
    void Err(const std::string& Line) override;
    void Progress(int32_t Percent) override { FBar.Show(Percent); }
    void BeforeQuestion() override;
    void Finish() override { FBar.Hide(); }

private:
    TProgressBar FBar;
};

struct TOutputLine {
    bool ToStderr = false;
    std::string Text;
};

// Prints the lines of numbered batches in their order and sums their
// progress. Safe to call from several threads.
class TOrderedOutput {
public:
    // TotalBytes: of every batch, for the progress.
    explicit TOrderedOutput(int64_t TotalBytes) : FTotalBytes(TotalBytes) {}

    // Batch is done; its lines are printed once those of every batch before
    // it were. Bytes join the progress.
    void Finish(int Batch, std::vector<TOutputLine>& Lines, int64_t Bytes);
    // Nothing after Batch is printed any more (a run-ending error there).
    void StopAfter(int Batch);
    // Waits until every batch before Batch is printed, then prints Lines
    // (emptied); the bar then stays away until Batch is done, for the
    // question that follows. False, without printing, when StopRequested
    // says so first.
    bool WaitForTurn(int Batch, std::vector<TOutputLine>& Lines, const std::function<bool()>& StopRequested);
    // Waits until every batch up to Last is done and printed. False when
    // StopRequested says so first.
    bool WaitUntilDone(int Last, const std::function<bool()>& StopRequested);
    void Progress(int Batch, int64_t BytesDone);
    // The bar goes; called when every worker ended.
    void Finish();

private:
    void PrintReadyBatches();  // FLock held
    bool WaitUntilPrinted(int Last, std::unique_lock<std::mutex>& Lock,
                          const std::function<bool()>& StopRequested);
    void Print(std::vector<TOutputLine>& Lines);  // FLock held

    std::mutex FLock;
    std::condition_variable FTurnChanged;
    int FNextToPrint = 0;
    int FLastToPrint = INT_MAX;
    std::map<int, std::vector<TOutputLine>> FWaiting;
    TProgressBar FBar;
    int FAskingBatch = -1;
    const int64_t FTotalBytes;
    int64_t FFinishedBytes = 0;
    std::map<int, int64_t> FRunningBytes;
};

// One batch's view of the ordered output.
class TBatchOutput : public TSessionOutput {
public:
    // StopRequested: whether this batch's run is to end.
    TBatchOutput(TOrderedOutput& Ordered, int Batch, int64_t Bytes, std::function<bool()> StopRequested);
    void Out(const std::string& Line) override { FLines.push_back({false, Line}); }
    void Err(const std::string& Line) override { FLines.push_back({true, Line}); }
    void Progress(int32_t Percent) override;
    void BeforeQuestion() override;
    void Finish() override;

private:
    TOrderedOutput& FOrdered;
    int FBatch;
    int64_t FBytes;
    std::function<bool()> FStopRequested;
    std::vector<TOutputLine> FLines;
};

} // namespace tamarack

/*
 * Sends the x command's lines either straight to the terminal (TDirectOutput) or through
 * TOrderedOutput. In the second case each TBatchOutput buffers its batch's lines and hands them
 * over on Finish, and the shared object prints finished batches strictly by number under one
 * mutex. A batch that must ask a question waits in WaitForTurn until every earlier batch is
 * printed, then prints its own lines so far and keeps the bar hidden until it finishes. Every
 * printed line hides the bar first, so the bar never splits a line.
 */
#include "cli/ConsoleOutput.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include <unistd.h>

#include "engine/Exceptions.h"
#include "engine/Messages.h"

namespace tamarack {

namespace {

constexpr int ProgressBarWidth = 30;
// A waiting batch also looks at the stop request this often: a stop signal
// wakes nobody by itself.
constexpr std::chrono::milliseconds StopPollInterval(50);

void PrintLine(const TOutputLine& Line)
{
    if (!Line.ToStderr) {
        std::cout << Line.Text << '\n';
        return;
    }
    // stdout first, so that both read in order where they meet.
    std::cout.flush();
    std::cerr << Line.Text << '\n';
}

} // namespace

// Drawing is off when stderr is not a terminal, so redirected output never gets the bar's carriage
// returns.
TProgressBar::TProgressBar() : FEnabled(isatty(STDERR_FILENO) == 1) {}

void TProgressBar::Show(int32_t Percent)
{
    if (!FEnabled || (FVisible && Percent == FPercent))
        return;
    // Example: 45% gives 45 * 30 / 100 = 13 hash marks and 17 dashes; the number printed after the
    // bar is not clamped.
    const int filled = std::clamp(Percent, 0, 100) * ProgressBarWidth / 100;
    std::cout.flush();
    std::cerr << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(ProgressBarWidth - filled), '-')
              << "] " << Percent << '%' << std::flush;
    FVisible = true;
    FPercent = Percent;
}

void TProgressBar::Hide()
{
    if (!FVisible)
        return;
    // Goes back to the start of the line and erases to its end with the ANSI sequence, so the next
    // line starts clean.
    std::cerr << "\r\033[K" << std::flush;
    FVisible = false;
}

void TDirectOutput::Out(const std::string& Line)
{
    FBar.Hide();
    PrintLine({false, Line});
}

void TDirectOutput::Err(const std::string& Line)
{
    FBar.Hide();
    PrintLine({true, Line});
}

void TDirectOutput::BeforeQuestion()
{
    FBar.Hide();
    std::cout.flush();
}

void TOrderedOutput::Finish(int Batch, std::vector<TOutputLine>& Lines, int64_t Bytes)
{
    std::lock_guard lock(FLock);
    // A finished batch's bytes move from the running map to the finished sum, so Progress never
    // counts them twice.
    FRunningBytes.erase(Batch);
    if (FAskingBatch == Batch)
        FAskingBatch = -1;
    FFinishedBytes += Bytes;
    FWaiting[Batch] = std::move(Lines);
    PrintReadyBatches();
}

void TOrderedOutput::StopAfter(int Batch)
{
    std::lock_guard lock(FLock);
    FLastToPrint = std::min(FLastToPrint, Batch);
    FTurnChanged.notify_all();
}

bool TOrderedOutput::WaitUntilPrinted(int Last, std::unique_lock<std::mutex>& Lock,
                                      const std::function<bool()>& StopRequested)
{
    while (FNextToPrint <= Last) {
        if (StopRequested())
            return false;
        FTurnChanged.wait_for(Lock, StopPollInterval);
    }
    // A stop that comes while the last awaited batch is being printed still makes this return
    // false.
    return !StopRequested();
}

bool TOrderedOutput::WaitUntilDone(int Last, const std::function<bool()>& StopRequested)
{
    std::unique_lock lock(FLock);
    return WaitUntilPrinted(Last, lock, StopRequested);
}

bool TOrderedOutput::WaitForTurn(int Batch, std::vector<TOutputLine>& Lines,
                                 const std::function<bool()>& StopRequested)
{
    std::unique_lock lock(FLock);
    if (!WaitUntilPrinted(Batch - 1, lock, StopRequested))
        return false;
    Print(Lines);
    FBar.Hide();
    FAskingBatch = Batch;
    return true;
}

void TOrderedOutput::Progress(int Batch, int64_t BytesDone)
{
    std::lock_guard lock(FLock);
    FRunningBytes[Batch] = BytesDone;
    int64_t done = FFinishedBytes;
    for (const auto& [batch, bytes] : FRunningBytes)
        done += bytes;
    if (FAskingBatch < 0)
        FBar.Show(FTotalBytes > 0 ? int32_t(std::min<int64_t>(done * 100 / FTotalBytes, 100)) : 100);
}

void TOrderedOutput::Finish()
{
    std::lock_guard lock(FLock);
    FBar.Hide();
    std::cout.flush();
}

void TOrderedOutput::PrintReadyBatches()
{
    // Stops at the first missing batch number or once past FLastToPrint; batches after that point
    // stay queued and are never printed once a stop is set.
    for (auto ready = FWaiting.find(FNextToPrint); ready != FWaiting.end() && FNextToPrint <= FLastToPrint;
         ready = FWaiting.find(FNextToPrint)) {
        Print(ready->second);
        FWaiting.erase(ready);
        ++FNextToPrint;
    }
    FTurnChanged.notify_all();
}

void TOrderedOutput::Print(std::vector<TOutputLine>& Lines)
{
    if (!Lines.empty())
        FBar.Hide();
    for (const TOutputLine& line : Lines)
        PrintLine(line);
    Lines.clear();
}

TBatchOutput::TBatchOutput(TOrderedOutput& Ordered, int Batch, int64_t Bytes, std::function<bool()> StopRequested)
    : FOrdered(Ordered), FBatch(Batch), FBytes(Bytes), FStopRequested(std::move(StopRequested))
{
}

void TBatchOutput::Progress(int32_t Percent)
{
    FOrdered.Progress(FBatch, FBytes * Percent / 100);
}

void TBatchOutput::BeforeQuestion()
{
    if (!FOrdered.WaitForTurn(FBatch, FLines, FStopRequested))
        throw EUserCanceled(UserAbortedMsg);
    std::cout.flush();
}

void TBatchOutput::Finish()
{
    FOrdered.Finish(FBatch, FLines, FBytes);
}

} // namespace tamarack

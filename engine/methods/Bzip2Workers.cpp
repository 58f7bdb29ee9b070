/*
 * A pool of threads takes shared block jobs from one queue under one lock. Each thread decodes its
 * job with scratch memory that it keeps for its whole life, then marks the job done under the lock
 * and wakes every waiter. The caller submits jobs and then waits on each one, running its stop
 * check between short waits. A job abandoned before a thread takes it is dropped unread. Stop sets
 * the flag under the lock and joins the threads; a thread already decoding sees the flag through
 * the decode's progress callback and leaves by throwing.
 */
#include "engine/methods/Bzip2Workers.h"

#include <chrono>

namespace tamarack::bzip2 {

namespace {

// How long the caller waits for a block between its stop checks.
constexpr std::chrono::milliseconds WaitStep{10};

// Raised inside a block being decoded when the workers stop.
struct EStopped {};

} // namespace

TBlockWorkers::TBlockWorkers(int32_t ThreadCount)
{
    // If starting a thread fails, the threads already started are stopped and joined before the
    // exception goes on, since destroying a joinable std::thread terminates the program.
    try {
        for (int32_t i = 0; i < ThreadCount; ++i)
            Threads.emplace_back([this] { Run(); });
    } catch (...) {
        Stop();
        throw;
    }
}

TBlockWorkers::~TBlockWorkers() { Stop(); }

void TBlockWorkers::Stop()
{
    {
        std::lock_guard guard(Lock);
        Stopping = true;
    }
    WorkArrived.notify_all();
    for (std::thread& thread : Threads)
        if (thread.joinable())
            thread.join();
}

void TBlockWorkers::Submit(std::shared_ptr<TBlockJob> Job)
{
    {
        std::lock_guard guard(Lock);
        Queue.push_back(std::move(Job));
    }
    WorkArrived.notify_one();
}

void TBlockWorkers::Wait(const TBlockJob& Job, const TStopCheck& StopCheck)
{
    std::unique_lock guard(Lock);
    while (!WorkDone.wait_for(guard, WaitStep, [&] { return Job.Done; })) {
        // The lock is let go while StopCheck runs, so workers can post results meanwhile and an
        // exception from it leaves nothing held.
        guard.unlock();
        StopCheck();
        guard.lock();
    }
}

void TBlockWorkers::Abandon(TBlockJob& Job)
{
    std::lock_guard guard(Lock);
    Job.Abandoned = true;
}

void TBlockWorkers::Run()
{
    TBlockWork work;
    std::unique_lock guard(Lock);
    for (;;) {
        WorkArrived.wait(guard, [&] { return Stopping || !Queue.empty(); });
        if (Stopping)
            return;
        // Holding its own shared_ptr keeps the job alive even if the caller drops it mid-decode.
        const std::shared_ptr<TBlockJob> job = std::move(Queue.front());
        Queue.pop_front();
        if (job->Abandoned)
            continue;
        guard.unlock();
        TBlockResult result;
        try {
            // The start bit is made relative to Input, e.g. StartBit 8195 with FirstByte 1024
            // gives bit 3.
            result = DecodeBlock(job->Input.data(), job->Input.size(), job->StartBit - job->FirstByte * 8, work,
                                 [this] {
                                     if (Stopping.load(std::memory_order_relaxed))
                                         throw EStopped{};
                                 });
        } catch (const EStopped&) {
            // The job is left not Done; a waiter gets out only through its stop check.
            return;
        }
        guard.lock();
        job->Result = std::move(result);
        job->Done = true;
        WorkDone.notify_all();
    }
}

} // namespace tamarack::bzip2

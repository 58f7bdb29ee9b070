#pragma once
// Engine-internal: the second stage of an entry's data path. A thread of
// the pipeline's own delivers the decoded output to the entry's target and
// folds it into the CRC while the caller's thread goes on decoding, so one
// large entry keeps two cores busy. The decoder writes its windows straight
// into batches of the stage's ring, and a full batch is handed over as it
// is, without a copy; the decoder waits only when every batch of the ring
// is still being delivered. The thread lives as long as the stage, across
// entries.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/methods/EntryPipeline.h"

namespace tamarack {

class TEntryTarget;

class TOutputStage {
public:
    // Enough batches that the decoder rarely waits: one being delivered,
    // one handed over, one being filled.
    static constexpr int32_t BatchCount = 3;
    // A batch takes this many full windows. Large batches keep the
    // hand-overs (and the thread's wake-ups) few; small ones keep the
    // output in the cache between the two cores.
    static constexpr int32_t WindowsPerBatch = 8;
    // With the window's byte of slack behind the last one.
    static constexpr int32_t BatchCapacity = WindowsPerBatch * PipelineChunkSize + 1;

    TOutputStage();
    // Stops the thread once it has delivered what it was handed.
    ~TOutputStage();
    TOutputStage(const TOutputStage&) = delete;
    TOutputStage& operator=(const TOutputStage&) = delete;

    // Starts an entry whose output goes to Target; the CRC starts over.
    // The stage must be idle (Finish or Abandon after the last entry).
    void Start(TEntryTarget& Target);

    // The batch to decode into next: waits while every batch is in flight.
    // Raises what the target raised for an earlier batch.
    uint8_t* TakeBatch();
    // Hands over the first Count bytes of the batch TakeBatch gave last,
    // to be delivered after those handed over before it. Raises what the
    // target raised for an earlier batch; this one is then dropped.
    void HandOver(int32_t Count);
    // Raises what the target raised, as soon as it did: a decoder that
    // checks at every window stops promptly on a write error.
    void RaiseIfFailed();

    // Waits until everything handed over is delivered and answers the CRC
    // register over it. Raises what the target raised.
    uint32_t Finish();
    // Waits until the stage is done with the target, which the caller is
    // about to drop, and answers the CRC register over what was delivered;
    // an error of the target is dropped. For an entry ended by an exception.
    uint32_t Abandon() noexcept;

private:
    // The thread: delivers each batch handed over, in order, until stopped.
    void DeliverBatches();
    // Waits (FLock held) until the stage has caught up with every batch
    // handed over.
    void WaitUntilIdle(std::unique_lock<std::mutex>& Lock);

    std::unique_ptr<uint8_t[]> FBatches;
    TEntryTarget* FTarget = nullptr;

    std::mutex FLock;
    std::condition_variable FHandedOver;  // the thread waits for work
    std::condition_variable FDelivered;   // the decoder waits for a batch
    // Batches handed over and delivered in this entry; batch k of the
    // entry is FBatches' batch k % BatchCount.
    uint64_t FHandedCount = 0;
    uint64_t FDeliveredCount = 0;
    int32_t FBatchBytes[BatchCount] = {};
    bool FStopping = false;
    // What the target raised; later batches are not delivered.
    std::exception_ptr FFailure;
    std::atomic<bool> FFailed{false};
    // Written by the thread only, read after WaitUntilIdle.
    uint32_t FCrcRegister = 0xFFFFFFFF;

    // Last, so that everything above exists before the thread starts.
    std::thread FThread;
};

} // namespace tamarack

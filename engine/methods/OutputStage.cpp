/*
 * The decoder's thread and the stage's thread share a ring of BatchCount batches, and two counters
 * tie them together. TakeBatch and HandOver raise FHandedCount, while the stage's thread delivers
 * batches in that same order outside the lock, folds each into the CRC and raises FDeliveredCount.
 * A failure of the target is kept and raised on the decoder's next call. Finish or Abandon waits
 * until the two counts are equal, which Start requires.
 */
#include "engine/methods/OutputStage.h"

#include <cassert>

#include "engine/Crc32.h"
#include "engine/methods/EntryTarget.h"

namespace tamarack {

TOutputStage::TOutputStage()
    : FBatches(std::make_unique<uint8_t[]>(size_t(BatchCount) * BatchCapacity)),
      FThread([this] { DeliverBatches(); })
{
}

TOutputStage::~TOutputStage()
{
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FHandedOver.notify_one();
    FThread.join();
}

void TOutputStage::Start(TEntryTarget& Target)
{
    std::lock_guard lock(FLock);
    assert(FDeliveredCount == FHandedCount);
    FTarget = &Target;
    FHandedCount = 0;
    FDeliveredCount = 0;
    FFailure = nullptr;
    FFailed = false;
    FCrcRegister = 0xFFFFFFFF;
}

void TOutputStage::DeliverBatches()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FHandedOver.wait(lock, [this] { return FStopping || FDeliveredCount < FHandedCount; });
        // Equal counts after the wait mean FStopping was set with nothing pending, so the thread
        // ends only after everything handed over.
        if (FDeliveredCount == FHandedCount)
            return;
        // Batch 7 of an entry, for example, uses slot 7 % 3 = 1.
        const auto slot = int32_t(FDeliveredCount % BatchCount);
        const uint8_t* batch = FBatches.get() + size_t(slot) * BatchCapacity;
        const int32_t count = FBatchBytes[slot];
        const bool failedBefore = FFailure != nullptr;
        // Delivered without the lock: the decoder fills the next batch meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        // After a failure, later batches are counted as delivered without reaching the target, so
        // the decoder's waits still end.
        if (!failedBefore) {
            try {
                FTarget->Deliver(batch, count);
                UpdateCrc32(FCrcRegister, batch, count);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        lock.lock();
        if (failure) {
            FFailure = failure;
            FFailed = true;
        }
        ++FDeliveredCount;
        FDelivered.notify_one();
    }
}

uint8_t* TOutputStage::TakeBatch()
{
    std::unique_lock lock(FLock);
    // A difference of 3 means every slot is in flight; a failure also ends the wait.
    FDelivered.wait(lock, [this] { return FHandedCount - FDeliveredCount < BatchCount || FFailure; });
    if (FFailure)
        std::rethrow_exception(FFailure);
    return FBatches.get() + size_t(FHandedCount % BatchCount) * BatchCapacity;
}

void TOutputStage::HandOver(int32_t Count)
{
    {
        std::lock_guard lock(FLock);
        if (FFailure)
            std::rethrow_exception(FFailure);
        FBatchBytes[FHandedCount % BatchCount] = Count;
        ++FHandedCount;
    }
    FHandedOver.notify_one();
}

void TOutputStage::RaiseIfFailed()
{
    // A relaxed load keeps the check at every window cheap; FFailure is read under the lock.
    if (FFailed.load(std::memory_order_relaxed)) {
        std::lock_guard lock(FLock);
        std::rethrow_exception(FFailure);
    }
}

void TOutputStage::WaitUntilIdle(std::unique_lock<std::mutex>& Lock)
{
    FDelivered.wait(Lock, [this] { return FDeliveredCount == FHandedCount; });
}

uint32_t TOutputStage::Finish()
{
    std::unique_lock lock(FLock);
    WaitUntilIdle(lock);
    if (FFailure)
        std::rethrow_exception(FFailure);
    return FCrcRegister;
}

uint32_t TOutputStage::Abandon() noexcept
{
    std::unique_lock lock(FLock);
    WaitUntilIdle(lock);
    FFailure = nullptr;
    FFailed = false;
    return FCrcRegister;
}

} // namespace tamarack

#include "engine/methods/MemoryBudget.h"

#include <chrono>

#include <unistd.h>

#include "engine/Exceptions.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// How long a waiting reservation sleeps before it looks for a cancel.
constexpr std::chrono::milliseconds WaitStep(50);

int64_t MiBRoundedUp(uint64_t Bytes)
{
    return int64_t((Bytes + (uint64_t(1) << 20) - 1) >> 20);
}

} // namespace

uint64_t DefaultMemoryBudgetBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Without an answer: as if the machine had 4 GiB.
    if (pages <= 0 || pageSize <= 0)
        return uint64_t(1) << 30;
    return uint64_t(pages) * uint64_t(pageSize) / 4;
}

const std::shared_ptr<TMemoryBudget>& ProcessMemoryBudget()
{
    static const std::shared_ptr<TMemoryBudget> budget = std::make_shared<TMemoryBudget>(DefaultMemoryBudgetBytes());
    return budget;
}

TMemoryReservation::TMemoryReservation(TMemoryBudget& Budget, std::function<void()> WhileWaiting)
    : FBudget(Budget), FWhileWaiting(std::move(WhileWaiting))
{
}

TMemoryReservation::~TMemoryReservation()
{
    // Most entries never reserve anything: no lock for them.
    if (FBytes == 0)
        return;
    const std::lock_guard lock(FBudget.FLock);
    ReleaseLocked();
}

void TMemoryReservation::ReleaseLocked()
{
    if (FBytes == 0)
        return;
    FBudget.FInUse -= FBytes;
    FBytes = 0;
    FBudget.FReleased.notify_all();
}

void TMemoryReservation::GrowTo(uint64_t Bytes, const char16_t* What)
{
    if (Bytes <= FBytes)
        return;
    if (Bytes > FBudget.FTotal)
        throw EEntryDataError(String(What) + u" data needs " + IntToStr(MiBRoundedUp(Bytes))
                              + u" MiB of memory, more than the budget of " + IntToStr(int64_t(FBudget.FTotal >> 20))
                              + u" MiB");
    std::unique_lock lock(FBudget.FLock);
    // Nothing is held while waiting, so that two entries that both grow
    // never wait for each other.
    ReleaseLocked();
    while (FBudget.FTotal - FBudget.FInUse < Bytes) {
        FBudget.FReleased.wait_for(lock, WaitStep);
        lock.unlock();
        FWhileWaiting();
        lock.lock();
    }
    FBudget.FInUse += Bytes;
    FBytes = Bytes;
}

} // namespace tamarack

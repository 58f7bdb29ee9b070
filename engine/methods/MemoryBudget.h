#pragma once
// The memory that the large parts of decoders (dictionaries, windows,
// models) may take at once, shared by every run that holds the budget. A
// decoder reserves its part before it allocates it and gives it back when
// its entry is done; while others hold too much of the budget it waits.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tamarack {

class TMemoryBudget {
public:
    explicit TMemoryBudget(uint64_t Bytes) : FTotal(Bytes) {}
    uint64_t Total() const { return FTotal; }

private:
    friend class TMemoryReservation;
    const uint64_t FTotal;
    std::mutex FLock;
    std::condition_variable FReleased;
    uint64_t FInUse = 0;  // guarded by FLock
};

// A quarter of the machine's physical memory.
uint64_t DefaultMemoryBudgetBytes();
// The budget of every component that is given no other: one for the
// process, of the default size.
const std::shared_ptr<TMemoryBudget>& ProcessMemoryBudget();

// What one decoder holds of a budget; given back when it goes.
class TMemoryReservation {
public:
    // WhileWaiting runs now and then while the reservation waits for memory;
    // what it raises (a cancel) ends the wait.
    TMemoryReservation(TMemoryBudget& Budget, std::function<void()> WhileWaiting);
    ~TMemoryReservation();
    TMemoryReservation(const TMemoryReservation&) = delete;
    TMemoryReservation& operator=(const TMemoryReservation&) = delete;

    // Makes the reservation hold Bytes (more than now; it never shrinks),
    // waiting until the budget has them free. Raises EEntryDataError "WHAT
    // data needs N MiB of memory, more than the budget of M MiB" when the
    // whole budget is smaller.
    void GrowTo(uint64_t Bytes, const char16_t* What);
    uint64_t Bytes() const { return FBytes; }

private:
    // Gives back what is held; FBudget.FLock is held by the caller.
    void ReleaseLocked();

    TMemoryBudget& FBudget;
    const std::function<void()> FWhileWaiting;
    uint64_t FBytes = 0;
};

} // namespace tamarack

#pragma once
// Threads that decode bzip2 blocks handed to them, each with its own
// scratch memory.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/methods/Bzip2Block.h"

namespace tamarack::bzip2 {

// A block to decode from its own copy of the bytes around it.
struct TBlockJob {
    uint64_t StartBit = 0;    // in the entry's data
    uint64_t FirstByte = 0;   // where Input starts in the entry's data
    std::vector<uint8_t> Input;
    TBlockResult Result;      // EndBit counts from FirstByte
    bool Done = false;        // guarded by the workers' lock
    bool Abandoned = false;   // nobody waits for it any more
};

class TBlockWorkers {
public:
    explicit TBlockWorkers(int32_t Threads);
    // Stops every thread, cutting short the blocks being decoded.
    ~TBlockWorkers();
    TBlockWorkers(const TBlockWorkers&) = delete;
    TBlockWorkers& operator=(const TBlockWorkers&) = delete;

    void Submit(std::shared_ptr<TBlockJob> Job);
    // Waits until Job is decoded, calling StopCheck every few milliseconds
    // meanwhile; what it raises ends the wait.
    void Wait(const TBlockJob& Job, const TStopCheck& StopCheck);
    // Job's result is not needed: it is skipped if not yet started.
    void Abandon(TBlockJob& Job);

private:
    void Run();
    void Stop();

    std::mutex Lock;
    std::condition_variable WorkArrived;
    std::condition_variable WorkDone;
    std::deque<std::shared_ptr<TBlockJob>> Queue;
    // Set under Lock; the decoding threads also read it without.
    std::atomic<bool> Stopping = false;
    std::vector<std::thread> Threads;
};

} // namespace tamarack::bzip2

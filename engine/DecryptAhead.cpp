/*
 * Runs one job at a time on a worker thread that lives as long as the object, with one mutex and
 * one condition variable for every handover. Start stores the job and sets FRunning; Run takes the
 * job, then clears FRunning and stores any exception when it ends; Wait blocks until then.
 */
#include "engine/DecryptAhead.h"

#include <utility>

namespace tamarack {

TDecryptAhead::TDecryptAhead() : FThread([this] { Run(); }) {}

TDecryptAhead::~TDecryptAhead()
{
    {
        std::unique_lock lock(FLock);
        // Waits first, so that a job already started finishes before FQuit ends the loop.
        FChanged.wait(lock, [this] { return !FRunning; });
        FQuit = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TDecryptAhead::Start(std::function<void()> Job)
{
    {
        std::lock_guard lock(FLock);
        FJob = std::move(Job);
        FRunning = true;
    }
    FChanged.notify_all();
}

void TDecryptAhead::Wait()
{
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return !FRunning; });
    if (FError)
        std::rethrow_exception(std::exchange(FError, nullptr));
}

void TDecryptAhead::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return FRunning || FQuit; });
        if (FQuit)
            return;
        std::function<void()> job = std::move(FJob);
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        FError = error;
        FRunning = false;
        FChanged.notify_all();
    }
}

} // namespace tamarack

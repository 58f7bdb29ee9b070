#pragma once
// Engine-internal: a thread of its own that decrypts the next chunk of an
// entry while the decoder works on the one before. On two cores the cipher
// then costs little more than the decoder alone.
//
// One job at a time. The cipher state goes over to the thread with Start
// and comes back with Wait, so only one thread ever touches it; the thread
// touches nothing else.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tamarack {

class TDecryptAhead {
public:
    TDecryptAhead();
    // Waits for the running job, then ends the thread.
    ~TDecryptAhead();
    TDecryptAhead(const TDecryptAhead&) = delete;
    TDecryptAhead& operator=(const TDecryptAhead&) = delete;

    // Runs Job on the thread. No other job may be running.
    void Start(std::function<void()> Job);
    // Waits until no job is running; raises again what the job raised.
    void Wait();

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FChanged;
    std::function<void()> FJob;
    bool FRunning = false;
    bool FQuit = false;
    std::exception_ptr FError;
    std::thread FThread;  // last: starts once the rest is set up
};

} // namespace tamarack

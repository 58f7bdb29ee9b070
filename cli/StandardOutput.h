#pragma once
// Standard output written with plain system calls: every byte goes out or
// the failure is kept to be reported, and a stop signal ends a write that
// waits on a full pipe, so Ctrl-C ends such a run.

#include <cstddef>
#include <streambuf>

namespace tamarack {

// Writes Count bytes of Data to standard output. False, with errno set,
// when the system refused them (EINTR: a stop signal came meanwhile).
bool WriteToStdout(const void* Data, size_t Count);

// The buffer of std::cout while the program runs. After a failed write the
// rest is dropped.
class TStdoutBuffer : public std::streambuf {
public:
    TStdoutBuffer();
    // The system's reason (errno) of the write that failed; 0 when none did.
    int Failure() const { return FFailure; }

protected:
    int_type overflow(int_type Char) override;
    int sync() override;

private:
    bool WriteOut();

    char FBuffer[64 * 1024];
    int FFailure = 0;
};

} // namespace tamarack

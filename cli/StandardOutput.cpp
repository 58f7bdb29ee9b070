#include "cli/StandardOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/TerminalUi.h"

namespace tamarack {

namespace {

// How long a write into a full pipe waits before it looks for a stop signal.
constexpr int StopPollMilliseconds = 50;

// A pipe or a socket can make a write wait for its reader for ever.
bool StdoutMayWait()
{
    static const bool mayWait = [] {
        struct stat status {};
        return ::fstat(STDOUT_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    }();
    return mayWait;
}

// Waits until a piece of PIPE_BUF bytes goes out at once, or the reader is
// gone (the write then says so). False when a stop signal came and no room.
bool WaitForRoom()
{
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    for (;;) {
        const bool stopping = StopSignalArrived();
        const int ready = ::poll(&out, 1, stopping ? 0 : StopPollMilliseconds);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true;
        if (stopping)
            return false;
    }
}

} // namespace

bool WriteToStdout(const void* Data, size_t Count)
{
    const auto* bytes = static_cast<const char*>(Data);
    const bool mayWait = StdoutMayWait();
    while (Count > 0) {
        // In pieces that never wait, so that a stop signal is seen whichever
        // thread it reaches.
        if (mayWait && !WaitForRoom()) {
            errno = EINTR;
            return false;
        }
        const ssize_t written = ::write(STDOUT_FILENO, bytes, mayWait ? std::min<size_t>(Count, PIPE_BUF) : Count);
        if (written < 0 && errno == EINTR && !StopSignalArrived())
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        Count -= size_t(written);
    }
    return true;
}

TStdoutBuffer::TStdoutBuffer()
{
    setp(FBuffer, FBuffer + sizeof FBuffer);
}

TStdoutBuffer::int_type TStdoutBuffer::overflow(int_type Char)
{
    if (!WriteOut())
        return traits_type::eof();
    if (!traits_type::eq_int_type(Char, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(Char);
        pbump(1);
    }
    return traits_type::not_eof(Char);
}

int TStdoutBuffer::sync()
{
    return WriteOut() ? 0 : -1;
}

bool TStdoutBuffer::WriteOut()
{
    const auto pending = size_t(pptr() - pbase());
    setp(FBuffer, FBuffer + sizeof FBuffer);
    if (FFailure != 0)
        return false;
    if (pending > 0 && !WriteToStdout(FBuffer, pending)) {
        FFailure = errno;
        return false;
    }
    return true;
}

} // namespace tamarack

/*
 * Implements the stream classes. TStream builds whole-buffer reads and writes and a fallback size
 * on the virtual Read, Write and Seek. THandleStream maps those onto a file descriptor, retrying
 * calls a signal interrupted, and TFileStream opens such a descriptor by name and raises localized
 * errors. TMemoryStream keeps its bytes in a vector with a position that may stand anywhere.
 * ReadFully lets ReadBuffer treat a stream that delivers in pieces, such as a pipe, like a file.
 */
#include "platform/Stream.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamarack {

namespace {

// A Mode whose high byte has all these bits set asks for creating; here that only decides which
// error class is raised, the open flags coming from OpenModeFlags.
constexpr uint16_t CreateModeMask = 0xFF00;

// Messages name the file by its full path, as the user would look for it.
String FullPath(const String& fileName)
{
    // An absolute name is kept; a relative one is joined to the current folder with exactly one
    // delimiter between them.
    if (!fileName.empty() && fileName[0] == PathDelim)
        return fileName;
    String dir = GetCurrentDir();
    if (dir.empty() || dir.back() != PathDelim)
        dir += PathDelim;
    return dir + fileName;
}

} // namespace

int64_t TStream::Size()
{
    // Relies on Seek answering the new position; the old position is restored, so the caller sees
    // no move.
    int64_t position = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* Buffer, int32_t Count)
{
    // A zero count never calls Read; otherwise anything short of Count, even after several partial
    // reads, raises.
    if (Count != 0 && ReadFully(*this, Buffer, Count) != Count)
        throw EStreamError(u"Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EStreamError(u"Stream write error");
}

int32_t ReadFully(TStream& S, void* Buffer, int32_t Count)
{
    auto* out = static_cast<uint8_t*>(Buffer);
    int32_t got = 0;
    while (got < Count) {
        const int32_t n = S.Read(out + got, Count - got);
        // Zero means end of data and a negative count is taken the same way, so the total so far
        // is returned rather than lost.
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

int32_t THandleStream::Read(void* Buffer, int32_t Count)
{
    // Nonpositive counts return 0 without a system call, which callers read as end of data.
    if (Count <= 0)
        return 0;
    // A read interrupted by a signal is retried; any other failure raises with the system's text,
    // so ReadFully never mistakes it for end of data.
    ssize_t done;
    do
        done = ::read(FHandle, Buffer, size_t(Count));
    while (done < 0 && errno == EINTR);
    if (done < 0)
        throw EStreamError(u"Stream read error: " + SysErrorMessage(errno));
    return int32_t(done);
}

// Goes on after a partial write, so that a short count always comes with
// errno telling why (a full disk takes part of a buffer first).
int32_t THandleStream::Write(const void* Buffer, int32_t Count)
{
    const auto* data = static_cast<const uint8_t*>(Buffer);
    int32_t written = 0;
    while (written < Count) {
        const ssize_t done = ::write(FHandle, data + written, size_t(Count - written));
        // An interrupted write is retried; a zero count or another error stops the loop with errno
        // still set by the failing call, and the short total tells the caller.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        written += int32_t(done);
    }
    return written;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // lseek's -1 on failure, as on a pipe, comes back unchanged, so callers must check for a
    // negative position.
    int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    return int64_t(::lseek(FHandle, off_t(Offset), whence));
}

int64_t THandleStream::Size()
{
    struct stat status {};
    // Only a regular file's st_size is its length; for anything else the seek-to-end fallback
    // answers.
    if (fstat(FHandle, &status) != 0 || !S_ISREG(status.st_mode))
        return TStream::Size();
    return status.st_size;
}

void THandleStream::SetSize(int64_t NewSize)
{
    // Seeking first leaves the position at NewSize; a negative size already fails there and raises
    // before the file is touched.
    if (Seek(NewSize, soBeginning) < 0 || ::ftruncate(FHandle, off_t(NewSize)) != 0)
        throw EStreamError(SysErrorMessage(errno));
}

TFileStream::TFileStream(const String& FileName, uint16_t Mode)
    : THandleStream(-1), FFileName(FileName)
{
    bool create = (Mode & CreateModeMask) == CreateModeMask;
    int flags = OpenModeFlags(Mode);
    // EINVAL stands as the reason when OpenModeFlags rejects the mode and open is never tried.
    int error = EINVAL;
    if (flags >= 0) {
        // open() of a FIFO or a device may wait for another process for
        // ever; reads and writes wait as usual once it is open.
        FHandle = ::open(Utf16ToUtf8(FileName).c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
        // Saved at once, since the calls that follow may change errno.
        error = errno;
        // Once open, blocking mode is restored so reads and writes wait as usual; if that fails,
        // the handle is closed and the failure reported.
        if (FHandle >= 0 && ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK) != 0) {
            error = errno;
            ::close(FHandle);
            FHandle = -1;
        }
    }
    // A folder opens for reading here, but it is no file: it would read as
    // empty instead of being refused.
    struct stat info{};
    if (FHandle >= 0 && ::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        error = EISDIR;
    }
    if (FHandle >= 0)
        return;
    if (create)
        throw EFCreateError(FormatMessage(u"Datei \"%s\" kann nicht erstellt werden. %s",
                                          {FullPath(FileName), SysErrorMessage(error)}));
    throw EFOpenError(FormatMessage(u"Datei %s kann nicht geöffnet werden. %s",
                                    {FullPath(FileName), SysErrorMessage(error)}));
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int32_t TMemoryStream::Read(void* Buffer, int32_t Count)
{
    // Reads stop at the end of the data: with 10 bytes and position 8, a request for 5 copies 2
    // and moves to 10; a position past the end or below zero reads nothing.
    int64_t available = int64_t(FData.size()) - FPosition;
    if (Count <= 0 || FPosition < 0 || available <= 0)
        return 0;
    auto count = int32_t(std::min<int64_t>(Count, available));
    std::memcpy(Buffer, FData.data() + FPosition, size_t(count));
    FPosition += count;
    return count;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count)
{
    if (Count <= 0 || FPosition < 0)
        return 0;
    // Writing past the end grows the vector, and resize zero-fills any gap: 3 bytes written at
    // position 12 of 10 bytes give 15 bytes, with 10 and 11 zero.
    int64_t end = FPosition + Count;
    if (end > int64_t(FData.size()))
        FData.resize(size_t(end));
    std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
    FPosition = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : int64_t(FData.size());
    // No range check: any position, even a negative one, is stored and answered; Read and Write
    // then decide what it means.
    FPosition = base + Offset;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0)
        throw EStreamError(u"Invalid stream size");
    FData.resize(size_t(NewSize));
    // Shrinking pulls a position that would lie past the new end back to it; growing leaves it and
    // zero-fills the new bytes.
    FPosition = std::min(FPosition, NewSize);
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

} // namespace tamarack

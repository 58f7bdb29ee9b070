#include "archive/BufferStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

uint32_t UsableBufferSize(int32_t requested)
{
    return requested < 1 ? 1u : static_cast<uint32_t>(requested);
}

// |Offset| without overflow for the most negative value.
int64_t Magnitude(int64_t offset)
{
    if (offset == std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::max();
    return offset < 0 ? -offset : offset;
}

} // namespace

TS_BufferStream::TS_BufferStream(TStream* Stream, int32_t BufferSize)
    : fStream(Stream), fBufSize(UsableBufferSize(BufferSize))
{
    // Not zeroed: every byte is written before it is read.
    fBuffer = std::make_unique_for_overwrite<uint8_t[]>(fBufSize);
    fBufEnd = fBuffer.get() + fBufSize;
}

TS_BufferStream::~TS_BufferStream()
{
    FinishPending();
}

void TS_BufferStream::FinishPending() noexcept
{
    try {
        if (fState == bsWrite)
            FlushBuffer();
        if (fFlushOnDestroy && fWritten) {
            if (auto* file = dynamic_cast<THandleStream*>(fStream))
                fsync(file->Handle());
        }
    } catch (...) {
        // Destruction has no one to report to.
    }
    fWritten = false;
}

int64_t TS_BufferStream::BufferOffset() const
{
    switch (fState) {
    case bsRead:
        return fBufPtr - fBufEnd;
    case bsWrite:
        return fBufPtr - fBuffer.get();
    default:
        return 0;
    }
}

int64_t TS_BufferStream::WrappedPosition()
{
    if (fStreamPos == UnknownPosition)
        fStreamPos = fStream->Position();
    return fStreamPos;
}

void TS_BufferStream::MoveWrappedStream(int64_t Target)
{
    fStreamPos = fStream->Seek(Target, soBeginning);
    // A refused seek (a negative target) leaves the stream where it was.
    if (fStreamPos < 0)
        fStreamPos = UnknownPosition;
}

bool TS_BufferStream::FillBuffer()
{
    const int64_t before = WrappedPosition();
    const int32_t got = fStream->Read(fBuffer.get(), static_cast<int32_t>(fBufSize));
    const int32_t kept = std::max(got, 0);
    fStreamPos = before + kept;
    fBufPtr = fBuffer.get();
    fBufEnd = fBuffer.get() + kept;
    fState = kept > 0 ? bsRead : bsUnknown;
    DoFillBuffer();
    return kept > 0;
}

bool TS_BufferStream::FlushBuffer()
{
    // Read-ahead is not pending output.
    if (fState == bsRead)
        return true;
    const int32_t pending = fBufPtr ? static_cast<int32_t>(fBufPtr - fBuffer.get()) : 0;
    const int64_t before = WrappedPosition();
    const int32_t taken = pending > 0 ? fStream->Write(fBuffer.get(), pending) : 0;
    fStreamPos = before + std::max(taken, 0);
    fBufPtr = fBuffer.get();
    fState = bsUnknown;
    DoFlushBuffer();
    return taken == pending;
}

void TS_BufferStream::DoFillBuffer()
{
    if (OnFillBuffer)
        OnFillBuffer(this);
}

void TS_BufferStream::DoFlushBuffer()
{
    if (OnFlushBuffer)
        OnFlushBuffer(this);
}

int32_t TS_BufferStream::Read(void* Buffer, int32_t Count)
{
    if (fState != bsRead) {
        // Pending bytes go out first; then the buffer is empty read-ahead,
        // so the first pass refills.
        if (fState == bsWrite)
            FlushBuffer();
        fBufPtr = fBufEnd = fBuffer.get();
    }
    auto* out = static_cast<uint8_t*>(Buffer);
    int32_t delivered = 0;
    while (Count > 0) {
        if (fBufPtr == fBufEnd && !FillBuffer())
            break;
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, fBufEnd - fBufPtr));
        std::memcpy(out, fBufPtr, static_cast<size_t>(n));
        fBufPtr += n;
        out += n;
        Count -= n;
        delivered += n;
    }
    return delivered;
}

void TS_BufferStream::StartWriting()
{
    if (fState == bsRead)
        MoveWrappedStream(WrappedPosition() + BufferOffset());
    fBufPtr = fBuffer.get();
    fBufEnd = fBuffer.get() + fBufSize;
    fState = bsUnknown;
}

int32_t TS_BufferStream::Write(const void* Buffer, int32_t Count)
{
    if (fState != bsWrite)
        StartWriting();
    const auto* in = static_cast<const uint8_t*>(Buffer);
    int32_t taken = 0;
    while (Count > 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, fBufEnd - fBufPtr));
        std::memcpy(fBufPtr, in, static_cast<size_t>(n));
        fBufPtr += n;
        in += n;
        Count -= n;
        // Bytes of a failed write-out are gone with the emptied buffer; were
        // they counted, a write that fills the buffer exactly would look
        // complete and a full disk would go unnoticed.
        if (fBufPtr == fBufEnd && !FlushBuffer())
            break;
        taken += n;
    }
    if (fBufPtr != fBuffer.get())
        fState = bsWrite;
    fWritten = true;
    return taken;
}

int64_t TS_BufferStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (Origin != soBeginning && Origin != soCurrent && Origin != soEnd)
        throw EStreamError(FormatMessage(SInvalidSeekOrigin, {IntToStr(Origin)}));

    const int64_t current = WrappedPosition() + BufferOffset();
    int64_t target = Offset;
    if (Origin == soCurrent) {
        if (__builtin_add_overflow(current, Offset, &target))
            throw EStreamError(SSeekError);
    } else if (Origin == soEnd) {
        target = Size() - Magnitude(Offset);
    }
    if (target == current)
        return current;

    // A target inside the read-ahead only moves the buffer place: entries of
    // an archive are read header, skip, data, so most seeks land there and
    // a refill would read the same bytes again.
    if (fState == bsRead && fBufPtr) {
        const int64_t bufferStart = current - (fBufPtr - fBuffer.get());
        const int64_t bufferEnd = current + (fBufEnd - fBufPtr);
        if (target >= bufferStart && target <= bufferEnd) {
            fBufPtr = fBuffer.get() + (target - bufferStart);
            return target;
        }
    }

    if (fState == bsWrite && !FlushBuffer())
        throw EStreamError(SSeekError);
    MoveWrappedStream(target);
    fBufPtr = nullptr;
    fState = bsUnknown;
    return target;
}

int64_t TS_BufferStream::Size()
{
    return std::max(WrappedPosition() + BufferOffset(), fStream->Size());
}

void TS_BufferStream::SetSize(int64_t NewSize)
{
    if (fState == bsWrite && !FlushBuffer())
        throw EStreamError(SSeekError);
    fStream->SetSize(NewSize);
    fStreamPos = UnknownPosition;
    fBufPtr = nullptr;
    fState = bsUnknown;
}

bool TS_BufferStream::IsEof()
{
    const bool noReadAhead = fState != bsRead || fBufPtr == fBufEnd;
    return noReadAhead && WrappedPosition() == fStream->Size();
}

void TS_BufferStream::PutBack(uint8_t B)
{
    if (!fBufPtr || fBufPtr <= fBuffer.get())
        throw EStreamError(SPutbackOverflow);
    --fBufPtr;
    *fBufPtr = B;
}

TLFNFileStream::TLFNFileStream(const String& FileName, uint16_t Mode, bool FlushOut,
                               int32_t BufSize)
    : TLFNFileStream(std::make_unique<TFileStream>(FileName, Mode), Mode, FlushOut, BufSize)
{
}

TLFNFileStream::TLFNFileStream(std::unique_ptr<TFileStream> File, uint16_t Mode, bool FlushOut,
                               int32_t BufSize)
    : TS_BufferStream(File.get(), BufSize), theFile(std::move(File))
{
    fStreamPos = 0; // just opened
    // The create mode opens for reading and writing, so it counts as
    // writable here too; otherwise output files could never be forced out.
    const bool creates = (Mode >> 8) == 0xFF;
    const int access = Mode & 3;
    SetFlushOnDestroy(FlushOut && (creates || access == 1 || access == 2));
}

void TLFNFileStream::SetSize(int64_t NewSize)
{
    TS_BufferStream::SetSize(NewSize);
    fStreamPos = NewSize; // a file's own position moves to its new end
}

TLFNFileStream::~TLFNFileStream()
{
    // Pending bytes must reach the file before it is closed.
    FinishPending();
}

} // namespace tamarack

#pragma once
// Buffered streams: every archive read and every output file goes through
// one, so many small reads and writes cost one call on the file per buffer.

#include <cstdint>
#include <memory>

#include "platform/Classes.h"
#include "platform/Stream.h"

namespace tamarack {

// Shared with the component's numbered message table.
inline constexpr char16_t SSeekError[] = u"Seek error";
inline constexpr char16_t SInvalidSeekOrigin[] = u"Invalid seek origin (%d)";
inline constexpr char16_t SPutbackOverflow[] = u"Putback overflow";

enum TS_BufferState : int32_t {
    bsUnknown, // neither pending nor read-ahead bytes
    bsRead,    // read-ahead bytes from fBufPtr to fBufEnd not yet consumed
    bsWrite,   // bytes from fBuffer to fBufPtr not yet written out
};

// A buffered wrapper over any stream; the wrapped stream is not owned.
// Position queries (Seek to where the stream already is) never touch the
// wrapped stream's data and keep the buffer.
//
// Raises EStreamError "Invalid seek origin (%d)", "Seek error" (pending
// bytes could not be written out before a moving seek) and
// "Putback overflow".
class TS_BufferStream : public TStream {
public:
    // A BufferSize below 1 is taken as 1: with no room no byte could pass,
    // and a write would never make progress.
    TS_BufferStream(TStream* Stream, int32_t BufferSize);
    ~TS_BufferStream() override;
    TS_BufferStream(const TS_BufferStream&) = delete;
    TS_BufferStream& operator=(const TS_BufferStream&) = delete;

    int32_t Read(void* Buffer, int32_t Count) override;
    // Returns fewer than Count when a write-out fails: the bytes of the
    // buffer that failed are not counted as taken.
    int32_t Write(const void* Buffer, int32_t Count) override;
    // soEnd counts back from the end whatever the sign of Offset, and
    // pending bytes beyond the file's end count as part of it.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // Pending bytes beyond the wrapped stream's end count; neither the
    // position nor the buffer moves.
    int64_t Size() override;
    // Writes out pending bytes (EStreamError "Seek error" when it can't,
    // as the position moves too), then sets the wrapped stream's size; the
    // position moves to NewSize.
    void SetSize(int64_t NewSize) override;

    // No read-ahead left and the wrapped stream is at its end.
    bool IsEof();
    // Steps back one byte in the buffer and stores B there.
    virtual void PutBack(uint8_t B);

    bool FlushOnDestroy() const { return fFlushOnDestroy; }
    void SetFlushOnDestroy(bool Value) { fFlushOnDestroy = Value; }

    TNotifyEvent OnFillBuffer;  // after each refill
    TNotifyEvent OnFlushBuffer; // after each write-out

    // Writes the pending bytes; false when the wrapped stream took fewer.
    // The buffer is emptied either way.
    virtual bool FlushBuffer();

    const char* ClassName() const override { return "TS_BufferStream"; }

protected:
    // One read of the buffer's size; false when nothing came.
    virtual bool FillBuffer();
    virtual void DoFillBuffer();
    virtual void DoFlushBuffer();

    // Writes out pending bytes and forces them to disk when asked. Safe to
    // call twice; a derived class that owns the wrapped stream calls it
    // before releasing that stream. Reports no failure.
    void FinishPending() noexcept;

    // The wrapped stream's position as this stream last left it, so that
    // position queries cost no system call; nothing else moves that stream.
    // Asked for only while unknown.
    int64_t WrappedPosition();
    static constexpr int64_t UnknownPosition = -1;
    int64_t fStreamPos = UnknownPosition;

private:
    int64_t BufferOffset() const;
    // Makes the whole buffer free for writing at the logical position.
    void StartWriting();
    // Seeks the wrapped stream and notes where it stands.
    void MoveWrappedStream(int64_t Target);

    TStream* fStream;
    std::unique_ptr<uint8_t[]> fBuffer;
    uint8_t* fBufPtr = nullptr; // null until first use and after a moving seek
    uint8_t* fBufEnd;
    uint32_t fBufSize;
    TS_BufferState fState = bsUnknown;
    bool fFlushOnDestroy = false;
    bool fWritten = false;
};

// A buffered stream over a file it opens (and closes) itself.
class TLFNFileStream : public TS_BufferStream {
public:
    // Opens FileName with the open-mode word Mode (high byte 0xFF: create or
    // truncate). FlushOut forces the data to disk on destruction when the
    // file was opened for writing (create mode included) and written to.
    // Raises EFCreateError / EFOpenError when the file can't be had; no
    // file stays open then.
    TLFNFileStream(const String& FileName, uint16_t Mode, bool FlushOut, int32_t BufSize);
    ~TLFNFileStream() override;

    // The file's length becomes NewSize and its position moves there.
    void SetSize(int64_t NewSize) override;
    // The operating-system file descriptor.
    int Handle() const { return theFile->Handle(); }

    const char* ClassName() const override { return "TLFNFileStream"; }

private:
    TLFNFileStream(std::unique_ptr<TFileStream> File, uint16_t Mode, bool FlushOut,
                   int32_t BufSize);

    std::unique_ptr<TFileStream> theFile;
};

} // namespace tamarack

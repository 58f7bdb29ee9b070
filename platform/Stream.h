#pragma once
// The abstract stream and its file and memory kinds.

#include <cstdint>
#include <vector>

#include "platform/Classes.h"

namespace tamarack {

enum TSeekOrigin : int32_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    // Copies up to Count bytes into Buffer; returns how many were delivered
    // (fewer only at the end, or where a stream delivers in pieces).
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    // Takes Count bytes from Buffer; returns how many were taken.
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    // Remembers the position, seeks to the end and back.
    virtual int64_t Size();
    virtual void SetSize(int64_t NewSize) = 0;

    // Whole-buffer forms: raise EStreamError "Stream read error" /
    // "Stream write error" on a short count.
    void ReadBuffer(void* Buffer, int32_t Count);
    void WriteBuffer(const void* Buffer, int32_t Count);

    const char* ClassName() const override { return "TStream"; }
};

// Reads until Count bytes came or S has no more: a stream that delivers in
// pieces reads like a file. Answers how many came.
int32_t ReadFully(TStream& S, void* Buffer, int32_t Count);

// A stream over an operating-system file descriptor; does not own it.
// A failing read raises EStreamError with the system's reason, so that it
// never looks like the end of the data.
class THandleStream : public TStream {
public:
    explicit THandleStream(int AHandle) : FHandle(AHandle) {}
    int Handle() const { return FHandle; }

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // Asked of the file itself: the position stays where it is.
    int64_t Size() override;
    // The file's length becomes NewSize and its position moves to it.
    void SetSize(int64_t NewSize) override;
    const char* ClassName() const override { return "THandleStream"; }

protected:
    int FHandle;
};

// A file opened by name with the open-mode word (high byte 0xFF: create or
// truncate, read and write; else bits 0-1 access 0 read, 1 write, 2 both).
// Share bits are accepted and ignored. Raises EFCreateError
// "Datei "%s" kann nicht erstellt werden. %s" or EFOpenError
// "Datei %s kann nicht geöffnet werden. %s" (full path, system text); a
// folder is refused like a file that can't be opened. Opening never waits
// (a FIFO without a writer opens at once).
class TFileStream : public THandleStream {
public:
    TFileStream(const String& FileName, uint16_t Mode);
    ~TFileStream() override;
    const String& FileName() const { return FFileName; }
    const char* ClassName() const override { return "TFileStream"; }

private:
    String FFileName;
};

class TMemoryStream : public TStream {
public:
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    void Clear();
    uint8_t* Memory() { return FData.data(); }
    const std::vector<uint8_t>& Data() const { return FData; }
    const char* ClassName() const override { return "TMemoryStream"; }

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

} // namespace tamarack

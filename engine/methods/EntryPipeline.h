#pragma once
// The data path of one entry, between the archive and the entry's output.
// A decoder pulls compressed bytes through ReadCompressedByte or the bit
// operations and pushes output through OutputByte or straight into the
// window; the pipeline reads 32 KiB chunks (across the disks of a set),
// decrypts them, delivers full windows to the entry's target, keeps the
// CRC and reports progress. A large entry's windows go to a second stage
// (OutputStage.h), which delivers them and keeps the CRC on another core.
// The byte and bit paths are inline and non-virtual: decoders call them
// once per byte.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <functional>

#include "engine/methods/MemoryBudget.h"
#include "engine/methods/PipelineEvents.h"
#include "platform/Types.h"

struct inflate_state;

namespace tamarack {

class TArchiveReader;
class TEntryCipher;
class TEntryTarget;
class TLibraryDecoder;
class TOutputStage;

// Chunks of compressed data and windows of output hold at most this many bytes.
inline constexpr int32_t PipelineChunkSize = 32768;
// A cancel is looked for at least once in this much output, besides before
// each chunk of input: an entry that expands a few bytes into gigabytes
// still stops when asked.
inline constexpr int32_t OutputBetweenCancelPoints = 1 << 20;
// One byte of slack behind a full chunk or window.
inline constexpr int32_t InputBufferSize = PipelineChunkSize + 1;
inline constexpr int32_t OutputWindowSize = PipelineChunkSize + 1;
// Entries of at least this many bytes go through the second stage where a
// second core is to be had: one batch of it (see OutputStage.h). A smaller
// entry is handed over once, at its end, and waited for: nothing overlaps.
inline constexpr int64_t SecondStageMinEntrySize = 256 * 1024;

// What the decoders lay over WorkArea, the scratch memory of the current
// entry. Shrink: a prefix code and a suffix byte for each of the codes 0 to
// 8192 and a stack that holds the longest string.
struct TShrinkWork {
    uint16_t Prefix[8193];
    uint8_t Suffix[8193];
    uint8_t Stack[8192];
};
// Reduce: a 16 KiB sliding window and the 256 follower sets of 63 bytes at
// most (rows of 64).
struct TReduceWork {
    uint8_t Window[16384];
    uint8_t Followers[256][64];
};
// Implode: a 32 KiB sliding window (both dictionary sizes fit); its code
// tables depend on the entry and are allocated for it.
struct TImplodeWork {
    uint8_t Window[32768];
};
// As large as the largest of them (the shrink tables, 32772 bytes).
inline constexpr int32_t WorkAreaSize = int32_t(
    std::max({sizeof(TShrinkWork), sizeof(TReduceWork), sizeof(TImplodeWork)}));

// Entry n holds the low n bits set.
inline constexpr uint16_t LowBitMasks[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// A filled bit buffer holds more than this many bits: enough for the
// longest step of the old methods (an implode repeat takes 48).
inline constexpr int32_t MaxBitsAtOnce = 56;

// What the pipeline needs to know of an entry.
struct TEntryData {
    // Without any encryption header in front of the data.
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    uint16_t Method = 0;
};

// How an encrypted entry's bytes become plaintext: by Cipher, or by Hook
// where a caller takes that over; on the compressed chunks, or on the
// output for data that was encrypted before it was compressed. Stored data
// never passes the chunk buffer, so its windows are decrypted, always by
// Cipher.
struct TEntryDecryption {
    TEntryCipher* Cipher = nullptr;  // null: the entry is not encrypted
    std::function<void(uint8_t* Data, int32_t Count)> Hook;
    bool AfterDecoding = false;
};

class TEntryPipeline {
public:
    // Allocates the three buffers; reads from Archive, reports to Events.
    TEntryPipeline(TArchiveReader& AArchive, TPipelineEvents& AEvents);
    ~TEntryPipeline();
    TEntryPipeline(const TEntryPipeline&) = delete;
    TEntryPipeline& operator=(const TEntryPipeline&) = delete;

    // Starts an entry whose data begins where Archive stands: empties the
    // chunk, the window and the bit buffer and starts the CRC register.
    // Every entry started is ended by FinishEntry or AbandonEntry.
    void StartEntry(const TEntryData& Entry, TEntryTarget& ATarget, TEntryDecryption ADecryption = {});
    // After the decoder returned or raised a data error: waits until every
    // window it delivered has reached the target, so that Crc() and the
    // target are complete. Raises what the target raised.
    void FinishEntry();
    // For an entry ended by any other exception: waits until the second
    // stage is done with the target, which is about to go. Idempotent.
    void AbandonEntry() noexcept;

    // 8 and the next compressed byte in b; 0 (b untouched) once the entry's
    // data is used up. CompressedLeft drops on every call, also past the
    // end. Raises what the refill raises: EUserCanceled at the cancel point,
    // EFatalUnzipError on a short archive, OpenDisk's errors.
    int32_t ReadCompressedByte(uint16_t& b)
    {
        if (CompressedLeft <= 0) {
            --CompressedLeft;
            return 0;
        }
        --CompressedLeft;
        if (InputLeft == 0 && !RefillInput())
            return 0;
        b = *InputPos++;
        --InputLeft;
        return 8;
    }

    // Tops up a decoder's own bit buffer (next bit is bit 0) to more than
    // MaxBitsAtOnce bits: eight bytes at a time while the chunk and the
    // entry's data hold them, else byte by byte. Past the end of the data
    // LastByte is added again; BitsPastEndUsed tells when a decoder took any
    // of those bits. The buffer lives in the decoder's locals, where it
    // stays in registers. Count must be at most MaxBitsAtOnce.
    void FillBits(uint64_t& Buffer, int32_t& Count)
    {
        assert(Count <= MaxBitsAtOnce);
        if (InputLeft >= 8 && CompressedLeft >= 8) {
            uint64_t word;
            std::memcpy(&word, InputPos, 8);
            // The bits above the new Count are those of the next byte: the
            // next fill adds them again at the same place, which changes
            // nothing.
            Buffer |= word << Count;
            const int32_t taken = (63 - Count) >> 3;
            InputPos += taken;
            InputLeft = uint16_t(InputLeft - taken);
            CompressedLeft -= taken;
            Count += taken * 8;
            return;
        }
        while (Count <= MaxBitsAtOnce) {
            ReadCompressedByte(LastByte);
            Buffer |= uint64_t(LastByte) << Count;
            Count += 8;
        }
    }

    static void DumpBits(int32_t n, uint64_t& Buffer, int32_t& Count)
    {
        Buffer >>= n;
        Count -= n;
    }

    // Whether a decoder whose buffer holds Count bits has used bits past
    // the entry's data: the bytes added past its end are the last ones in.
    bool BitsPastEndUsed(int32_t Count) const { return CompressedLeft < 0 && -CompressedLeft * 8 > Count; }

    // Makes a decoder's buffer hold at least Needed bits (at most
    // MaxBitsAtOnce), for decoders that stop after EntrySize bytes of
    // output. Raises EEntryDataError "WHAT data ends early" when bits past
    // the data were taken: checked before each fill, as bits taken since
    // the last one are still missing from the buffer then.
    void NeedBits(int32_t Needed, uint64_t& Buffer, int32_t& Count, const char16_t* What)
    {
        if (Count >= Needed)
            return;
        if (BitsPastEndUsed(Count))
            RaiseDataEndsEarly(What);
        FillBits(Buffer, Count);
    }
    [[noreturn]] static void RaiseDataEndsEarly(const char16_t* What);

    // Appends b to the window and delivers the window once it is full.
    void OutputByte(uint8_t b)
    {
        *OutputPos++ = b;
        if (++OutputCount == PipelineChunkSize)
            FlushOutput();
    }

    // What the window has room for, for a decoder that writes at OutputPos
    // itself.
    int32_t OutputRoom() const { return PipelineChunkSize - OutputCount; }
    // Takes the Count bytes (at most OutputRoom()) a decoder wrote at
    // OutputPos into the window, and delivers the window once it is full.
    void OutputWritten(int32_t Count)
    {
        OutputPos += Count;
        OutputCount = uint16_t(OutputCount + Count);
        if (OutputCount == PipelineChunkSize)
            FlushOutput();
    }

    // Delivers the window's OutputCount bytes to the target, folds them
    // into the CRC and reports them to Events; the cancel point of every
    // decoder's output. Raises EUserCanceled at the cancel point,
    // EBiggerThanUncompressed for more output than the entry's size, and
    // what the target raises.
    void FlushOutput();

    // The stored method: copies the entry from the archive through the window.
    void CopyStored();
    // Runs the rest of the entry's data through Decoder, chunk by chunk,
    // into the output window until the stream ends. Raises EEntryDataError
    // "NAME data ends early" when the data is used up first; bytes after
    // the stream's end are left for ReadRestOfEntry.
    void RunLibraryDecoder(TLibraryDecoder& Decoder);
    // Copies Count bytes from Source into the output window, delivering it
    // each time it fills.
    void BytesToOutput(const uint8_t* Source, int32_t Count);
    // Hands the rest of the current chunk over in one piece (refilling first
    // when it is used up) and counts it as read; 0 once the entry's data is
    // used up.
    uint32_t TakeRestOfChunk(uint8_t*& Data);

    // Reads what is left of the entry's data after its decoder stopped and
    // passes it through the entry's cipher, so that an authentication code
    // covers all of it. The archive then stands after the data.
    void ReadRestOfEntry();

    // The CRC-32 of the entry's output so far; after FinishEntry when the
    // entry went through the second stage.
    uint32_t Crc() const
    {
        assert(!Staged);
        return ~CrcRegister;
    }

    // A reservation of MemoryBudget for a decoder's large part, holding
    // nothing yet; its waits are cancel points.
    TMemoryReservation ReserveMemory()
    {
        return TMemoryReservation(*MemoryBudget, [this] { Events.CancelPoint(); });
    }

    TArchiveReader& Archive;
    TPipelineEvents& Events;
    // Shared with the other runs that decode at the same time.
    TMemoryBudget* MemoryBudget = ProcessMemoryBudget().get();
    // For a decoder that splits one entry, and for the second stage, which
    // needs 2: 0 takes the cores.
    int32_t DecoderThreads = 0;
    // Entries of at least this size go through the second stage.
    int64_t SecondStageFrom = SecondStageMinEntrySize;

    const std::unique_ptr<uint8_t[]> InputBuffer;
    // The window of entries that the pipeline delivers itself.
    const std::unique_ptr<uint8_t[]> OwnWindow;
    // Where decoders put their output: OwnWindow, or the place in the
    // second stage's batch where the next window goes.
    uint8_t* OutputWindow = nullptr;
    // Scratch for the decoder of the current entry; the pipeline never touches it.
    const std::unique_ptr<uint8_t[]> WorkArea;
    // The deflate method's state, made by the run's first deflated entry.
    std::unique_ptr<inflate_state> Inflater;
    // The deflate64 method's window, made by the run's first such entry.
    std::unique_ptr<uint8_t[]> Deflate64Window;

    uint8_t* InputPos = nullptr;
    uint16_t InputLeft = 0;         // bytes of the chunk not yet handed out
    int64_t CompressedLeft = 0;     // may go below zero, see ReadCompressedByte
    uint8_t* OutputPos = nullptr;
    uint16_t OutputCount = 0;       // bytes in the window, 0 to 32768
    uint16_t LastByte = 0;
    int64_t EntrySize = 0;          // decoders stop after this much output
    int64_t EntryBytesOut = 0;

private:
    // Counts the next chunk (at most 32 KiB) off the entry's data and reads
    // it into Dest; answers its size, 0 once the data is used up. The cancel
    // point of every loop over an entry's data.
    int32_t ReadNextChunk(uint8_t* Dest);
    // Reads the next chunk of the entry; false when none came.
    bool RefillInput();
    // Reads Count bytes of entry data into Dest; raises EFatalUnzipError
    // when the archive ends first.
    void ReadEntryData(uint8_t* Dest, int32_t Count);
    void DecryptInput(uint8_t* Buffer, int32_t Count);
    void DecryptOutput(uint8_t* Buffer, int32_t Count);
    // Whether the entry's windows go through the second stage.
    bool WantsSecondStage(const TEntryData& Entry, const TEntryTarget& ATarget) const;
    // Moves the window on past Count delivered bytes in the current batch,
    // handing the batch over when the next window does not fit.
    void PassToStage(int32_t Count);
    // Back to OwnWindow, the stage's batches no longer written.
    void LeaveStage();

    TEntryTarget* Target = nullptr;
    TEntryDecryption Decryption;
    bool StoredEntry = false;
    // Running CRC-32 register of the entry's output.
    uint32_t CrcRegister = 0xFFFFFFFF;
    // The entry's data not yet read from the archive.
    int64_t DataUnread = 0;
    // Output delivered since the last cancel point.
    int32_t OutputSinceCancelPoint = 0;

    // Made by the run's first entry that goes through it.
    std::unique_ptr<TOutputStage> Stage;
    // The current entry goes through Stage.
    bool Staged = false;
    uint8_t* Batch = nullptr;
    int32_t BatchUsed = 0;
};

// Abandons the pipeline's entry when it leaves the scope by an exception
// before FinishEntry: the target it names is about to go.
class TEntryOutputGuard {
public:
    explicit TEntryOutputGuard(TEntryPipeline& APipe) : Pipe(APipe) {}
    ~TEntryOutputGuard() { Pipe.AbandonEntry(); }
    TEntryOutputGuard(const TEntryOutputGuard&) = delete;
    TEntryOutputGuard& operator=(const TEntryOutputGuard&) = delete;

private:
    TEntryPipeline& Pipe;
};

} // namespace tamarack

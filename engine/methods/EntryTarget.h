#pragma once
// Engine-internal: where the decoded bytes of an entry go. The per-entry
// routine chooses one target for the entry (an output file, a caller's
// stream, memory, or nothing at all when testing); the pipeline hands every
// window to it and knows no more about it. The pipeline has already refused
// bytes beyond the entry's stored size before a target sees them.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace tamarack {

class TStream;

class TEntryTarget {
public:
    virtual ~TEntryTarget() = default;
    // Takes the entry's next Count bytes.
    virtual void Deliver(const uint8_t* Data, int32_t Count) = 0;
    // Whether Deliver may run on a thread of the pipeline's own while the
    // caller's thread decodes: not where it calls the caller's code.
    virtual bool DeliversOnAnyThread() const { return true; }
};

// An output file, a link target held in memory or a caller's stream, written
// from where it stands. Raises ECantWriteUCF with the system's reason when
// the stream takes fewer bytes.
class TStreamTarget final : public TEntryTarget {
public:
    // A caller's stream is written on the caller's thread only
    // (AnyThread false): it may belong to that thread.
    explicit TStreamTarget(TStream& Stream, bool AnyThread = true) : FStream(Stream), FAnyThread(AnyThread) {}
    void Deliver(const uint8_t* Data, int32_t Count) override;
    bool DeliversOnAnyThread() const override { return FAnyThread; }

private:
    TStream& FStream;
    const bool FAnyThread;
};

// The test: the bytes are counted and checked by the pipeline, then dropped.
class TDiscardTarget final : public TEntryTarget {
public:
    void Deliver(const uint8_t*, int32_t) override {}
};

// Memory allocated with std::malloc, freed with std::free.
struct TFreeMemory {
    void operator()(uint8_t* Memory) const { std::free(Memory); }
};
using TOwnedMemory = std::unique_ptr<uint8_t, TFreeMemory>;

// Memory: the entry goes into one buffer, or, with a buffer length, into a
// series of buffers of that length handed over as each fills.
class TMemoryTarget final : public TEntryTarget {
public:
    // Gives a full buffer to its taker, who may swap in another buffer or
    // quit; Quit arrives true with the entry's last buffer.
    using THandOver = std::function<void(uint8_t*& Buffer, int32_t AmountUsed, bool& Quit)>;

    // The whole entry of EntrySize bytes into a buffer grown as the data
    // arrives (never from the stored size alone, which may lie), ending in
    // one zero byte behind the data.
    explicit TMemoryTarget(int64_t EntrySize);
    // The whole entry into the caller's Buffer of Capacity bytes.
    TMemoryTarget(uint8_t* Buffer, int64_t Capacity, int64_t EntrySize);
    // Buffers of BufferLength bytes, the first one Buffer (null: allocated
    // here), each handed over through HandOver when full and when the entry
    // is complete. A taker that quits, or gives no buffer, before the entry
    // is complete raises ECanceledUnzipToBuffer.
    TMemoryTarget(uint8_t* Buffer, int32_t BufferLength, int64_t EntrySize, THandOver HandOver);

    void Deliver(const uint8_t* Data, int32_t Count) override;
    // A buffer taker is the caller's code.
    bool DeliversOnAnyThread() const override { return !FHandOver; }

    // The buffer in use at the end (a taker may have swapped it).
    uint8_t* Buffer() const { return FBuffer; }
    // The memory allocated here, when it is still the buffer in use; the
    // caller owns it afterwards. Empty for a caller's buffer.
    TOwnedMemory TakeAllocated();

private:
    // Makes the allocated buffer hold at least Needed bytes.
    void Reserve(int64_t Needed);
    void HandOverBuffer();

    uint8_t* FBuffer = nullptr;
    TOwnedMemory FAllocated;
    int64_t FCapacity = 0;
    bool FGrows = false;
    int64_t FUsed = 0;       // bytes in the current buffer
    int64_t FLeft = 0;       // bytes of the entry still to come
    int32_t FBufferLength = 0;
    THandOver FHandOver;
};

} // namespace tamarack

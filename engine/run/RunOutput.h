#pragma once
// Where a run's entries go when they do not become files: a caller's
// stream, memory, or nowhere (a test). The run asks for each entry's target
// and says how the entry ended.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/methods/EntryTarget.h"
#include "engine/run/RunTypes.h"
#include "platform/Types.h"

namespace tamarack {

class TStream;
class TZipEntry;

class TRunOutput {
public:
    virtual ~TRunOutput() = default;
    // The target of Entry; null with the reason in Refusal when it cannot
    // take the entry.
    virtual std::unique_ptr<TEntryTarget> Open(const TZipEntry& Entry, TEntryFailure& Refusal) = 0;
    // After the entry's data went to Target; DecodedWhole when its decoder
    // ended normally and exactly its stored size came out.
    virtual void Close(TEntryTarget& /*Target*/, bool /*DecodedWhole*/) {}
    // A test decodes and checks, but makes nothing, not even a folder.
    virtual bool IsTest() const { return false; }
};

// Every entry into the caller's stream from its start: several overwrite
// one another, and a longer stream keeps its length.
class TStreamOutput final : public TRunOutput {
public:
    explicit TStreamOutput(TStream& Stream) : FStream(Stream) {}
    std::unique_ptr<TEntryTarget> Open(const TZipEntry& Entry, TEntryFailure& Refusal) override;

private:
    TStream& FStream;
};

class TTestOutput final : public TRunOutput {
public:
    std::unique_ptr<TEntryTarget> Open(const TZipEntry& Entry, TEntryFailure& Refusal) override;
    bool IsTest() const override { return true; }
};

// Into memory: a caller's buffer, which holds BufferLength bytes (or the
// first entry put into it), handed over buffer by buffer when HandOver is
// given; or, without a buffer, memory allocated for each entry, of which the
// last entry's that came out whole is kept for the caller.
class TMemoryOutput final : public TRunOutput {
public:
    // Takes a full buffer (BufferNumber counts them in the run) and may put
    // another in its place; Quit ends the entry.
    using THandOver = std::function<void(uint8_t*& Buffer, const String& Name, int32_t AmountUsed,
                                         int32_t BufferNumber, bool& Quit)>;

    TMemoryOutput(uint8_t* Buffer, int32_t BufferLength, THandOver HandOver);
    std::unique_ptr<TEntryTarget> Open(const TZipEntry& Entry, TEntryFailure& Refusal) override;
    void Close(TEntryTarget& Target, bool DecodedWhole) override;
    // The memory kept for the caller (std::free frees it), null when none.
    uint8_t* TakeKept() { return FKept.release(); }

private:
    uint8_t* FBuffer;
    const int32_t FBufferLength;
    const THandOver FHandOver;
    // What the caller's buffer holds; -1 until its first entry.
    int64_t FCapacity = -1;
    int32_t FBuffersHandedOver = 0;
    TOwnedMemory FKept;
};

} // namespace tamarack

#include "engine/run/RunOutput.h"

#include "archive/EntryHeader.h"
#include "platform/Stream.h"

namespace tamarack {

std::unique_ptr<TEntryTarget> TStreamOutput::Open(const TZipHeaderInfo&, TEntryFailure&)
{
    // Not sized ahead: a stream that holds more keeps its length and is
    // overwritten from the start, an empty one grows with the data.
    FStream.SetPosition(0);
    return std::make_unique<TStreamTarget>(FStream, false);
}

std::unique_ptr<TEntryTarget> TTestOutput::Open(const TZipHeaderInfo&, TEntryFailure&)
{
    return std::make_unique<TDiscardTarget>();
}

TMemoryOutput::TMemoryOutput(uint8_t* Buffer, int32_t BufferLength, THandOver HandOver)
    : FBuffer(Buffer), FBufferLength(BufferLength), FHandOver(std::move(HandOver))
{
}

std::unique_ptr<TEntryTarget> TMemoryOutput::Open(const TZipHeaderInfo& Entry, TEntryFailure& Refusal)
{
    const int64_t size = Entry.uncompressed_size();
    if (FBufferLength > 0 && FHandOver) {
        const String name = Entry.directory() + Entry.filename();
        auto give = [this, name](uint8_t*& Buffer, int32_t AmountUsed, bool& Quit) {
            ++FBuffersHandedOver;
            FHandOver(Buffer, name, AmountUsed, FBuffersHandedOver, Quit);
        };
        if (FBuffer == nullptr)
            FKept.reset();
        return std::make_unique<TMemoryTarget>(FBuffer, FBufferLength, size, give);
    }
    if (FBuffer == nullptr) {
        // Each entry gets memory of its own; only the last one kept reaches
        // the caller.
        FKept.reset();
        return std::make_unique<TMemoryTarget>(size);
    }
    // A caller's buffer holds what it was asked to hold: the buffer length,
    // or else the first entry put into it.
    if (FCapacity < 0)
        FCapacity = FBufferLength > 0 ? FBufferLength : size;
    if (size > FCapacity) {
        Refusal = {efCannotCreate, u"the entry is larger than the buffer given for it"};
        return nullptr;
    }
    return std::make_unique<TMemoryTarget>(FBuffer, FCapacity, size);
}

void TMemoryOutput::Close(TEntryTarget& Target, bool DecodedWhole)
{
    auto& memory = static_cast<TMemoryTarget&>(Target);
    TOwnedMemory allocated = memory.TakeAllocated();
    if (allocated) {
        if (DecodedWhole)
            FKept = std::move(allocated);
        return;
    }
    // A caller's buffer, or the one a buffer taker swapped in: it stays the
    // buffer of the next entry.
    if (FBuffer != nullptr)
        FBuffer = memory.Buffer();
}

} // namespace tamarack

// The targets of an entry's decoded bytes.
#include "engine/methods/EntryTarget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "platform/Stream.h"

namespace tamarack {

namespace {

constexpr char16_t CanceledBufferText[] = u"User canceled Buffered Memory UnZip";
// The first allocation of a growing buffer; it doubles from there.
constexpr int64_t FirstGrowingAllocation = 64 * 1024;

} // namespace

void TStreamTarget::Deliver(const uint8_t* Data, int32_t Count)
{
    if (FStream.Write(Data, Count) < Count)
        throw ECantWriteUCF(CantWriteUCFMsg, errno);
}

TMemoryTarget::TMemoryTarget(int64_t EntrySize) : FGrows(true), FLeft(std::max<int64_t>(EntrySize, 0))
{
    Reserve(std::min(FLeft, FirstGrowingAllocation) + 1);
}

TMemoryTarget::TMemoryTarget(uint8_t* Buffer, int64_t Capacity, int64_t EntrySize)
    : FBuffer(Buffer), FCapacity(Capacity), FLeft(EntrySize)
{
}

TMemoryTarget::TMemoryTarget(uint8_t* Buffer, int32_t BufferLength, int64_t EntrySize, THandOver HandOver)
    : FBuffer(Buffer), FCapacity(BufferLength), FLeft(EntrySize), FBufferLength(BufferLength),
      FHandOver(std::move(HandOver))
{
    if (FBuffer == nullptr) {
        FAllocated.reset(static_cast<uint8_t*>(std::calloc(size_t(BufferLength), 1)));
        if (!FAllocated)
            throw std::bad_alloc();
        FBuffer = FAllocated.get();
    }
}

void TMemoryTarget::Reserve(int64_t Needed)
{
    if (Needed <= FCapacity)
        return;
    // Doubling keeps the copies few; the entry's end (and its zero byte)
    // is as far as it goes.
    const int64_t capacity = std::clamp(FCapacity * 2, Needed, FUsed + FLeft + 1);
    auto* grown = static_cast<uint8_t*>(std::realloc(FAllocated.get(), size_t(capacity)));
    if (grown == nullptr)
        throw std::bad_alloc();
    (void)FAllocated.release();
    FAllocated.reset(grown);
    std::memset(grown + FCapacity, 0, size_t(capacity - FCapacity));
    FBuffer = grown;
    FCapacity = capacity;
}

void TMemoryTarget::Deliver(const uint8_t* Data, int32_t Count)
{
    if (FGrows)
        Reserve(FUsed + std::min<int64_t>(Count, FLeft) + 1);
    while (Count > 0) {
        // Never past the end of the buffer, whatever the entry claims.
        const int64_t room = FCapacity - FUsed;
        if (room <= 0 && FBufferLength == 0)
            throw EBiggerThanUncompressed(BiggerThanUncompressedMsg);
        const auto k = int32_t(std::min<int64_t>(Count, room));
        std::memcpy(FBuffer + FUsed, Data, size_t(k));
        FUsed += k;
        FLeft -= k;
        Data += k;
        Count -= k;
        if (FBufferLength > 0 && (Count > 0 || FLeft == 0))
            HandOverBuffer();
    }
}

void TMemoryTarget::HandOverBuffer()
{
    bool quit = FLeft <= 0;
    uint8_t* buffer = FBuffer;
    FHandOver(buffer, int32_t(FUsed), quit);
    FBuffer = buffer;
    // A taker that keeps the buffer and gives none back leaves nowhere to
    // put the rest: the same as quitting.
    if (FLeft > 0 && (quit || buffer == nullptr))
        throw ECanceledUnzipToBuffer(String(CanceledBufferText));
    FUsed = 0;
}

TOwnedMemory TMemoryTarget::TakeAllocated()
{
    if (FAllocated.get() != FBuffer)
        return TOwnedMemory();
    return std::move(FAllocated);
}

} // namespace tamarack

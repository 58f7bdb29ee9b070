// ExtractContext::DecodeShrunk: the shrink method, LZW with codes of 9 to 13
// bits and a partial clear that frees the codes no other code builds on.
#include "engine/ExtractContext.h"

#include <cstring>
#include <new>

#include "engine/Exceptions.h"

namespace tamarack {

namespace {

constexpr int32_t FirstCodeSize = 9;
constexpr int32_t MaxCodeSize = 13;
constexpr uint16_t ControlCode = 256;
constexpr uint16_t FirstFreeCode = 257;
// One past the highest code: 2^MaxCodeSize. Its prefix stays free, which
// ends every search for a free code.
constexpr uint16_t CodeLimit = 8192;
constexpr uint16_t FreeCode = 0xFFFF;
constexpr uint16_t LeafMark = 0x8000;
// What follows the control code.
constexpr uint16_t WidenCodes = 1;
constexpr uint16_t PartialClear = 2;

constexpr int32_t StackSize = int32_t(sizeof(TShrinkWork::Stack));

// The lowest free code at or above Code; CodeLimit when none is left.
uint16_t NextFreeCode(const uint16_t* Prefix, uint16_t Code)
{
    while (Code < CodeLimit && Prefix[Code] != FreeCode)
        ++Code;
    return Code;
}

// Frees every code below NextFree that is no other code's prefix, and
// answers the new next free code.
uint16_t ClearLeafCodes(uint16_t* Prefix, uint16_t NextFree)
{
    for (uint16_t c = FirstFreeCode; c < NextFree; ++c)
        if (Prefix[c] != FreeCode)
            Prefix[c] |= LeafMark;
    for (uint16_t c = FirstFreeCode; c < NextFree; ++c) {
        if (Prefix[c] == FreeCode)
            continue;
        const uint16_t p = Prefix[c] & ~LeafMark;
        if (p >= FirstFreeCode && Prefix[p] != FreeCode)
            Prefix[p] &= ~LeafMark;
    }
    for (uint16_t c = FirstFreeCode; c < NextFree; ++c)
        if (Prefix[c] != FreeCode && (Prefix[c] & LeafMark) != 0)
            Prefix[c] = FreeCode;
    return NextFreeCode(Prefix, FirstFreeCode);
}

} // namespace

void ExtractContext::DecodeShrunk()
{
    TShrinkWork& work = *new (WorkArea.get()) TShrinkWork;
    uint16_t* const prefix = work.Prefix;
    uint8_t* const suffix = work.Suffix;
    uint8_t* const stackEnd = work.Stack + StackSize;
    for (int32_t c = 0; c < ControlCode; ++c) {
        prefix[c] = 0;
        suffix[c] = uint8_t(c);
    }
    for (int32_t c = ControlCode; c <= CodeLimit; ++c)
        prefix[c] = FreeCode;
    int32_t codeSize = FirstCodeSize;
    uint16_t nextFree = FirstFreeCode;

    uint16_t code;
    ReadBits(codeSize, code);
    if (InputEnded) {
        FlushOutput();
        return;
    }
    uint16_t previous = code;
    uint8_t firstByte = uint8_t(code);
    OutputByte(firstByte);

    for (;;) {
        ReadBits(codeSize, code);
        if (InputEnded)
            break;
        while (code == ControlCode) {
            uint16_t subCode;
            ReadBits(codeSize, subCode);
            if (subCode == WidenCodes) {
                // Wider codes would name codes the table does not have.
                if (codeSize == MaxCodeSize)
                    throw EEntryDataError(u"invalid shrink data: code size above 13 bits");
                ++codeSize;
            } else if (subCode == PartialClear) {
                nextFree = ClearLeafCodes(prefix, nextFree);
            }
            ReadBits(codeSize, code);
            if (InputEnded) {
                FlushOutput();
                return;
            }
        }

        // The string is pushed last byte first. A code not yet defined is
        // the previous string followed by its own first byte; only damaged
        // data makes that walk go round for longer than any string can be.
        const uint16_t incoming = code;
        uint8_t* top = stackEnd;
        if (prefix[code] == FreeCode) {
            *--top = firstByte;
            code = previous;
        }
        while (code >= FirstFreeCode) {
            if (top == work.Stack)
                throw EEntryDataError(u"invalid shrink data: endless code chain");
            if (prefix[code] == FreeCode) {
                *--top = firstByte;
                code = previous;
            } else {
                *--top = suffix[code];
                code = prefix[code];
            }
        }
        if (top == work.Stack)
            throw EEntryDataError(u"invalid shrink data: endless code chain");
        firstByte = suffix[code];
        *--top = firstByte;

        const int32_t length = int32_t(stackEnd - top);
        if (OutputCount + length < PipelineChunkSize) {
            std::memcpy(OutputPos, top, size_t(length));
            OutputPos += length;
            OutputCount = uint16_t(OutputCount + length);
        } else {
            for (; top < stackEnd; ++top)
                OutputByte(*top);
        }

        if (nextFree < CodeLimit) {
            prefix[nextFree] = previous;
            suffix[nextFree] = firstByte;
            nextFree = NextFreeCode(prefix, uint16_t(nextFree + 1));
        }
        previous = incoming;
    }
    FlushOutput();
}

} // namespace tamarack

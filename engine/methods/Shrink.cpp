// DecodeShrunk: the shrink method, LZW with codes of 9 to 13
// bits and a partial clear that frees the codes no other code builds on.
#include "engine/methods/Decoders.h"

#include <algorithm>
#include <new>

#include "engine/Exceptions.h"
#include "engine/methods/EntryPipeline.h"

namespace tamarack {

namespace {

constexpr int32_t FirstCodeSize = 9;
constexpr int32_t MaxCodeSize = 13;
constexpr uint16_t ControlCode = 256;
constexpr uint16_t FirstFreeCode = 257;
// One past the highest code: 2^MaxCodeSize.
constexpr uint16_t CodeLimit = 8192;
constexpr uint16_t FreeCode = 0xFFFF;
// What follows the control code.
constexpr uint16_t WidenCodes = 1;
constexpr uint16_t PartialClear = 2;

constexpr int32_t StackSize = int32_t(sizeof(TShrinkWork::Stack));

// The code table: a prefix code and a suffix byte per code, laid over the
// work area, and the free codes above 256 in increasing order. Codes are
// freed only by the partial clear, so between two clears the next free code
// is simply the next one of that list.
class TShrinkCodes {
public:
    explicit TShrinkCodes(TShrinkWork& Work) : Prefix(Work.Prefix), Suffix(Work.Suffix)
    {
        for (int32_t c = 0; c < ControlCode; ++c) {
            Prefix[c] = 0;
            Suffix[c] = uint8_t(c);
        }
        for (int32_t c = ControlCode; c <= CodeLimit; ++c)
            Prefix[c] = FreeCode;
        FFreeCount = 0;
        for (int32_t c = FirstFreeCode; c < CodeLimit; ++c)
            FFree[FFreeCount++] = uint16_t(c);
        TakeNextFree();
    }

    // Defines the next free code, if any is left, as Previous + Byte.
    void Add(uint16_t Previous, uint8_t Byte)
    {
        if (FNextFree == CodeLimit)
            return;
        Prefix[FNextFree] = Previous;
        Suffix[FNextFree] = Byte;
        TakeNextFree();
    }

    // Frees every code below the next free one that is no other such
    // code's prefix; the next free code is then the lowest free one. The
    // loops have no branch to mispredict: a free code marks the spare last
    // entry of isPrefix, and every code is written to the free list, which
    // grows only past a free one.
    void ClearLeafCodes()
    {
        bool isPrefix[CodeLimit + 1] = {};
        for (int32_t c = FirstFreeCode; c < FNextFree; ++c)
            isPrefix[std::min(Prefix[c], CodeLimit)] = true;
        // All ones (FreeCode) for a leaf, no change for a prefix.
        for (int32_t c = FirstFreeCode; c < FNextFree; ++c)
            Prefix[c] |= uint16_t(int32_t(isPrefix[c]) - 1);
        FFreeCount = 0;
        for (int32_t c = FirstFreeCode; c < CodeLimit; ++c) {
            FFree[FFreeCount] = uint16_t(c);
            FFreeCount += Prefix[c] == FreeCode;
        }
        FFreePos = 0;
        TakeNextFree();
    }

    uint16_t* const Prefix;  // FreeCode for a free code
    uint8_t* const Suffix;

private:
    void TakeNextFree() { FNextFree = FFreePos < FFreeCount ? FFree[FFreePos++] : CodeLimit; }

    uint16_t FFree[CodeLimit];
    int32_t FFreeCount = 0;
    int32_t FFreePos = 0;
    uint16_t FNextFree = CodeLimit;
};

} // namespace

void DecodeShrunk(TEntryPipeline& Pipe, const TDecoderParams&)
{
    TShrinkWork& work = *new (Pipe.WorkArea.get()) TShrinkWork;
    TShrinkCodes codes(work);
    const uint16_t* const prefix = codes.Prefix;
    const uint8_t* const suffix = codes.Suffix;
    uint8_t* const stackEnd = work.Stack + StackSize;
    int32_t codeSize = FirstCodeSize;

    // The bits live in locals: the byte stores into the stack and the
    // window could otherwise alias them and force reloads. The data ends
    // with the first code that has no more bytes to come.
    uint32_t buffer = 0;
    int32_t bits = 0;
    auto readCode = [&](uint16_t& Code) {
        while (bits < codeSize) {
            uint16_t byte;
            if (Pipe.ReadCompressedByte(byte) == 0)
                return false;
            buffer |= uint32_t(byte) << bits;
            bits += 8;
        }
        Code = uint16_t(buffer & LowBitMasks[codeSize]);
        buffer >>= codeSize;
        bits -= codeSize;
        return true;
    };

    uint16_t code;
    if (!readCode(code)) {
        Pipe.FlushOutput();
        return;
    }
    uint16_t previous = code;
    uint8_t firstByte = uint8_t(code);
    Pipe.OutputByte(firstByte);

    while (readCode(code)) {
        if (code == ControlCode) {
            uint16_t subCode;
            if (!readCode(subCode))
                break;
            if (subCode == WidenCodes) {
                // Wider codes would name codes the table does not have.
                if (codeSize == MaxCodeSize)
                    throw EEntryDataError(u"invalid shrink data: code size above 13 bits");
                ++codeSize;
            } else if (subCode == PartialClear) {
                codes.ClearLeafCodes();
            }
            continue;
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
        if (length < Pipe.OutputRoom()) {
            // Strings are short: a loop beats a call.
            uint8_t* out = Pipe.OutputPos;
            for (int32_t i = 0; i < length; ++i)
                out[i] = top[i];
            Pipe.OutputWritten(length);
        } else {
            for (; top < stackEnd; ++top)
                Pipe.OutputByte(*top);
        }

        codes.Add(previous, firstByte);
        previous = incoming;
    }
    Pipe.FlushOutput();
}

} // namespace tamarack

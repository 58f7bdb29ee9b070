// DecodeDeflate64: the deflate64 method ("enhanced
// deflate"), our own decoder. The format is deflate with three differences:
//   - the history is 64 KiB, not 32 KiB;
//   - length code 285 is a base of 3 with 16 extra bits (3 to 65538), not
//     the fixed length 258;
//   - distance codes 30 and 31, unused in deflate, reach 32769 and 49153
//     back with 14 extra bits each.
// Huffman codes decode through lookup tables: one look at the next root bits
// answers every short code, a second look into a sub-table the longer ones.
#include "engine/methods/Decoders.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/Exceptions.h"
#include "engine/methods/EntryPipeline.h"

namespace tamarack {

namespace {

constexpr int32_t MaxCodeLength = 15;
constexpr int32_t LiteralLengthSymbols = 288;  // 286 and 287 never occur
constexpr int32_t MaxLiteralLengthCodes = 286;
constexpr int32_t DistanceSymbols = 32;
constexpr int32_t CodeLengthSymbols = 19;
constexpr int32_t EndOfBlock = 256;

constexpr int32_t HistorySize = 65536;
constexpr int32_t MaxMatchLength = 3 + 65535;
// The window keeps the history, then up to this much new output before it
// is handed on, then room for one repeat started just below that mark, and
// slack for the eight-byte copies that run past a repeat's end.
constexpr int32_t OutputBeforeSlide = 65536;
constexpr int32_t CopySlack = 8;
constexpr int32_t WindowSize = HistorySize + OutputBeforeSlide + MaxMatchLength + CopySlack;

constexpr std::array<uint16_t, 29> LengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<uint8_t, 29> LengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<uint32_t, DistanceSymbols> DistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, DistanceSymbols> DistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block lists the code-length code's lengths.
constexpr std::array<uint8_t, CodeLengthSymbols> CodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Root widths: wide enough that nearly every code is answered by one look.
constexpr int32_t LiteralLengthRootBits = 10;
constexpr int32_t DistanceRootBits = 8;
constexpr int32_t CodeLengthRootBits = 7;

// Table sizes. A sub-table for codes of up to k bits past the root needs at
// least k + 1 codes below its root entry, as a code must be complete (the
// one allowed incomplete code has no sub-table). So 288 symbols make at most
// 48 sub-tables of 32 entries past a 10-bit root, and 32 distance symbols
// at most 4 of 128 entries past an 8-bit root.
constexpr int32_t LiteralLengthTableSize = (1 << LiteralLengthRootBits) + 48 * 32;
constexpr int32_t DistanceTableSize = (1 << DistanceRootBits) + 4 * 128;
constexpr int32_t CodeLengthTableSize = 1 << CodeLengthRootBits;

// A table entry: a symbol and the length of its code, or, in the root, a
// link to the sub-table at Symbol for the next SubBits bits. Length 0 marks
// bits that start no code.
struct TCodeEntry {
    uint16_t Symbol;
    uint8_t Length;
    uint8_t SubBits;
};

struct THuffmanTable {
    TCodeEntry* Entries;
    int32_t Capacity;
    int32_t RootBits;
};

uint32_t ReverseBits(uint32_t Code, int32_t Length)
{
    uint32_t reversed = 0;
    for (int32_t i = 0; i < Length; ++i, Code >>= 1)
        reversed = (reversed << 1) | (Code & 1);
    return reversed;
}

// Fills Table for the canonical code of Lengths (RFC 1951, 3.2.2). Raises
// EEntryDataError for an over-subscribed code, and for an incomplete one
// unless AllowSingleCode and it is a single one-bit code or none (a block
// of nothing but its end, or with one distance code or none).
void BuildTable(const uint8_t* Lengths, int32_t Count, bool AllowSingleCode, THuffmanTable& Table)
{
    int32_t lengthCount[MaxCodeLength + 1] = {};
    for (int32_t s = 0; s < Count; ++s)
        ++lengthCount[Lengths[s]];
    lengthCount[0] = 0;
    int32_t left = 1;
    for (int32_t length = 1; length <= MaxCodeLength; ++length) {
        left = (left << 1) - lengthCount[length];
        if (left < 0)
            throw EEntryDataError(u"invalid deflate64 data: over-subscribed code lengths");
    }
    const int32_t used = Count - int32_t(std::count(Lengths, Lengths + Count, uint8_t(0)));
    if (left > 0 && !(AllowSingleCode && used <= 1 && lengthCount[1] == used))
        throw EEntryDataError(u"invalid deflate64 data: incomplete code lengths");

    uint32_t nextCode[MaxCodeLength + 2] = {};
    for (int32_t length = 1; length <= MaxCodeLength; ++length)
        nextCode[length + 1] = (nextCode[length] + uint32_t(lengthCount[length])) << 1;

    const int32_t root = Table.RootBits;
    const uint32_t rootSize = 1u << root;
    const uint32_t rootMask = rootSize - 1;
    std::fill_n(Table.Entries, rootSize, TCodeEntry{0, 0, 0});

    // Longer codes sharing their first root bits share a sub-table, wide
    // enough for the longest of them. Canonical codes of one root prefix are
    // consecutive, so a first pass can size every sub-table.
    uint32_t codes[LiteralLengthSymbols];
    {
        uint32_t next[MaxCodeLength + 2];
        std::copy(std::begin(nextCode), std::end(nextCode), next);
        for (int32_t s = 0; s < Count; ++s) {
            const int32_t length = Lengths[s];
            if (length == 0)
                continue;
            codes[s] = ReverseBits(next[length]++, length);
            if (length > root) {
                TCodeEntry& link = Table.Entries[codes[s] & rootMask];
                link.SubBits = std::max<uint8_t>(link.SubBits, uint8_t(length - root));
            }
        }
    }
    uint32_t subStart = rootSize;
    for (uint32_t r = 0; r < rootSize; ++r) {
        TCodeEntry& link = Table.Entries[r];
        if (link.SubBits == 0)
            continue;
        const uint32_t subSize = 1u << link.SubBits;
        if (subStart + subSize > uint32_t(Table.Capacity))
            throw EEntryDataError(u"invalid deflate64 data: code table too large");
        link.Symbol = uint16_t(subStart);
        std::fill_n(Table.Entries + subStart, subSize, TCodeEntry{0, 0, 0});
        subStart += subSize;
    }
    for (int32_t s = 0; s < Count; ++s) {
        const int32_t length = Lengths[s];
        if (length == 0)
            continue;
        const TCodeEntry entry{uint16_t(s), uint8_t(length), 0};
        if (length <= root) {
            for (uint32_t i = codes[s]; i < rootSize; i += 1u << length)
                Table.Entries[i] = entry;
            continue;
        }
        const TCodeEntry& link = Table.Entries[codes[s] & rootMask];
        const uint32_t subSize = 1u << link.SubBits;
        for (uint32_t i = codes[s] >> root; i < subSize; i += 1u << (length - root))
            Table.Entries[link.Symbol + i] = entry;
    }
}

// The entry's bits, least significant first, in the pipeline's 64-bit bit
// buffer; taking any bit past the end of the data means it ended early.
class TBitInput {
public:
    explicit TBitInput(TEntryPipeline& Ctx) : FCtx(Ctx) {}

    // More than MaxBitsAtOnce bits in the buffer afterwards.
    void Refill()
    {
        FCtx.FillBits(FBuffer, FCount);
        CheckNotPastEnd();
    }
    void Need(int32_t Bits)
    {
        if (FCount < Bits)
            Refill();
    }
    uint32_t Peek() const { return uint32_t(FBuffer); }
    void Drop(int32_t Bits)
    {
        FBuffer >>= Bits;
        FCount -= Bits;
    }
    uint32_t Take(int32_t Bits)
    {
        Need(Bits);
        const uint32_t value = uint32_t(FBuffer & ((uint64_t(1) << Bits) - 1));
        Drop(Bits);
        CheckNotPastEnd();
        return value;
    }
    void AlignToByte() { Drop(FCount % 8); }
    void CheckNotPastEnd() const
    {
        if (FCtx.BitsPastEndUsed(FCount))
            TEntryPipeline::RaiseDataEndsEarly(u"deflate64");
    }

    // Decodes one symbol of Table; the caller made sure of 15 bits.
    uint32_t Decode(const THuffmanTable& Table)
    {
        const TCodeEntry* entry = &Table.Entries[Peek() & ((1u << Table.RootBits) - 1)];
        if (entry->SubBits != 0)
            entry = &Table.Entries[entry->Symbol + ((Peek() >> Table.RootBits) & ((1u << entry->SubBits) - 1))];
        if (entry->Length == 0)
            throw EEntryDataError(u"invalid deflate64 data: invalid code");
        Drop(entry->Length);
        return entry->Symbol;
    }

private:
    TEntryPipeline& FCtx;
    uint64_t FBuffer = 0;
    int32_t FCount = 0;
};

class TDeflate64Decoder {
public:
    TDeflate64Decoder(TEntryPipeline& Ctx, uint8_t* Window) : FCtx(Ctx), FIn(Ctx), FWindow(Window) {}

    void Run()
    {
        bool last;
        do {
            last = FIn.Take(1) != 0;
            switch (FIn.Take(2)) {
            case 0: CopyStoredBlock(); break;
            case 1: LoadFixedCodes(); DecodeBlock(); break;
            case 2: LoadDynamicCodes(); DecodeBlock(); break;
            default: throw EEntryDataError(u"invalid deflate64 data: invalid block type");
            }
        } while (!last);
        FIn.CheckNotPastEnd();
        Deliver();
    }

private:
    void CopyStoredBlock()
    {
        FIn.AlignToByte();
        const uint32_t length = FIn.Take(16);
        const uint32_t complement = FIn.Take(16);
        if ((length ^ 0xFFFF) != complement)
            throw EEntryDataError(u"invalid deflate64 data: invalid stored block lengths");
        for (uint32_t i = 0; i < length; ++i) {
            MakeRoom();
            FWindow[FPos++] = uint8_t(FIn.Take(8));
            ++FProduced;
        }
    }

    void LoadFixedCodes()
    {
        uint8_t lengths[LiteralLengthSymbols + DistanceSymbols];
        std::fill(lengths, lengths + 144, uint8_t(8));
        std::fill(lengths + 144, lengths + 256, uint8_t(9));
        std::fill(lengths + 256, lengths + 280, uint8_t(7));
        std::fill(lengths + 280, lengths + 288, uint8_t(8));
        std::fill_n(lengths + LiteralLengthSymbols, DistanceSymbols, uint8_t(5));
        BuildTable(lengths, LiteralLengthSymbols, false, FLiteralLengths);
        BuildTable(lengths + LiteralLengthSymbols, DistanceSymbols, false, FDistances);
    }

    void LoadDynamicCodes()
    {
        const int32_t literalLengthCount = int32_t(FIn.Take(5)) + 257;
        const int32_t distanceCount = int32_t(FIn.Take(5)) + 1;
        const int32_t codeLengthCount = int32_t(FIn.Take(4)) + 4;
        if (literalLengthCount > MaxLiteralLengthCodes)
            throw EEntryDataError(u"invalid deflate64 data: too many length symbols");

        uint8_t codeLengthLengths[CodeLengthSymbols] = {};
        for (int32_t i = 0; i < codeLengthCount; ++i)
            codeLengthLengths[CodeLengthOrder[i]] = uint8_t(FIn.Take(3));
        TCodeEntry codeLengthEntries[CodeLengthTableSize];
        THuffmanTable codeLengthTable{codeLengthEntries, CodeLengthTableSize, CodeLengthRootBits};
        BuildTable(codeLengthLengths, CodeLengthSymbols, false, codeLengthTable);

        // Both codes' lengths come as one sequence; a repeat may cross from
        // the one into the other.
        uint8_t lengths[MaxLiteralLengthCodes + DistanceSymbols] = {};
        const int32_t total = literalLengthCount + distanceCount;
        for (int32_t i = 0; i < total;) {
            FIn.Need(MaxCodeLength + 7);
            const uint32_t symbol = FIn.Decode(codeLengthTable);
            if (symbol < 16) {
                lengths[i++] = uint8_t(symbol);
                continue;
            }
            uint8_t value = 0;
            int32_t repeat;
            if (symbol == 16) {
                if (i == 0)
                    throw EEntryDataError(u"invalid deflate64 data: length repeat with no first length");
                value = lengths[i - 1];
                repeat = 3 + int32_t(FIn.Take(2));
            } else if (symbol == 17) {
                repeat = 3 + int32_t(FIn.Take(3));
            } else {
                repeat = 11 + int32_t(FIn.Take(7));
            }
            if (i + repeat > total)
                throw EEntryDataError(u"invalid deflate64 data: too many code lengths");
            std::fill_n(lengths + i, repeat, value);
            i += repeat;
        }
        if (lengths[EndOfBlock] == 0)
            throw EEntryDataError(u"invalid deflate64 data: missing end-of-block code");
        BuildTable(lengths, literalLengthCount, true, FLiteralLengths);
        BuildTable(lengths + literalLengthCount, distanceCount, true, FDistances);
    }

    // Literals and repeats up to the end-of-block code.
    void DecodeBlock()
    {
        for (;;) {
            MakeRoom();
            // A code and its extra bits: at most 15 + 16.
            FIn.Need(MaxCodeLength + 16);
            const uint32_t symbol = FIn.Decode(FLiteralLengths);
            if (symbol < EndOfBlock) {
                FWindow[FPos++] = uint8_t(symbol);
                ++FProduced;
                continue;
            }
            if (symbol == EndOfBlock)
                return;
            const uint32_t lengthCode = symbol - 257;
            if (lengthCode >= LengthBase.size())
                throw EEntryDataError(u"invalid deflate64 data: invalid length code");
            const uint32_t length = LengthBase[lengthCode] + FIn.Take(LengthExtra[lengthCode]);
            FIn.Need(MaxCodeLength + 14);
            const uint32_t distanceCode = FIn.Decode(FDistances);
            const uint32_t distance = DistanceBase[distanceCode] + FIn.Take(DistanceExtra[distanceCode]);
            if (distance > FProduced)
                throw EEntryDataError(u"invalid deflate64 data: invalid distance too far back");
            CopyMatch(distance, length);
        }
    }

    // The window holds at least the last 64 KiB of output below FPos, so
    // the source of a repeat never wraps.
    void CopyMatch(uint32_t Distance, uint32_t Length)
    {
        uint8_t* to = FWindow + FPos;
        const uint8_t* from = to - Distance;
        FPos += Length;
        FProduced += Length;
        if (Distance >= 8) {
            // Eight bytes at a time, each piece read before it is written;
            // the last one may run up to seven bytes past the end.
            for (uint32_t i = 0; i < Length; i += 8)
                std::memcpy(to + i, from + i, 8);
        } else if (Distance == 1) {
            std::memset(to, *from, Length);
        } else {
            for (uint32_t i = 0; i < Length; ++i)
                to[i] = from[i];
        }
    }

    // Once enough new output has gathered, hands it on and keeps only the
    // last 64 KiB as history.
    void MakeRoom()
    {
        if (FPos < HistorySize + OutputBeforeSlide)
            return;
        Deliver();
        std::memmove(FWindow, FWindow + FPos - HistorySize, HistorySize);
        FPos = HistorySize;
        FDelivered = HistorySize;
    }

    void Deliver()
    {
        FCtx.BytesToOutput(FWindow + FDelivered, int32_t(FPos - FDelivered));
        FDelivered = FPos;
    }

    TEntryPipeline& FCtx;
    TBitInput FIn;
    uint8_t* const FWindow;
    uint32_t FPos = 0;        // where the next byte goes
    uint32_t FDelivered = 0;  // the bytes below it have been handed on
    uint64_t FProduced = 0;   // the entry's output so far
    TCodeEntry FLiteralLengthEntries[LiteralLengthTableSize];
    TCodeEntry FDistanceEntries[DistanceTableSize];
    THuffmanTable FLiteralLengths{FLiteralLengthEntries, LiteralLengthTableSize, LiteralLengthRootBits};
    THuffmanTable FDistances{FDistanceEntries, DistanceTableSize, DistanceRootBits};
};

} // namespace

void DecodeDeflate64(TEntryPipeline& Pipe, const TDecoderParams&)
{
    if (!Pipe.Deflate64Window)
        Pipe.Deflate64Window = std::make_unique<uint8_t[]>(size_t(WindowSize));
    TDeflate64Decoder(Pipe, Pipe.Deflate64Window.get()).Run();
    Pipe.FlushOutput();
}

} // namespace tamarack

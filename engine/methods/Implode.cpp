// DecodeImploded: the implode method, literals and repeats
// over a 4 KiB or 8 KiB dictionary, coded with two or three Shannon-Fano
// trees whose code lengths open the entry's data.
#include "engine/methods/Decoders.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <span>
#include <vector>

#include "archive/EntryHeader.h"
#include "engine/Exceptions.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/SlidingWindow.h"

namespace tamarack {

namespace {

// Entry flag bits.
constexpr uint16_t EightKiBDictionary = 0x0002;  // else 4 KiB
constexpr uint16_t LiteralTreePresent = 0x0004;  // else literals are 8 raw bits

constexpr int32_t LiteralCount = 256;
constexpr int32_t LengthCount = 64;
constexpr int32_t DistanceCount = 64;
constexpr int32_t MaxCodeLength = 16;
// A repeat: the flag, 7 low distance bits, two codes and a length byte.
constexpr int32_t MostBitsPerStep = 1 + 7 + MaxCodeLength + MaxCodeLength + 8;
static_assert(MostBitsPerStep <= MaxBitsAtOnce);

// First-level lookup widths; entries with many compressed bytes get a wider
// distance table, which pays off only for them.
constexpr int32_t LiteralWidth = 9;
constexpr int32_t LengthWidth = 7;
constexpr int32_t NarrowDistanceWidth = 7;
constexpr int32_t WideDistanceWidth = 8;
constexpr int64_t WideDistanceThreshold = 200000;

using TSymbolTable = std::array<uint16_t, 64>;

constexpr TSymbolTable MakeTable(uint16_t Step, uint16_t First)
{
    TSymbolTable table{};
    for (uint16_t s = 0; s < table.size(); ++s)
        table[s] = uint16_t(Step * s + First);
    return table;
}

// By length or distance symbol: the repeat length with two and with three
// trees, the distance for each dictionary size.
constexpr TSymbolTable LengthBaseTwoTrees = MakeTable(1, 2);
constexpr TSymbolTable LengthBaseThreeTrees = MakeTable(1, 3);
constexpr TSymbolTable DistanceBase4K = MakeTable(64, 1);
constexpr TSymbolTable DistanceBase8K = MakeTable(128, 1);
// Only the longest length symbol adds a byte to its base; the distance
// tree is built with the same table, but no extra bits follow a distance.
constexpr std::array<uint8_t, 64> ExtraBits = [] {
    std::array<uint8_t, 64> extra{};
    extra[63] = 8;
    return extra;
}();

// The operation of a table entry: 0 to 15 a base followed by that many
// extra bits, OpPlain a literal byte, OpPlain + k a link to a sub-table of
// k bits.
constexpr uint8_t OpPlain = 16;

struct TCodeEntry {
    uint8_t Op = 0;
    uint8_t Bits = 0;    // bits the entry uses up
    uint32_t Value = 0;  // literal, base, or where the sub-table starts
};

// A first-level table of 2^Width entries, indexed by the next Width
// inverted input bits, followed by the sub-tables of the longer codes.
struct TDecodeTable {
    std::vector<TCodeEntry> Entries;
    int32_t Width = 0;
};

enum TBuildResult { brBuilt, brIncomplete, brOverSubscribed, brOutOfMemory };

uint32_t ReverseBits(uint32_t Code, int32_t Length)
{
    uint32_t reversed = 0;
    for (int32_t i = 0; i < Length; ++i, Code >>= 1)
        reversed = (reversed << 1) | (Code & 1);
    return reversed;
}

// Builds Table for the canonical codes of Lengths, each 1 to 16 (RFC 1951,
// 3.2.2): shorter codes first, equal lengths by symbol. Symbols below
// PlainCount are literals; the others take their entry of Base and Extra.
// Width is the first-level width asked for; it shrinks to the longest code
// and grows to the shortest. The codes must fill the code space exactly (a
// tree gives every symbol a code, so a lone one-bit code cannot occur); then
// every table entry is reached by a code, and no input bits are invalid.
TBuildResult BuildDecodeTables(std::span<const uint8_t> Lengths, int32_t PlainCount,
                               const uint16_t* Base, const uint8_t* Extra, int32_t Width,
                               TDecodeTable& Table)
{
    int32_t count[MaxCodeLength + 1] = {};
    for (uint8_t length : Lengths)
        ++count[length];
    int32_t shortest = 0;
    int32_t longest = 0;
    int32_t left = 1;
    for (int32_t length = 1; length <= MaxCodeLength; ++length) {
        left = (left << 1) - count[length];
        if (left < 0)
            return brOverSubscribed;
        if (count[length] != 0) {
            shortest = shortest == 0 ? length : shortest;
            longest = length;
        }
    }
    if (left > 0)
        return brIncomplete;
    Width = std::clamp(Width, shortest, longest);

    uint32_t firstCode[MaxCodeLength + 1] = {};
    for (int32_t length = 1, code = 0; length <= MaxCodeLength; ++length) {
        code = (code + count[length - 1]) << 1;
        firstCode[length] = uint32_t(code);
    }
    try {
        const uint32_t rootSize = 1u << Width;
        // Sub-table widths: enough for the longest code below each entry.
        std::vector<uint8_t> subBits(rootSize, 0);
        uint32_t next[MaxCodeLength + 1];
        std::copy(std::begin(firstCode), std::end(firstCode), next);
        for (uint8_t length : Lengths) {
            if (length <= Width)
                continue;
            const uint32_t root = ReverseBits(next[length]++ >> (length - Width), Width);
            subBits[root] = std::max<uint8_t>(subBits[root], uint8_t(length - Width));
        }
        uint32_t size = rootSize;
        for (uint8_t bits : subBits)
            size += bits == 0 ? 0 : 1u << bits;
        Table.Entries.assign(size, TCodeEntry{});
        Table.Width = Width;
        uint32_t subStart = rootSize;
        for (uint32_t root = 0; root < rootSize; ++root) {
            if (subBits[root] == 0)
                continue;
            Table.Entries[root] = {uint8_t(OpPlain + subBits[root]), uint8_t(Width), subStart};
            subStart += 1u << subBits[root];
        }

        std::copy(std::begin(firstCode), std::end(firstCode), next);
        for (int32_t s = 0; s < int32_t(Lengths.size()); ++s) {
            const int32_t length = Lengths[s];
            const uint32_t code = next[length]++;
            const bool plain = s < PlainCount;
            TCodeEntry entry{plain ? OpPlain : Extra[s - PlainCount], 0,
                             plain ? uint32_t(s) : Base[s - PlainCount]};
            // An entry answers every index whose low bits are its code.
            if (length <= Width) {
                entry.Bits = uint8_t(length);
                for (uint32_t i = ReverseBits(code, length); i < rootSize; i += 1u << length)
                    Table.Entries[i] = entry;
            } else {
                const int32_t subLength = length - Width;
                const TCodeEntry& link = Table.Entries[ReverseBits(code >> subLength, Width)];
                const uint32_t subSize = 1u << (link.Op - OpPlain);
                entry.Bits = uint8_t(subLength);
                const uint32_t low = ReverseBits(code & ((1u << subLength) - 1), subLength);
                for (uint32_t i = low; i < subSize; i += 1u << subLength)
                    Table.Entries[link.Value + i] = entry;
            }
        }
    } catch (const std::bad_alloc&) {
        Table = {};
        return brOutOfMemory;
    }
    return brBuilt;
}

void FreeDecodeTables(TDecodeTable& Table)
{
    Table = {};
}

// Reads a tree description: a count of runs, then per run a byte whose low
// nibble is a code length less one and whose high nibble is the number of
// symbols less one. False unless the runs cover exactly Lengths.
bool ReadTreeLengths(TEntryPipeline& Ctx, std::span<uint8_t> Lengths)
{
    auto next = [&Ctx] {
        if (Ctx.ReadCompressedByte(Ctx.LastByte) == 0)
            TEntryPipeline::RaiseDataEndsEarly(u"imploded");
        return Ctx.LastByte;
    };
    const int32_t runs = next() + 1;
    size_t filled = 0;
    for (int32_t r = 0; r < runs; ++r) {
        const uint16_t run = next();
        const size_t symbols = (run >> 4) + 1u;
        if (filled + symbols > Lengths.size())
            return false;
        std::fill_n(Lengths.begin() + filled, symbols, uint8_t((run & 0x0F) + 1));
        filled += symbols;
    }
    return filled == Lengths.size();
}

// Reads one tree description and builds its table. Raises EEntryDataError
// for a description or code lengths that make no complete tree; false when
// memory for the table ran out.
bool LoadTree(TEntryPipeline& Ctx, std::span<uint8_t> Lengths, int32_t PlainCount,
              const uint16_t* Base, int32_t Width, const char16_t* Name, TDecodeTable& Table)
{
    if (!ReadTreeLengths(Ctx, Lengths))
        throw EEntryDataError(String(u"invalid implode data: bad ") + Name + u" tree description");
    switch (BuildDecodeTables(Lengths, PlainCount, Base, ExtraBits.data(), Width, Table)) {
    case brBuilt:
        return true;
    case brOutOfMemory:
        return false;
    default:
        throw EEntryDataError(String(u"invalid implode data: bad ") + Name + u" code lengths");
    }
}

// Decodes the next symbol through Table from a buffer holding enough bits
// for it and answers its entry. Inlined: as a call it would keep the bit
// buffer in memory.
[[gnu::always_inline]] inline const TCodeEntry& DecodeSymbol(const TCodeEntry* Table, int32_t Width,
                                                             uint64_t& Buffer, int32_t& Count)
{
    // The codes arrive with every bit inverted.
    const TCodeEntry* entry = &Table[~uint32_t(Buffer) & LowBitMasks[Width]];
    while (entry->Op > OpPlain) {
        TEntryPipeline::DumpBits(entry->Bits, Buffer, Count);
        const int32_t subWidth = entry->Op - OpPlain;
        entry = &Table[entry->Value + (~uint32_t(Buffer) & LowBitMasks[subWidth])];
    }
    TEntryPipeline::DumpBits(entry->Bits, Buffer, Count);
    return *entry;
}

// The flag bit of the next step and a literal after it, in one look-up:
// indexed by the next 1 + Width bits (8 raw bits without a literal tree).
// Entries of a repeat, or of a literal code longer than the first level of
// Literals, have Op 0.
constexpr int32_t MostStepBits = 1 + std::max(LiteralWidth, 8);
using TStepTable = std::array<TCodeEntry, size_t(1) << MostStepBits>;

int32_t BuildStepTable(const TDecodeTable* Literals, TStepTable& Steps)
{
    const int32_t width = Literals != nullptr ? Literals->Width : 8;
    // A complete code of 256 literals has one of 8 bits or less, so the
    // first level never grows past LiteralWidth.
    assert(1 + width <= MostStepBits);
    for (uint32_t i = 0; i < 2u << width; ++i) {
        const uint32_t rest = i >> 1;
        if ((i & 1) == 0) {
            Steps[i] = {};
        } else if (Literals == nullptr) {
            Steps[i] = {OpPlain, 9, rest};
        } else {
            const TCodeEntry& literal = Literals->Entries[~rest & LowBitMasks[width]];
            Steps[i] = literal.Op == OpPlain ? TCodeEntry{OpPlain, uint8_t(literal.Bits + 1), literal.Value}
                                             : TCodeEntry{};
        }
    }
    return 1 + width;
}

} // namespace

void DecodeImploded(TEntryPipeline& Pipe, const TDecoderParams& Params)
{
    const uint16_t flags = Params.Flags;
    const bool literalTree = (flags & LiteralTreePresent) != 0;
    const bool bigDictionary = (flags & EightKiBDictionary) != 0;

    TDecodeTable literals;
    TDecodeTable lengths;
    TDecodeTable distances;
    uint8_t codeLengths[LiteralCount];
    const bool built =
        (!literalTree
         || LoadTree(Pipe, std::span(codeLengths, LiteralCount), LiteralCount, nullptr,
                     LiteralWidth, u"literal", literals))
        && LoadTree(Pipe, std::span(codeLengths, LengthCount), 0,
                    (literalTree ? LengthBaseThreeTrees : LengthBaseTwoTrees).data(), LengthWidth,
                    u"length", lengths)
        && LoadTree(Pipe, std::span(codeLengths, DistanceCount), 0,
                    (bigDictionary ? DistanceBase8K : DistanceBase4K).data(),
                    Pipe.CompressedLeft > WideDistanceThreshold ? WideDistanceWidth : NarrowDistanceWidth,
                    u"distance", distances);
    if (!built) {
        Pipe.Events.DecoderOutOfMemory();
        return;
    }

    // Held in locals: the window's byte stores could otherwise alias them.
    const TCodeEntry* const literalTable = literals.Entries.data();
    const TCodeEntry* const lengthTable = lengths.Entries.data();
    const TCodeEntry* const distanceTable = distances.Entries.data();
    const int32_t literalWidth = literals.Width;
    const int32_t lengthWidth = lengths.Width;
    const int32_t distanceWidth = distances.Width;
    TImplodeWork& work = *new (Pipe.WorkArea.get()) TImplodeWork;
    TSlidingWindow<sizeof(work.Window)> window(Pipe, work.Window);
    const int32_t lowDistanceBits = bigDictionary ? 7 : 6;
    TStepTable steps;
    const uint32_t stepMask = LowBitMasks[BuildStepTable(literalTree ? &literals : nullptr, steps)];
    uint64_t buffer = 0;
    int32_t count = 0;
    // Counted in 64 bits: entries of 2 GiB and more decode to their end.
    int64_t remaining = Pipe.EntrySize;
    while (remaining > 0) {
        Pipe.NeedBits(MostBitsPerStep, buffer, count, u"imploded");
        const TCodeEntry& step = steps[buffer & stepMask];
        if (step.Op == OpPlain) {
            Pipe.DumpBits(step.Bits, buffer, count);
            window.Put(uint8_t(step.Value));
            --remaining;
            continue;
        }
        const bool isLiteral = (buffer & 1) != 0;
        Pipe.DumpBits(1, buffer, count);
        if (isLiteral) {
            // A literal code longer than the step table reaches.
            window.Put(uint8_t(DecodeSymbol(literalTable, literalWidth, buffer, count).Value));
            --remaining;
            continue;
        }
        const uint32_t low = uint32_t(buffer) & LowBitMasks[lowDistanceBits];
        Pipe.DumpBits(lowDistanceBits, buffer, count);
        const uint32_t distance = low + DecodeSymbol(distanceTable, distanceWidth, buffer, count).Value;
        const TCodeEntry& lengthEntry = DecodeSymbol(lengthTable, lengthWidth, buffer, count);
        uint32_t length = lengthEntry.Value;
        if (lengthEntry.Op != 0) {
            length += uint32_t(buffer) & LowBitMasks[lengthEntry.Op];
            Pipe.DumpBits(lengthEntry.Op, buffer, count);
        }
        // A repeat past the entry's size is still copied whole; the delivery
        // of the window refuses output beyond that size.
        remaining -= length;
        window.Repeat(distance, length);
    }
    window.Finish();
    FreeDecodeTables(literals);
    FreeDecodeTables(lengths);
    FreeDecodeTables(distances);
    Pipe.FlushOutput();
}

} // namespace tamarack

// The LZMA decoder core. Format notes:
//   - A range decoder reads the stream: 32-bit range and code, a byte
//     shifted in whenever the range drops below 2^24. Bits are coded with
//     11-bit probabilities that adapt by 1/32 of the distance to 0 or 2048
//     after each bit; "direct" bits have a fixed probability of 1/2.
//   - Each symbol starts with an "is match" bit in the context of the state
//     (what the last symbols were, 12 states) and the position's low pb
//     bits. A literal byte is coded bit by bit in one of 2^(lc+lp) tables,
//     chosen by the previous byte's high lc bits and the position's low lp
//     bits; right after a match, the byte at the last distance steers the
//     tables as long as the bits agree with it ("matched literal").
//   - A match is new (length, then a 6-bit distance slot per length class,
//     then the distance's low bits, reverse-coded) or repeats one of the
//     last four distances; a "short rep" is one byte at the last distance.
//   - Lengths 2 to 273 come in three ranges of 8, 8 and 256 values.
//   - A distance of 2^32 - 1 is the end marker.
#include "engine/methods/LzmaDecoder.h"

#include <algorithm>
#include <cstring>

namespace tamarack {

namespace {

constexpr uint32_t StateCount = 12;
constexpr uint32_t MaxPositionStates = 16;  // pb at most 4
// States below this one follow a literal.
constexpr uint32_t FirstStateAfterMatch = 7;
constexpr uint8_t StateAfterLiteral[StateCount] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

constexpr uint32_t MinMatchLength = 2;
constexpr uint32_t LengthClasses = 4;  // distance slots by length 2, 3, 4, 5+
constexpr uint32_t DistanceSlotBits = 6;
constexpr uint32_t AlignBits = 4;
// Slots 4 to 13 code their low bits with probabilities, higher ones code
// all but the last four directly.
constexpr uint32_t FirstDirectSlot = 14;
// The reverse trees of slots 4 to 13 (1 to 5 bits) sit side by side: slot
// s uses the entries from base(s) - s + 1, up to base(13) - 13 + 31 = 114.
constexpr uint32_t SpecialDistanceProbabilities = 115;
constexpr uint32_t EndMarkerDistance = 0xFFFFFFFF;

constexpr uint32_t LiteralCoderSize = 0x300;  // plain: 0x100, matched: 2 * 0x100
constexpr uint32_t ProbabilityBits = 11;
constexpr uint16_t ProbabilityHalf = 1 << (ProbabilityBits - 1);
constexpr uint32_t AdaptShift = 5;
constexpr uint32_t TopValue = 1u << 24;

// Matches copy 16 bytes at a time and may write up to 15 bytes past their
// end. The ring keeps that much more than the history, so those bytes are
// never ones a match may still read, and as much room past its end.
constexpr uint32_t CopyChunk = 16;
constexpr uint32_t CopySlack = CopyChunk;
// Room in front of the ring, keeping it aligned; its last byte holds the
// byte before position 0, the first literal's context.
constexpr uint32_t DictionaryFront = CopyChunk;

} // namespace

struct TLengthModel {
    uint16_t Choice;   // 0: a length of the low range
    uint16_t Choice2;  // 0: of the middle range, 1: of the high one
    uint16_t Low[MaxPositionStates][8];
    uint16_t Middle[MaxPositionStates][8];
    uint16_t High[256];
};

struct TLzmaModel {
    uint16_t IsMatch[StateCount][MaxPositionStates];
    uint16_t IsRep[StateCount];
    uint16_t IsRepG0[StateCount];
    uint16_t IsRepG1[StateCount];
    uint16_t IsRepG2[StateCount];
    uint16_t IsRep0Long[StateCount][MaxPositionStates];
    uint16_t DistanceSlot[LengthClasses][1 << DistanceSlotBits];
    uint16_t SpecialDistance[SpecialDistanceProbabilities];
    uint16_t Align[1 << AlignBits];
    TLengthModel MatchLength;
    TLengthModel RepLength;
};

namespace {

// The range decoder, copied into locals for the hot loop so that range,
// code and input pointer stay in registers.
struct TRangeDecoder {
    uint32_t Range;
    uint32_t Code;
    const uint8_t* In;

    void Normalize()
    {
        if (Range < TopValue) {
            Range <<= 8;
            Code = (Code << 8) | *In++;
        }
    }

    // One adaptive bit, with a branch on its value. Measured faster than
    // the branchless form for all but the literal's and the reverse trees'
    // bits: the kind of symbol, lengths, distance slots and the bits of a
    // literal after a match follow patterns a predictor learns.
    uint32_t Bit(uint16_t& Probability)
    {
        Normalize();
        const uint32_t p = Probability;
        const uint32_t bound = (Range >> ProbabilityBits) * p;
        if (Code < bound) {
            Range = bound;
            Probability = uint16_t(p + (((1u << ProbabilityBits) - p) >> AdaptShift));
            return 0;
        }
        Range -= bound;
        Code -= bound;
        Probability = uint16_t(p - (p >> AdaptShift));
        return 1;
    }

    // One adaptive bit without a branch on its value, for the bits no
    // predictor guesses: those of a literal and of the reverse trees.
    uint32_t BitWithoutBranch(uint16_t& Probability)
    {
        Normalize();
        const uint32_t p = Probability;
        const uint32_t bound = (Range >> ProbabilityBits) * p;
        const uint32_t one = 0u - uint32_t(Code >= bound);  // all ones for a 1
        Range = ((Range - bound) & one) | (bound & ~one);
        Code -= bound & one;
        // For a 0, p + (2048 - p) / 32 rounded down equals
        // p - (p - 2017) / 32 rounded towards minus infinity.
        const int32_t towards = int32_t(p) - int32_t(~one & ((1u << ProbabilityBits) - (1u << AdaptShift) + 1));
        Probability = uint16_t(int32_t(p) - (towards >> AdaptShift));
        return one & 1;
    }

    // Bits of a tree, highest first; answers 0 to 2^Bits - 1.
    uint32_t Tree(uint16_t* Probabilities, uint32_t Bits)
    {
        uint32_t node = 1;
        for (uint32_t i = 0; i < Bits; ++i)
            node = (node << 1) | Bit(Probabilities[node]);
        return node - (1u << Bits);
    }

    // Bits of a tree, lowest first: the low bits of distances, as good as
    // random.
    uint32_t ReverseTree(uint16_t* Probabilities, uint32_t Bits)
    {
        uint32_t node = 1;
        uint32_t value = 0;
        for (uint32_t i = 0; i < Bits; ++i) {
            const uint32_t bit = BitWithoutBranch(Probabilities[node]);
            node = (node << 1) | bit;
            value |= bit << i;
        }
        return value;
    }

    uint32_t DirectBits(uint32_t Count)
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < Count; ++i) {
            Normalize();
            Range >>= 1;
            // Code >= Range gives a 1 and takes Range off the code.
            const uint32_t one = 0u - uint32_t(Code >= Range);
            Code -= Range & one;
            value = (value << 1) | (one & 1);
        }
        return value;
    }

    // A literal after a literal: eight bits, highest first.
    uint32_t Literal(uint16_t* Probabilities)
    {
        uint32_t symbol = 1;
        for (int i = 0; i < 8; ++i)
            symbol = (symbol << 1) | BitWithoutBranch(Probabilities[symbol]);
        return symbol & 0xFF;
    }

    // A literal after a match: while its bits agree with MatchByte's, they
    // are coded in the table of that bit's value; after the first
    // difference in the plain table.
    uint32_t MatchedLiteral(uint16_t* Probabilities, uint32_t MatchByte)
    {
        uint32_t symbol = 1;
        uint32_t agreeing = 0x100;  // 0x100 while the bits agree, then 0
        for (int i = 0; i < 8; ++i) {
            MatchByte <<= 1;
            const uint32_t matchBit = MatchByte & agreeing;
            const uint32_t bit = Bit(Probabilities[agreeing + matchBit + symbol]);
            symbol = (symbol << 1) | bit;
            // Still agreeing when the bit equals the match bit.
            agreeing &= matchBit ^ (bit - 1);
        }
        return symbol & 0xFF;
    }

    // A match length less MinMatchLength: 0 to 271.
    uint32_t Length(TLengthModel& Model, uint32_t PositionState)
    {
        if (Bit(Model.Choice) == 0)
            return Tree(Model.Low[PositionState], 3);
        if (Bit(Model.Choice2) == 0)
            return 8 + Tree(Model.Middle[PositionState], 3);
        return 16 + Tree(Model.High, 8);
    }

    // A new match's distance less one, EndMarkerDistance for the marker.
    uint32_t Distance(TLzmaModel& Model, uint32_t Length)
    {
        const uint32_t slot = Tree(Model.DistanceSlot[std::min(Length, LengthClasses - 1)], DistanceSlotBits);
        if (slot < 4)
            return slot;
        const uint32_t lowBits = (slot >> 1) - 1;
        const uint32_t base = (2 | (slot & 1)) << lowBits;
        if (slot < FirstDirectSlot)
            return base + ReverseTree(Model.SpecialDistance + base - slot, lowBits);
        const uint32_t direct = DirectBits(lowBits - AlignBits) << AlignBits;
        return base + direct + ReverseTree(Model.Align, AlignBits);
    }
};

// Where the byte Distance bytes back from Position stands in the ring.
inline uint32_t RingSource(uint32_t Position, uint32_t Distance, uint32_t RingSize)
{
    return Position >= Distance ? Position - Distance : Position + RingSize - Distance;
}

// The matches CopyMatch leaves aside: short distances, which repeat a
// pattern (a run of one byte at once, others byte by byte), and sources
// that cross the ring's end.
void CopyMatchByteByByte(uint8_t* Ring, uint32_t RingSize, uint32_t From, uint8_t* To, uint32_t Distance,
                         uint32_t Count)
{
    if (Distance == 1) {
        std::memset(To, Ring[From], Count);
        return;
    }
    for (uint32_t i = 0; i < Count; ++i) {
        To[i] = Ring[From];
        if (++From == RingSize)
            From = 0;
    }
}

// Copies Count bytes to Position from Distance bytes back in the ring of
// RingSize bytes. The ring holds CopySlack bytes more than any match
// reaches back, and has as many bytes of room behind its end, so copies
// may write whole chunks past Count. Small, to be inlined into the loop.
inline void CopyMatch(uint8_t* Ring, uint32_t RingSize, uint32_t Position, uint32_t Distance, uint32_t Count)
{
    const uint32_t from = RingSource(Position, Distance, RingSize);
    uint8_t* to = Ring + Position;
    // Clear of its own output and not crossing the ring's end, a match
    // copies whole chunks; each is read before it is written, and reads
    // only bytes that are final by then (the source lies at least a chunk
    // behind, or ahead where a wrapped source is).
    if (Distance < CopyChunk || from + Count > RingSize) {
        CopyMatchByteByByte(Ring, RingSize, from, to, Distance, Count);
        return;
    }
    const uint8_t* source = Ring + from;
    for (uint32_t i = 0; i < Count; i += CopyChunk) {
        uint8_t chunk[CopyChunk];
        std::memcpy(chunk, source + i, CopyChunk);
        std::memcpy(to + i, chunk, CopyChunk);
    }
}

} // namespace

bool ParseLzmaProperties(const uint8_t* Bytes, TLzmaProperties& Properties)
{
    uint32_t first = Bytes[0];
    if (first >= 9 * 5 * 5)
        return false;
    Properties.LiteralContextBits = first % 9;
    first /= 9;
    Properties.LiteralPositionBits = first % 5;
    Properties.PositionBits = first / 5;
    Properties.DictionarySize =
        Bytes[1] | uint32_t(Bytes[2]) << 8 | uint32_t(Bytes[3]) << 16 | uint32_t(Bytes[4]) << 24;
    return true;
}

namespace {

// The ring: the history rounded up to a multiple of 16 (so that a ring
// position has the low lp and pb bits of the stream position) and the
// slack that whole-chunk copies need.
uint32_t RingSizeFor(uint32_t History)
{
    return ((History + 15) & ~15u) + CopySlack;
}

size_t LiteralProbabilities(const TLzmaProperties& Properties)
{
    return size_t(LiteralCoderSize) << (Properties.LiteralContextBits + Properties.LiteralPositionBits);
}

} // namespace

uint64_t TLzmaDecoder::MemoryNeeded(const TLzmaProperties& Properties, uint32_t History)
{
    return uint64_t(DictionaryFront) + RingSizeFor(History) + CopySlack + sizeof(TLzmaModel)
        + LiteralProbabilities(Properties) * sizeof(uint16_t);
}

TLzmaDecoder::TLzmaDecoder(const TLzmaProperties& Properties, uint32_t History)
    : FHistory(History),
      FRingSize(RingSizeFor(History)),
      FLiteralContextBits(Properties.LiteralContextBits),
      FLiteralPositionMask((1u << Properties.LiteralPositionBits) - 1),
      FPositionMask((1u << Properties.PositionBits) - 1),
      // The ring is no larger than the entry, so its output fills it: huge
      // pages are all used, and spare the long matches walks through the
      // page tables.
      FDictionaryMemory(size_t(DictionaryFront) + FRingSize + CopySlack, true),
      FDictionary(FDictionaryMemory.Data() + DictionaryFront),
      FModel(std::make_unique_for_overwrite<TLzmaModel>()),
      FLiterals(std::make_unique_for_overwrite<uint16_t[]>(LiteralProbabilities(Properties)))
{
    uint16_t* model = reinterpret_cast<uint16_t*>(FModel.get());
    std::fill(model, model + sizeof(TLzmaModel) / sizeof(uint16_t), ProbabilityHalf);
    std::fill_n(FLiterals.get(), LiteralProbabilities(Properties), ProbabilityHalf);
    // The first literal's context is a zero byte; the slack past the ring
    // is read by chunk copies before it is ever written.
    FDictionary[-1] = 0;
    std::memset(FDictionary + FRingSize, 0, CopySlack);
}

TLzmaDecoder::~TLzmaDecoder() = default;

bool TLzmaDecoder::Start(const uint8_t* In)
{
    FRange = 0xFFFFFFFF;
    FCode = uint32_t(In[1]) << 24 | uint32_t(In[2]) << 16 | uint32_t(In[3]) << 8 | In[4];
    // The encoder's first byte is always 0, and no code reaches the range.
    return In[0] == 0 && FCode != FRange;
}

void TLzmaDecoder::FinishRangeDecoder(const uint8_t*& In)
{
    TRangeDecoder rc{FRange, FCode, In};
    rc.Normalize();
    FRange = rc.Range;
    FCode = rc.Code;
    In = rc.In;
}

void TLzmaDecoder::Wrap()
{
    FDictionary[-1] = FDictionary[FRingSize - 1];
    FPosition = 0;
    FWrapped = true;
}

TLzmaStop TLzmaDecoder::Run(const uint8_t*& In, const uint8_t* InLimit, uint32_t OutLimit)
{
    TRangeDecoder rc{FRange, FCode, In};
    TLzmaModel& model = *FModel;
    uint8_t* const ring = FDictionary;
    const uint32_t ringSize = FRingSize;
    // Before the ring first wraps, a match reaches back at most to its start.
    const uint32_t history = FHistory;
    const bool wrapped = FWrapped;
    // Members in locals: the decoder's byte stores could alias them.
    uint16_t* const literalCoders = FLiterals.get();
    const uint32_t literalContextBits = FLiteralContextBits;
    const uint32_t literalShift = 8 - literalContextBits;
    const uint32_t literalPositionMask = FLiteralPositionMask;
    const uint32_t positionMask = FPositionMask;
    uint32_t position = FPosition;
    uint32_t state = FState;
    uint32_t rep0 = FReps[0], rep1 = FReps[1], rep2 = FReps[2], rep3 = FReps[3];
    TLzmaStop stop = TLzmaStop::Limit;

    if (FPendingLength > 0) {
        const uint32_t count = std::min(FPendingLength, OutLimit - position);
        CopyMatch(ring, ringSize, position, rep0 + 1, count);
        position += count;
        FPendingLength -= count;
    }

    while (position < OutLimit && rc.In < InLimit) {
        const uint32_t positionState = position & positionMask;
        if (rc.Bit(model.IsMatch[state][positionState]) == 0) {
            uint16_t* literals = literalCoders
                + LiteralCoderSize * (((position & literalPositionMask) << literalContextBits)
                                      + ((ring + position)[-1] >> literalShift));
            uint32_t byte;
            if (state < FirstStateAfterMatch) {
                byte = rc.Literal(literals);
            } else {
                byte = rc.MatchedLiteral(literals, ring[RingSource(position, rep0 + 1, ringSize)]);
            }
            ring[position++] = uint8_t(byte);
            state = StateAfterLiteral[state];
            continue;
        }
        uint32_t length;
        if (rc.Bit(model.IsRep[state]) == 0) {
            length = rc.Length(model.MatchLength, positionState);
            const uint32_t distance = rc.Distance(model, length);
            if (distance == EndMarkerDistance) {
                stop = TLzmaStop::EndMarker;
                break;
            }
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = distance;
            state = state < FirstStateAfterMatch ? 7 : 10;
        } else if (rc.Bit(model.IsRepG0[state]) == 0) {
            if (rc.Bit(model.IsRep0Long[state][positionState]) == 0) {
                // A short rep: one byte from the last distance.
                if (rep0 >= (wrapped ? history : position)) {
                    stop = TLzmaStop::DistanceTooFar;
                    break;
                }
                state = state < FirstStateAfterMatch ? 9 : 11;
                ring[position] = ring[RingSource(position, rep0 + 1, ringSize)];
                ++position;
                continue;
            }
            length = rc.Length(model.RepLength, positionState);
            state = state < FirstStateAfterMatch ? 8 : 11;
        } else {
            uint32_t distance;
            if (rc.Bit(model.IsRepG1[state]) == 0) {
                distance = rep1;
            } else {
                if (rc.Bit(model.IsRepG2[state]) == 0) {
                    distance = rep2;
                } else {
                    distance = rep3;
                    rep3 = rep2;
                }
                rep2 = rep1;
            }
            rep1 = rep0;
            rep0 = distance;
            length = rc.Length(model.RepLength, positionState);
            state = state < FirstStateAfterMatch ? 8 : 11;
        }
        if (rep0 >= (wrapped ? history : position)) {
            stop = TLzmaStop::DistanceTooFar;
            break;
        }
        length += MinMatchLength;
        const uint32_t count = std::min(length, OutLimit - position);
        CopyMatch(ring, ringSize, position, rep0 + 1, count);
        position += count;
        FPendingLength = length - count;
    }

    FRange = rc.Range;
    FCode = rc.Code;
    In = rc.In;
    FPosition = position;
    FState = state;
    FReps[0] = rep0;
    FReps[1] = rep1;
    FReps[2] = rep2;
    FReps[3] = rep3;
    return stop;
}

} // namespace tamarack

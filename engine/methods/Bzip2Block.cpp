#include "engine/methods/Bzip2Block.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/methods/Bzip2Bits.h"
#include "engine/methods/Bzip2Unsort.h"

namespace tamarack::bzip2 {

namespace {

constexpr int32_t MaxCodeLength = 20;
constexpr int32_t MaxAlphabet = 258;  // 256 move-to-front positions, two run symbols, the end
constexpr int32_t MinTables = 2;
constexpr int32_t MaxTables = 6;
constexpr int32_t SymbolsPerSelector = 50;
constexpr int32_t RunA = 0;
constexpr int32_t RunB = 1;

// A randomised block has some bytes' lowest bit flipped: the gaps between
// them, in turn, from this table.
constexpr std::array<uint16_t, 512> RandomGaps = {
    619, 720, 127, 481, 931, 816, 813, 233, 566, 247, 985, 724, 205, 454, 863, 491,
    741, 242, 949, 214, 733, 859, 335, 708, 621, 574, 73, 654, 730, 472, 419, 436,
    278, 496, 867, 210, 399, 680, 480, 51, 878, 465, 811, 169, 869, 675, 611, 697,
    867, 561, 862, 687, 507, 283, 482, 129, 807, 591, 733, 623, 150, 238, 59, 379,
    684, 877, 625, 169, 643, 105, 170, 607, 520, 932, 727, 476, 693, 425, 174, 647,
    73, 122, 335, 530, 442, 853, 695, 249, 445, 515, 909, 545, 703, 919, 874, 474,
    882, 500, 594, 612, 641, 801, 220, 162, 819, 984, 589, 513, 495, 799, 161, 604,
    958, 533, 221, 400, 386, 867, 600, 782, 382, 596, 414, 171, 516, 375, 682, 485,
    911, 276, 98, 553, 163, 354, 666, 933, 424, 341, 533, 870, 227, 730, 475, 186,
    263, 647, 537, 686, 600, 224, 469, 68, 770, 919, 190, 373, 294, 822, 808, 206,
    184, 943, 795, 384, 383, 461, 404, 758, 839, 887, 715, 67, 618, 276, 204, 918,
    873, 777, 604, 560, 951, 160, 578, 722, 79, 804, 96, 409, 713, 940, 652, 934,
    970, 447, 318, 353, 859, 672, 112, 785, 645, 863, 803, 350, 139, 93, 354, 99,
    820, 908, 609, 772, 154, 274, 580, 184, 79, 626, 630, 742, 653, 282, 762, 623,
    680, 81, 927, 626, 789, 125, 411, 521, 938, 300, 821, 78, 343, 175, 128, 250,
    170, 774, 972, 275, 999, 639, 495, 78, 352, 126, 857, 956, 358, 619, 580, 124,
    737, 594, 701, 612, 669, 112, 134, 694, 363, 992, 809, 743, 168, 974, 944, 375,
    748, 52, 600, 747, 642, 182, 862, 81, 344, 805, 988, 739, 511, 655, 814, 334,
    249, 515, 897, 955, 664, 981, 649, 113, 974, 459, 893, 228, 433, 837, 553, 268,
    926, 240, 102, 654, 459, 51, 686, 754, 806, 760, 493, 403, 415, 394, 687, 700,
    946, 670, 656, 610, 738, 392, 760, 799, 887, 653, 978, 321, 576, 617, 626, 502,
    894, 679, 243, 440, 680, 879, 194, 572, 640, 724, 926, 56, 204, 700, 707, 151,
    457, 449, 797, 195, 791, 558, 945, 679, 297, 59, 87, 824, 713, 663, 412, 693,
    342, 606, 134, 108, 571, 364, 631, 212, 174, 643, 304, 329, 343, 97, 430, 751,
    497, 314, 983, 374, 822, 928, 140, 206, 73, 263, 980, 736, 876, 478, 430, 305,
    170, 514, 364, 692, 829, 82, 855, 953, 676, 246, 369, 970, 294, 750, 807, 827,
    150, 790, 288, 923, 804, 378, 215, 828, 592, 281, 565, 555, 710, 82, 896, 831,
    547, 261, 524, 462, 293, 465, 502, 56, 661, 821, 976, 991, 658, 869, 905, 758,
    745, 193, 768, 550, 608, 933, 378, 286, 215, 979, 792, 961, 61, 688, 793, 644,
    986, 403, 106, 366, 905, 644, 372, 567, 466, 434, 645, 210, 389, 550, 919, 135,
    780, 773, 635, 389, 707, 100, 626, 958, 165, 504, 920, 176, 193, 713, 857, 265,
    203, 50, 668, 108, 645, 990, 626, 197, 510, 357, 358, 850, 858, 364, 936, 638
};

// The CRC of a block: polynomial 0x04C11DB7, most significant bit first.
// Eight tables let it take eight bytes a step.
using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr TCrcTables MakeCrcTables()
{
    TCrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        tables[0][n] = c;
    }
    for (size_t t = 1; t < tables.size(); ++t)
        for (uint32_t n = 0; n < 256; ++n)
            tables[t][n] = (tables[t - 1][n] << 8) ^ tables[0][tables[t - 1][n] >> 24];
    return tables;
}
constexpr TCrcTables CrcTables = MakeCrcTables();

uint32_t UpdateBlockCrc(uint32_t crc, const uint8_t* Data, size_t Size)
{
    const auto& t = CrcTables;
    for (; Size >= 8; Data += 8, Size -= 8) {
        uint32_t high;
        std::memcpy(&high, Data, 4);
        crc ^= __builtin_bswap32(high);
        crc = t[7][crc >> 24] ^ t[6][(crc >> 16) & 0xFF] ^ t[5][(crc >> 8) & 0xFF] ^ t[4][crc & 0xFF]
            ^ t[3][Data[4]] ^ t[2][Data[5]] ^ t[1][Data[6]] ^ t[0][Data[7]];
    }
    for (; Size > 0; ++Data, --Size)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *Data];
    return crc;
}

uint32_t BlockCrc(const std::vector<uint8_t>& Output, const TStopCheck& StopCheck)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t done = 0; done < Output.size(); done += OutputBetweenStopChecks) {
        StopCheck();
        crc = UpdateBlockCrc(crc, Output.data() + done, std::min(OutputBetweenStopChecks, Output.size() - done));
    }
    return ~crc;
}

struct EDamaged {
    const char* Cause;
};

// A canonical prefix code: shorter codes first, and within one length the
// symbols in order. Codes of up to FastBits bits are answered by one look;
// longer ones by comparing the next MaxCodeLength bits with each length's
// limit.
class TPrefixCode {
public:
    static constexpr int32_t FastBits = 10;

    void Build(const uint8_t* Lengths, int32_t Count)
    {
        int32_t lengthCount[MaxCodeLength + 1] = {};
        for (int32_t s = 0; s < Count; ++s)
            ++lengthCount[Lengths[s]];
        uint32_t code = 0;
        int32_t index = 0;
        for (int32_t length = 1; length <= MaxCodeLength; ++length) {
            FirstCode[length] = code;
            FirstIndex[length] = index;
            code += uint32_t(lengthCount[length]);
            index += lengthCount[length];
            if (code > (1u << length))
                throw EDamaged{"over-subscribed code lengths"};
            Limit[length] = code << (MaxCodeLength - length);
            code <<= 1;
        }
        int32_t next[MaxCodeLength + 1];
        std::copy(std::begin(FirstIndex), std::end(FirstIndex), next);
        for (int32_t s = 0; s < Count; ++s)
            Symbols[next[Lengths[s]]++] = uint16_t(s);

        std::fill(std::begin(Fast), std::end(Fast), uint16_t(0));
        for (int32_t length = 1; length <= FastBits; ++length)
            for (int32_t i = 0; i < lengthCount[length]; ++i) {
                const uint32_t first = (FirstCode[length] + uint32_t(i)) << (FastBits - length);
                const uint16_t entry = uint16_t(Symbols[FirstIndex[length] + i] << 5 | length);
                std::fill_n(Fast + first, 1u << (FastBits - length), entry);
            }
    }

    int32_t Decode(TBitReader& Bits) const
    {
        Bits.Need(MaxCodeLength);
        const uint32_t next = Bits.Peek32();
        const uint16_t entry = Fast[next >> (32 - FastBits)];
        if (entry != 0) {
            Bits.Skip(entry & 31);
            return entry >> 5;
        }
        const uint32_t value = next >> (32 - MaxCodeLength);
        for (int32_t length = FastBits + 1; length <= MaxCodeLength; ++length)
            if (value < Limit[length]) {
                Bits.Skip(length);
                return Symbols[FirstIndex[length] + int32_t((value >> (MaxCodeLength - length)) - FirstCode[length])];
            }
        throw EDamaged{"invalid prefix code"};
    }

private:
    uint16_t Fast[1 << FastBits];  // symbol << 5 | length; 0 for longer codes
    uint32_t FirstCode[MaxCodeLength + 1];
    int32_t FirstIndex[MaxCodeLength + 1];
    uint32_t Limit[MaxCodeLength + 1];  // past the last code of each length, left-aligned
    uint16_t Symbols[MaxAlphabet];
};

// The tables, the selectors and the byte values in use, as the block's
// header gives them.
struct TBlockTables {
    int32_t TableCount = 0;
    int32_t AlphabetSize = 0;
    uint8_t ByteOfPosition[256];  // the move-to-front list at the start
    std::vector<uint8_t> Selectors;
    TPrefixCode Codes[MaxTables];
};

void ReadTables(TBitReader& Bits, TBlockTables& Tables)
{
    int32_t inUse = 0;
    const uint32_t groups = Bits.Get(16);
    for (int32_t g = 0; g < 16; ++g) {
        if (!(groups & (0x8000u >> g)))
            continue;
        const uint32_t bytes = Bits.Get(16);
        for (int32_t b = 0; b < 16; ++b)
            if (bytes & (0x8000u >> b))
                Tables.ByteOfPosition[inUse++] = uint8_t(g * 16 + b);
    }
    if (inUse == 0)
        throw EDamaged{"no byte values in use"};
    Tables.AlphabetSize = inUse + 2;

    Tables.TableCount = int32_t(Bits.Get(3));
    if (Tables.TableCount < MinTables || Tables.TableCount > MaxTables)
        throw EDamaged{"table count out of range"};
    const int32_t selectorCount = int32_t(Bits.Get(15));
    if (selectorCount == 0)
        throw EDamaged{"no selectors"};
    // Each selector is a move-to-front position, in unary.
    uint8_t order[MaxTables] = {0, 1, 2, 3, 4, 5};
    Tables.Selectors.resize(size_t(selectorCount));
    for (uint8_t& selector : Tables.Selectors) {
        int32_t position = 0;
        while (Bits.GetBit())
            if (++position >= Tables.TableCount)
                throw EDamaged{"selector out of range"};
        const uint8_t table = order[position];
        std::memmove(order + 1, order, size_t(position));
        order[0] = table;
        selector = table;
    }

    // Each length is the one before it plus or minus one per step.
    uint8_t lengths[MaxAlphabet];
    for (int32_t t = 0; t < Tables.TableCount; ++t) {
        int32_t length = int32_t(Bits.Get(5));
        for (int32_t s = 0; s < Tables.AlphabetSize; ++s) {
            for (;;) {
                if (length < 1 || length > MaxCodeLength)
                    throw EDamaged{"code length out of range"};
                if (!Bits.GetBit())
                    break;
                length += Bits.GetBit() ? -1 : 1;
            }
            lengths[s] = uint8_t(length);
        }
        Tables.Codes[t].Build(lengths, Tables.AlphabetSize);
    }
}

// Takes the byte at Position out of List and puts it in front, the bytes
// before it moving one place on. Text mostly finds its bytes among the
// first eight: those move inside one word, without a call.
uint8_t MoveToFront(uint8_t* List, int32_t Position)
{
    const uint8_t byte = List[Position];
    if constexpr (std::endian::native == std::endian::little) {
        if (Position < 8) {
            uint64_t word;
            std::memcpy(&word, List, 8);
            const uint64_t moved = ~uint64_t(0) >> (56 - 8 * Position);  // bytes 0 to Position
            word = (word & ~moved) | ((word << 8) & moved) | byte;
            std::memcpy(List, &word, 8);
            return byte;
        }
    }
    std::memmove(List + 1, List, size_t(Position));
    List[0] = byte;
    return byte;
}

// Decodes the symbols into the sorted bytes (low byte of each entry of
// Sorted, which grows as needed) and counts each byte value; answers how
// many there are.
int32_t ReadSortedBytes(TBitReader& Bits, const TBlockTables& Tables, std::vector<uint32_t>& Sorted, int32_t* ByteCount)
{
    const auto makeRoom = [&](int32_t Size) {
        if (size_t(Size) > Sorted.size())
            Sorted.resize(std::max<size_t>(size_t(Size), std::min<size_t>(Sorted.size() * 2, MaxBlockSize)));
    };
    const int32_t endOfBlock = Tables.AlphabetSize - 1;
    uint8_t moveToFront[256];
    std::memcpy(moveToFront, Tables.ByteOfPosition, 256);
    int32_t size = 0;
    int32_t run = 0;
    int32_t runBit = 1;
    size_t selector = 0;
    int32_t groupLeft = 0;
    const TPrefixCode* code = nullptr;
    for (;;) {
        if (groupLeft == 0) {
            // Bits past the end read as zeros, which can decode for long:
            // stop once they are reached.
            if (Bits.PastEnd())
                throw EDamaged{"data ends early"};
            if (selector == Tables.Selectors.size())
                throw EDamaged{"more symbols than selectors"};
            code = &Tables.Codes[Tables.Selectors[selector++]];
            groupLeft = SymbolsPerSelector;
        }
        --groupLeft;
        const int32_t symbol = code->Decode(Bits);
        if (symbol <= RunB) {
            // Runs of the front byte: digits 1 and 2 of a base-2 number,
            // lowest first.
            if (runBit > MaxBlockSize)
                throw EDamaged{"zero run too long"};
            run += runBit << symbol;
            runBit <<= 1;
            continue;
        }
        if (run > 0) {
            if (run > MaxBlockSize - size)
                throw EDamaged{"block larger than the largest block size"};
            const uint8_t byte = moveToFront[0];
            ByteCount[byte] += run;
            makeRoom(size + run);
            std::fill_n(Sorted.begin() + size, run, uint32_t(byte));
            size += run;
            run = 0;
            runBit = 1;
        }
        if (symbol == endOfBlock)
            return size;
        if (size == MaxBlockSize)
            throw EDamaged{"block larger than the largest block size"};
        const int32_t position = symbol - 1;
        const uint8_t byte = MoveToFront(moveToFront, position);
        ++ByteCount[byte];
        makeRoom(size + 1);
        Sorted[size_t(size++)] = byte;
    }
}

// Undoes the randomisation of a randomised block: the byte before the end
// of each gap in turn has its lowest bit flipped.
void Unrandomise(uint8_t* Bytes, int32_t Size)
{
    int64_t at = -2;
    for (size_t gap = 0;; gap = (gap + 1) % RandomGaps.size()) {
        at += RandomGaps[gap];
        if (at >= Size)
            return;
        Bytes[at] ^= 1;
    }
}

// The first place from From on where four equal bytes begin, or Size when
// there is none.
int32_t FindFourEqual(const uint8_t* Bytes, int32_t From, int32_t Size)
{
    int32_t i = From;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight places a step: byte k of differs is zero where the three
        // bytes after place k equal it, and the lowest flag of zeros is
        // exactly the first such byte.
        constexpr uint64_t Ones = 0x0101010101010101u;
        constexpr uint64_t Tops = 0x8080808080808080u;
        for (; i + 11 <= Size; i += 8) {
            uint64_t at0, at1, at2, at3;
            std::memcpy(&at0, Bytes + i, 8);
            std::memcpy(&at1, Bytes + i + 1, 8);
            std::memcpy(&at2, Bytes + i + 2, 8);
            std::memcpy(&at3, Bytes + i + 3, 8);
            const uint64_t differs = (at0 ^ at1) | (at0 ^ at2) | (at0 ^ at3);
            const uint64_t zeros = (differs - Ones) & ~differs & Tops;
            if (zeros != 0)
                return i + std::countr_zero(zeros) / 8;
        }
    }
    for (; i + 4 <= Size; ++i)
        if (Bytes[i] == Bytes[i + 1] && Bytes[i] == Bytes[i + 2] && Bytes[i] == Bytes[i + 3])
            return i;
    return Size;
}

// Undoes the runs of four: four equal bytes are followed by a count of
// further copies. Copy(Data, Count) takes bytes as they stand and
// Repeat(Byte, Count) the further copies of a run, in order.
template <typename TCopy, typename TRepeat>
void WalkRuns(const uint8_t* Bytes, int32_t Size, TCopy&& Copy, TRepeat&& Repeat)
{
    for (int32_t i = 0; i < Size;) {
        const int32_t run = FindFourEqual(Bytes, i, Size);
        // A run of four that ends the block has no count.
        if (run + 4 >= Size) {
            Copy(Bytes + i, size_t(Size - i));
            return;
        }
        Copy(Bytes + i, size_t(run + 4 - i));
        Repeat(Bytes[run], size_t(Bytes[run + 4]));
        i = run + 5;
    }
}

// The block's bytes with the runs undone into Output, sized once: growing
// it step by step would copy tens of megabytes at a time without a stop
// check.
void UndoRuns(const uint8_t* Bytes, int32_t Size, std::vector<uint8_t>& Output, const TStopCheck& StopCheck)
{
    size_t length = 0;
    WalkRuns(
        Bytes, Size, [&](const uint8_t*, size_t Count) { length += Count; },
        [&](uint8_t, size_t Count) { length += Count; });
    Output.resize(length);
    uint8_t* const out = Output.data();
    size_t at = 0;
    size_t nextStopCheck = OutputBetweenStopChecks;
    const auto wrote = [&](size_t Count) {
        at += Count;
        if (at >= nextStopCheck) {
            StopCheck();
            nextStopCheck = at + OutputBetweenStopChecks;
        }
    };
    WalkRuns(
        Bytes, Size,
        [&](const uint8_t* Data, size_t Count) {
            std::memcpy(out + at, Data, Count);
            wrote(Count);
        },
        [&](uint8_t Byte, size_t Count) {
            std::memset(out + at, Byte, Count);
            wrote(Count);
        });
}

} // namespace

TBlockResult DecodeBlock(const uint8_t* Data, size_t Size, uint64_t StartBit, TBlockWork& Work,
                         const TStopCheck& StopCheck)
{
    TBlockResult result;
    TBitReader bits(Data, Size, StartBit);
    try {
        const uint64_t magic = uint64_t(bits.Get(24)) << 24 | bits.Get(24);
        if (magic != BlockMagic)
            throw EDamaged{"block header damaged"};
        result.Crc = bits.Get(32);
        const bool randomised = bits.GetBit();
        const uint32_t start = bits.Get(24);

        TBlockTables tables;
        ReadTables(bits, tables);
        int32_t byteCount[256] = {};
        const int32_t size = ReadSortedBytes(bits, tables, Work.Links, byteCount);
        if (bits.PastEnd())
            throw EDamaged{"data ends early"};
        if (start >= uint32_t(size))
            throw EDamaged{"start pointer out of range"};
        if (Work.Bytes.size() < size_t(size))
            Work.Bytes.resize(size_t(size));
        UnsortBytes(Work.Links.data(), size, byteCount, start, Work.Unsort, Work.Bytes.data());
        if (randomised)
            Unrandomise(Work.Bytes.data(), size);
        UndoRuns(Work.Bytes.data(), size, result.Output, StopCheck);
        if (BlockCrc(result.Output, StopCheck) != result.Crc)
            throw EDamaged{"block CRC mismatch"};
        result.Status = TBlockStatus::Decoded;
        result.EndBit = bits.Position();
        result.SortedSize = size;
    } catch (const EDamaged& damage) {
        result.Output = {};
        if (bits.PastEnd()) {
            result.Status = TBlockStatus::InputEnded;
        } else {
            result.Status = TBlockStatus::Damaged;
            result.Damage = damage.Cause;
        }
    }
    return result;
}

} // namespace tamarack::bzip2

#include "engine/run/MadeFolders.h"

#include <algorithm>
#include <functional>

namespace tamarack {

namespace {

constexpr size_t WordsPerBlock = 8;
constexpr size_t BitsPerName = 10;
constexpr int BitsSetPerName = 5;
// Small extractions get this many blocks (8 KiB) whatever they expect.
constexpr size_t LeastBlocks = 128;
// A block is picked by 32 bits of the hash.
constexpr size_t MostBlocks = size_t(1) << 32;

uint64_t HashOf(const String& Path) { return uint64_t(std::hash<String>{}(Path)); }

// Spreads the hash's bits, so that the block and the bits in it do not
// depend on the same ones.
uint64_t Mix(uint64_t Hash)
{
    Hash ^= Hash >> 33;
    Hash *= 0xFF51AFD7ED558CCD;
    Hash ^= Hash >> 33;
    Hash *= 0xC4CEB9FE1A85EC53;
    return Hash ^ (Hash >> 33);
}

// Calls Bit(Word, Mask) for each of the hash's bits in a filter of Blocks blocks.
template <typename TBit>
void ForEachBit(uint64_t Hash, size_t Blocks, TBit&& Bit)
{
    const uint64_t mixed = Mix(Hash);
    const size_t block = size_t(((mixed >> 32) * Blocks) >> 32);
    uint64_t positions = Mix(mixed);
    for (int i = 0; i < BitsSetPerName; ++i, positions >>= 9) {
        const size_t bit = positions & 511;
        Bit(block * WordsPerBlock + bit / 64, uint64_t(1) << (bit % 64));
    }
}

} // namespace

TMadeFolders::TMadeFolders(size_t ExpectedNames)
    : FBlocks(std::clamp(ExpectedNames * BitsPerName / (WordsPerBlock * 64) + 1, LeastBlocks, MostBlocks))
{
    FBits.assign(FBlocks * WordsPerBlock, 0);
}

void TMadeFolders::Made(const String& Folder)
{
    // Its path ends in '/', a file's never does.
    const uint64_t asFolder = HashOf(Folder);
    // A file of the folder's name in its parent would clash with it.
    const uint64_t asName = HashOf(Folder.substr(0, Folder.size() - 1));
    std::lock_guard lock(FLock);
    Add(asFolder);
    Add(asName);
}

bool TMadeFolders::WasMade(const String& Folder) const
{
    const uint64_t hash = HashOf(Folder);
    std::lock_guard lock(FLock);
    return Holds(hash);
}

bool TMadeFolders::Claim(const String& Path)
{
    const uint64_t hash = HashOf(Path);
    std::lock_guard lock(FLock);
    return Add(hash);
}

bool TMadeFolders::Add(uint64_t Hash)
{
    bool added = false;
    ForEachBit(Hash, FBlocks, [&](size_t Word, uint64_t Mask) {
        added |= (FBits[Word] & Mask) == 0;
        FBits[Word] |= Mask;
    });
    return added;
}

bool TMadeFolders::Holds(uint64_t Hash) const
{
    bool all = true;
    ForEachBit(Hash, FBlocks, [&](size_t Word, uint64_t Mask) { all &= (FBits[Word] & Mask) != 0; });
    return all;
}

} // namespace tamarack

#include "engine/run/MadeFolders.h"

#include <algorithm>
#include <functional>

namespace tamarack {

namespace {

// Never 0, the mark of a free slot.
uint64_t HashOf(const String& Path)
{
    return uint64_t(std::hash<String>{}(Path)) | 1;
}

// Puts Hash into Table (a power of two long, with a free slot) unless it is
// there; true when it was not.
bool Insert(std::vector<uint64_t>& Table, uint64_t Hash)
{
    const size_t mask = Table.size() - 1;
    for (size_t slot = Hash & mask;; slot = (slot + 1) & mask) {
        if (Table[slot] == Hash)
            return false;
        if (Table[slot] == 0) {
            Table[slot] = Hash;
            return true;
        }
    }
}

} // namespace

void TMadeFolders::Made(const String& Folder)
{
    const uint64_t asName = HashOf(Folder.substr(0, Folder.size() - 1));
    std::lock_guard lock(FLock);
    FFolders.insert(Folder);
    // A file of the folder's name in its parent would clash with it.
    ClaimHash(asName);
}

bool TMadeFolders::WasMade(const String& Folder) const
{
    std::lock_guard lock(FLock);
    return FFolders.contains(Folder);
}

bool TMadeFolders::Claim(const String& Path)
{
    const uint64_t hash = HashOf(Path);
    std::lock_guard lock(FLock);
    return ClaimHash(hash);
}

bool TMadeFolders::ClaimHash(uint64_t Hash)
{
    // At most half full, so that a look finds a free slot soon.
    if (2 * (FClaimedCount + 1) > FClaimed.size()) {
        std::vector<uint64_t> larger(std::max<size_t>(1024, 2 * FClaimed.size()));
        for (uint64_t claimed : FClaimed)
            if (claimed != 0)
                Insert(larger, claimed);
        FClaimed.swap(larger);
    }
    if (!Insert(FClaimed, Hash))
        return false;
    ++FClaimedCount;
    return true;
}

} // namespace tamarack

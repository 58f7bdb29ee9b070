#pragma once
// Engine-internal: the folders one extraction made and the names it has
// used in them. Nothing else stands in such a folder unless someone else
// put it there meanwhile, so a new file there needs no look at its name
// before it is written: whatever took the name shows when the file is
// named, and the overwrite rule decides then.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/Types.h"

namespace tamarack {

// Shared by the runs of one extraction (the console program's workers), so
// safe to use from several threads.
class TMadeFolders {
public:
    // Folder (a path ending in '/') was made by this extraction.
    void Made(const String& Folder);
    bool WasMade(const String& Folder) const;
    // Claims Path in a folder this extraction made; false when it was
    // claimed before (something of the extraction may stand there).
    bool Claim(const String& Path);

private:
    // Adds the hash of a path to the claimed ones; false when it was there.
    bool ClaimHash(uint64_t Hash);

    mutable std::mutex FLock;
    std::unordered_set<String> FFolders;
    // Hashes of the claimed paths, not the paths: two paths of one hash
    // cost no more than a look at the second one's name. Kept in one table
    // (open addressing, 0 marks a free slot), so that a claim allocates
    // nothing: there is one for every file.
    std::vector<uint64_t> FClaimed;
    size_t FClaimedCount = 0;
};

} // namespace tamarack

#pragma once
// Engine-internal: the folders one extraction made and the names it has
// used in them. Nothing else stands in such a folder unless someone else
// put it there meanwhile, so a new file there needs no look at its name
// before it is written: whatever took the name shows when the file is
// named, and the overwrite rule decides then.

#include <cstddef>
#include <mutex>
#include <unordered_set>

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
    mutable std::mutex FLock;
    std::unordered_set<String> FFolders;
    // Hashes, not paths: many files cost little memory, and two paths of
    // one hash cost no more than a look at the second one's name.
    std::unordered_set<size_t> FClaimed;
};

} // namespace tamarack

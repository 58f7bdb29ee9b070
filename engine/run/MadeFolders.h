#pragma once
// Engine-internal: the folders one extraction made and the names it has
// used in them. Nothing else stands in such a folder unless someone else
// put it there meanwhile, so a new file there needs no look at its name
// before it is written: whatever took the name shows when the file is
// named, and the overwrite rule decides then.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Types.h"

namespace tamarack {

// Shared by the runs of one extraction (the console program's workers), so
// safe to use from several threads. Paths are kept as bits of a filter, not
// as paths: a million names take a little over a megabyte. The filter never
// forgets a path, but rarely (about one in a hundred while no more than the
// expected names come) it answers for one it was never told; such an answer
// costs a look at a name, never a wrong write.
class TMadeFolders {
public:
    // ExpectedNames: about how many folders and files the extraction may
    // make; more only make the rare wrong answers less rare.
    explicit TMadeFolders(size_t ExpectedNames);

    // Folder (a path ending in '/') was made by this extraction.
    void Made(const String& Folder);
    // True for every folder Made was told of, rarely for another.
    bool WasMade(const String& Folder) const;
    // Claims Path in a folder this extraction made; false when it was
    // claimed before (something of the extraction may stand there), and
    // rarely for a path claimed for the first time.
    bool Claim(const String& Path);

private:
    // Sets the hash's bits; false when all of them were set already.
    bool Add(uint64_t Hash);
    bool Holds(uint64_t Hash) const;

    mutable std::mutex FLock;
    // Blocks of 512 bits, one cache line each: all bits of a path are in
    // one block, so a look waits on memory once.
    std::vector<uint64_t> FBits;
    size_t FBlocks = 0;
};

} // namespace tamarack

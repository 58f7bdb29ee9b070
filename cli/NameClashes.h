#pragma once
// Entries whose output names meet must be written in directory order, as a
// serial run writes them: two entries of one name (the later one is kept
// or replaces the first by the overwrite rule), or a file where a later or
// earlier entry needs a folder (whichever comes first decides which one
// fails). Workers keep that order by starting a batch only once the
// batches it clashes with are done.

#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tamarack {

// Names are told apart by a 64-bit hash, so that a million entries cost
// 16 bytes each while planned: two names that differ and share a hash only
// make a batch wait for one it need not wait for.
class TNameClashes {
public:
    // Notes the output path of an entry of Batch (below the destination,
    // '/'-separated, ending in '/' for a folder; batches noted in order).
    void Add(int Batch, std::string_view Path);
    // For each of the Batches batches, the latest earlier batch that used
    // one of its names in a clashing way, or -1.
    std::vector<int> LatestClashes(int Batches);

private:
    struct TUse {
        uint64_t Name;
        int32_t Batch;
        bool Folder;  // else a file
    };
    // Grown block by block: a vector's doubling would leave its old
    // buffers behind as holes in the heap.
    std::deque<TUse> FUses;
    // The folders noted for the batch noted last.
    std::unordered_set<uint64_t> FFoldersOfBatch;
    int FFoldersBatch = -1;
};

} // namespace tamarack

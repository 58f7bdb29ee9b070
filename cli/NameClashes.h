#pragma once
// Entries whose output names meet must be written in directory order, as a
// serial run writes them: two entries of one name (the later one is kept
// or replaces the first by the overwrite rule), or a file where a later or
// earlier entry needs a folder (whichever comes first decides which one
// fails). Workers keep that order by starting a batch only once the
// batches still running that it clashes with are done; a batch already
// done needs no waiting for, so only the running batches' names are kept.

#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace tamarack {

// The output names of one batch: the files it writes and the folders it
// needs. Names are told apart by a 64-bit hash: two names that differ and
// share a hash only make a batch wait for one it need not wait for.
class TBatchNames {
public:
    // Notes an output path below the destination, '/'-separated, ending in
    // '/' for a folder.
    void Add(std::string_view Path);
    // Whether these names clash with those of an earlier batch.
    bool ClashWith(const TBatchNames& Earlier) const;

private:
    std::unordered_set<uint64_t> FFiles;
    std::unordered_set<uint64_t> FFolders;
};

} // namespace tamarack

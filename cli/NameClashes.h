#pragma once
// Entries whose output names meet must be written in directory order, as a
// serial run writes them: two entries of one name (the later one is kept
// or replaces the first by the overwrite rule), or a file where a later or
// earlier entry needs a folder (whichever comes first decides which one
// fails). Workers keep that order by starting a batch only once the
// batches it clashes with are done.

#include <string>
#include <string_view>
#include <unordered_map>

namespace tamarack {

class TNameClashes {
public:
    // Notes the output path of an entry of Batch (below the destination,
    // '/'-separated, ending in '/' for a folder; batches noted in their
    // order) and answers the latest earlier batch that used one of its
    // names in a clashing way, or -1.
    int Add(int Batch, std::string_view Path);

private:
    // The latest batch that wrote a file of that name, or needed a folder
    // of that name.
    std::unordered_map<std::string, int> FLastFile;
    std::unordered_map<std::string, int> FLastFolder;
};

} // namespace tamarack

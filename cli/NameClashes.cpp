#include "cli/NameClashes.h"

#include <algorithm>

namespace tamarack {

namespace {

// The batch Last holds for Name when it came before Batch; within a batch
// the entries run in directory order anyway.
int EarlierBatch(const std::unordered_map<std::string, int>& Last, const std::string& Name, int Batch)
{
    const auto found = Last.find(Name);
    return found != Last.end() && found->second < Batch ? found->second : -1;
}

} // namespace

int TNameClashes::Add(int Batch, std::string_view Path)
{
    int clash = -1;
    // Every folder on the way clashes with a file of its name. From the
    // deepest up: a folder this batch needed before was looked at then,
    // with every folder above it, and earlier batches add no files now.
    for (size_t slash = Path.rfind('/'); slash != std::string_view::npos;
         slash = slash > 0 ? Path.rfind('/', slash - 1) : std::string_view::npos) {
        const auto [last, added] = FLastFolder.try_emplace(std::string(Path.substr(0, slash)), Batch);
        if (!added && last->second == Batch)
            break;
        last->second = Batch;
        clash = std::max(clash, EarlierBatch(FLastFile, last->first, Batch));
    }
    if (!Path.empty() && Path.back() != '/') {
        std::string file(Path);
        clash = std::max({clash, EarlierBatch(FLastFile, file, Batch), EarlierBatch(FLastFolder, file, Batch)});
        FLastFile[std::move(file)] = Batch;
    }
    return clash;
}

} // namespace tamarack

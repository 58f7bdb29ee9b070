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
    // Every folder on the way clashes with a file of its name.
    for (size_t slash = Path.find('/'); slash != std::string_view::npos; slash = Path.find('/', slash + 1)) {
        std::string folder(Path.substr(0, slash));
        clash = std::max(clash, EarlierBatch(FLastFile, folder, Batch));
        FLastFolder[std::move(folder)] = Batch;
    }
    if (!Path.empty() && Path.back() != '/') {
        std::string file(Path);
        clash = std::max({clash, EarlierBatch(FLastFile, file, Batch), EarlierBatch(FLastFolder, file, Batch)});
        FLastFile[std::move(file)] = Batch;
    }
    return clash;
}

} // namespace tamarack

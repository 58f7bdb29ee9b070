#include "cli/NameClashes.h"

#include <algorithm>
#include <functional>

namespace tamarack {

void TNameClashes::Add(int Batch, std::string_view Path)
{
    const auto hashOf = [](std::string_view Name) { return uint64_t(std::hash<std::string_view>()(Name)); };
    if (Batch != FFoldersBatch) {
        FFoldersOfBatch.clear();
        FFoldersBatch = Batch;
    }
    // Every folder on the way clashes with a file of its name; a batch
    // needs each folder noted once.
    for (size_t slash = Path.find('/'); slash != std::string_view::npos; slash = Path.find('/', slash + 1)) {
        const uint64_t folder = hashOf(Path.substr(0, slash));
        if (FFoldersOfBatch.insert(folder).second)
            FUses.push_back({folder, Batch, true});
    }
    if (!Path.empty() && Path.back() != '/')
        FUses.push_back({hashOf(Path), Batch, false});
}

std::vector<int> TNameClashes::LatestClashes(int Batches)
{
    std::vector<int> latest(size_t(std::max(Batches, 0)), -1);
    std::sort(FUses.begin(), FUses.end(), [](const TUse& A, const TUse& B) {
        return A.Name != B.Name ? A.Name < B.Name : A.Batch < B.Batch;
    });
    for (size_t first = 0; first < FUses.size();) {
        // The uses of one name, batch by batch; within a batch the entries
        // run in directory order anyway.
        int fileBefore = -1;
        int folderBefore = -1;
        size_t at = first;
        while (at < FUses.size() && FUses[at].Name == FUses[first].Name) {
            const int batch = FUses[at].Batch;
            bool file = false;
            bool folder = false;
            for (; at < FUses.size() && FUses[at].Name == FUses[first].Name && FUses[at].Batch == batch; ++at)
                (FUses[at].Folder ? folder : file) = true;
            int clash = folder ? fileBefore : -1;
            if (file)
                clash = std::max({clash, fileBefore, folderBefore});
            latest[size_t(batch)] = std::max(latest[size_t(batch)], clash);
            if (file)
                fileBefore = batch;
            if (folder)
                folderBefore = batch;
        }
        first = at;
    }
    std::deque<TUse>().swap(FUses);
    return latest;
}

} // namespace tamarack

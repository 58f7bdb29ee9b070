#include "cli/NameClashes.h"

#include <algorithm>
#include <functional>

namespace tamarack {

namespace {

uint64_t HashOf(std::string_view Name)
{
    return uint64_t(std::hash<std::string_view>()(Name));
}

bool AnyIn(const std::unordered_set<uint64_t>& Names, const std::unordered_set<uint64_t>& Others)
{
    return std::any_of(Names.begin(), Names.end(), [&](uint64_t Name) { return Others.contains(Name); });
}

} // namespace

void TBatchNames::Add(std::string_view Path)
{
    for (size_t slash = Path.find('/'); slash != std::string_view::npos; slash = Path.find('/', slash + 1))
        FFolders.insert(HashOf(Path.substr(0, slash)));
    if (!Path.empty() && Path.back() != '/')
        FFiles.insert(HashOf(Path));
}

// Every folder on the way clashes with a file of its name.
bool TBatchNames::ClashWith(const TBatchNames& Earlier) const
{
    return AnyIn(FFiles, Earlier.FFiles) || AnyIn(FFiles, Earlier.FFolders) || AnyIn(FFolders, Earlier.FFiles);
}

} // namespace tamarack

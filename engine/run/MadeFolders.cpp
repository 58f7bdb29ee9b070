#include "engine/run/MadeFolders.h"

#include <functional>


namespace tamarack {

void TMadeFolders::Made(const String& Folder)
{
    std::lock_guard lock(FLock);
    FFolders.insert(Folder);
    // A file of the folder's name in its parent would clash with it.
    FClaimed.insert(std::hash<String>{}(Folder.substr(0, Folder.size() - 1)));
}

bool TMadeFolders::WasMade(const String& Folder) const
{
    std::lock_guard lock(FLock);
    return FFolders.contains(Folder);
}

bool TMadeFolders::Claim(const String& Path)
{
    const size_t hash = std::hash<String>{}(Path);
    std::lock_guard lock(FLock);
    return FClaimed.insert(hash).second;
}

} // namespace tamarack

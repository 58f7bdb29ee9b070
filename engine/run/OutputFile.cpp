/*
 * Opens the folders that entry output files go into, and creates those files.
 * TOutputFolderCache::Open walks a path down from the destination and reuses the deepest folder
 * still held in a least-recently-used list, FRecent, which FByPath indexes by the part below the
 * destination. It records the folders it creates in the shared TMadeFolders. Paths outside the
 * destination go uncached through OpenFolderOf. TEntryOutputFile chains a pending unnamed file, a
 * handle stream over it and a buffer.
 */
#include "engine/run/OutputFile.h"

#include <cerrno>
#include <climits>

#include "archive/Helpers.h"
#include "engine/Exceptions.h"

namespace tamarack {

namespace {

// Walking by handle could go deeper, but no other program could then name
// what was written.
void RefuseOverlongPath(const String& Path)
{
    // No UTF-16 unit takes more than three bytes in UTF-8.
    if (Path.size() * 3 < PATH_MAX)
        return;
    // Only a path whose worst case could reach the limit pays for the conversion to count its real
    // bytes.
    if (ToUtf8(Path).size() >= PATH_MAX)
        throw EOutputPathError(u"the path is longer than the system allows");
}

} // namespace

std::unique_ptr<TOutputFolder> OpenFolderOf(const String& Path, const String& Destination, bool Create)
{
    RefuseOverlongPath(Path);
    const String folder = FolderOfPath(Path);
    if (folder.compare(0, Destination.size(), Destination) == 0)
        return std::make_unique<TOutputFolder>(Destination, folder.substr(Destination.size()), Create);
    return std::make_unique<TOutputFolder>(folder, String(), false);
}


std::shared_ptr<TOutputFolder> TOutputFolderCache::Open(const String& Path, const String& Destination, bool Create)
{
    RefuseOverlongPath(Path);
    // Files of one folder mostly come one after the other: the folder used
    // last is found without building a path or looking it up.
    if (LastUsedHolds(Path, Destination))
        return FRecent.front().second;
    const String folder = FolderOfPath(Path);
    // An absolute folder under an empty destination, or a doubled '/' right after the destination,
    // goes the uncached way like a path outside it.
    if (folder.compare(0, Destination.size(), Destination) != 0 || folder[Destination.size()] == PathDelim)
        return OpenFolderOf(Path, Destination, Create);
    if (Destination != FDestination) {
        FRecent.clear();
        FByPath.clear();
        FDestination = Destination;
    }
    const String below = folder.substr(Destination.size());
    // The deepest folder of the path still open; the destination itself
    // (below = "") when none is.
    size_t known = below.size();
    // For below "a/b/c/", Find tries "a/b/c/"; then rfind, starting two before the end, finds the
    // '/' ending "a/b/"; then "a/", then "" for the destination itself.
    std::shared_ptr<TOutputFolder> current = Find(below);
    while (!current && known > 0) {
        known = below.rfind(PathDelim, known - 2);
        known = known == String::npos ? 0 : known + 1;
        current = Find(below.substr(0, known));
    }
    // With nothing open, the destination is opened and, when on record as made, marked so that its
    // subfolders are tried as new first.
    if (!current) {
        current = std::make_shared<TOutputFolder>(Destination, String(), Create);
        if (FMade->WasMade(Destination))
            current->NoteMade();
        Keep(String(), current);
    }
    while (known < below.size()) {
        const size_t end = below.find(PathDelim, known);
        const String name = below.substr(known, end - known);
        known = end + 1;
        if (name.empty())
            continue;
        const String reached = below.substr(0, known);
        current = OpenInside(*current, name, Destination + reached, Create);
        Keep(reached, current);
    }
    return current;
}

std::shared_ptr<TOutputFolder> TOutputFolderCache::OpenInside(const TOutputFolder& Parent, const String& Name,
                                                              const String& Folder, bool Create)
{
    // A folder missing from the record, inside one the extraction made, is created before it is
    // looked for. One that was opened rather than made but is on record gets NoteMade, so its own
    // subfolders are treated the same way.
    const bool madeBefore = FMade->WasMade(Folder);
    // In a folder of the extraction's own, one it has not made yet is most
    // likely missing.
    TFolderReach reach = Create ? frOpenOrMake : frOpen;
    if (Create && Parent.Made() && !madeBefore)
        reach = frMakeOrOpen;
    auto opened = std::make_shared<TOutputFolder>(Parent, Name, reach);
    if (opened->Made())
        FMade->Made(Folder);
    else if (madeBefore)
        opened->NoteMade();
    return opened;
}

bool TOutputFolderCache::LastUsedHolds(const String& Path, const String& Destination) const
{
    // For a front entry "a/", Path "D/a/f" holds and "D/a/b/f" does not.
    if (FRecent.empty() || Destination != FDestination)
        return false;
    const String& below = FRecent.front().first;
    const size_t nameStart = Destination.size() + below.size();
    return Path.size() > nameStart && Path.compare(0, Destination.size(), Destination) == 0 &&
           Path.compare(Destination.size(), below.size(), below) == 0 &&
           Path.find(PathDelim, nameStart) == String::npos;
}

std::shared_ptr<TOutputFolder> TOutputFolderCache::Find(const String& Below)
{
    const auto found = FByPath.find(Below);
    if (found == FByPath.end())
        return nullptr;
    FRecent.splice(FRecent.begin(), FRecent, found->second);
    return found->second->second;
}

void TOutputFolderCache::Keep(const String& Below, std::shared_ptr<TOutputFolder> Folder)
{
    FRecent.emplace_front(Below, std::move(Folder));
    FByPath[Below] = FRecent.begin();
    // The least recently used folder leaves both list and map; whoever still holds its shared_ptr
    // keeps it open.
    if (FRecent.size() > OutputFoldersKept()) {
        FByPath.erase(FRecent.back().first);
        FRecent.pop_back();
    }
}

// Members are built in declaration order: FFolder is moved in before FPending uses it, and the
// stream and buffer take the pending file's handle.
TEntryOutputFile::TEntryOutputFile(std::shared_ptr<TOutputFolder> Folder, const String& FinalName, bool Replaces,
                                   mode_t Mode, int32_t BufferSize)
    : FFolder(std::move(Folder)),
      FPending(*FFolder, FinalName, Replaces, Mode),
      FFile(FPending.Handle()),
      FBuffered(&FFile, BufferSize)
{
}

void TEntryOutputFile::WriteOutPending()
{
    if (!FBuffered.FlushBuffer())
        throw ECantWriteUCF(CantWriteUCFMsg, errno);
}

void TEntryOutputFile::PutInPlace(time_t Modified, bool Flush)
{
    // The buffered tail goes out first, so the file is complete before it takes its name.
    WriteOutPending();
    FPending.PutInPlace(Modified, Flush);
}

} // namespace tamarack

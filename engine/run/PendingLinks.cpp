// Symbolic-link entries: queued while the run goes, made after every other
// entry by the overwrite rule as it stands then, and only when their target
// stays inside the destination.
#include "engine/run/ExtractionRun.h"

#include "archive/Helpers.h"
#include "archive/SortedZip.h"
#include "engine/run/OutputFile.h"
#include "engine/run/OutputPath.h"

namespace tamarack {

// The link's folder must lie below the destination, and the target is checked against the part
// below it; otherwise the entry is failed and skipped as a create error.
bool TExtractionRun::LinkMayBeMade(int32_t Index, const String& Path, const String& Target)
{
    const String destination = DestinationFolder();
    const String folder = FolderOfPath(Path);
    if (folder.compare(0, destination.size(), destination) == 0
        && LinkStaysInside(folder.substr(destination.size()), Target))
        return true;
    Fail(efUnsafeLink, u"its target \"" + Target + u"\" would lead outside the destination");
    SkipEntry(srCreateError, Path, Index);
    return false;
}

void TExtractionRun::QueueLink(int32_t Index, const String& Path, const String& Target)
{
    FPendingLinks.push_back({Index, Path, Target});
    // The path set lets NoteFilePlaced tell cheaply whether a file landed where a link waits.
    FPendingLinkPaths.insert(Path);
}

// For each path a link waits on, this keeps the index of the last file placed there, for
// PlaceLink.
void TExtractionRun::NoteFilePlaced(int32_t Index, const String& Path)
{
    // Most runs have no link: no path to look up.
    if (!FPendingLinkPaths.empty() && FPendingLinkPaths.contains(Path))
        FFilesAfterLinks[Path] = Index;
}

void TExtractionRun::MakePendingLinks()
{
    for (TPendingLink& link : FPendingLinks) {
        FEvents.CancelPoint();
        FLastFailure = {};
        // FEntry is loaded so that the overwrite rule compares dates with the link's own entry,
        // not the last entry extracted.
        FEntry = *FEntries.Header(link.Index);
        if (PlaceLink(link.Index, link.Path, link.Target)) {
            FEvents.EntryDone(link.Index, link.Path);
            ++FFilesDone;
        }
    }
    // All three are cleared together, so a later batch of links starts with no stale paths or
    // indexes.
    FPendingLinks.clear();
    FPendingLinkPaths.clear();
    FFilesAfterLinks.clear();
}

bool TExtractionRun::PlaceLink(int32_t Index, String& Path, const String& Target)
{
    try {
        std::unique_ptr<TOutputFolder> folder = OpenFolderOf(Path, DestinationFolder(), true);
        const auto fileAfter = FFilesAfterLinks.find(Path);
        // A file from a later entry that still stands at the path keeps it. Links are made after
        // every file, so without this an earlier link would replace a later entry.
        if (fileAfter != FFilesAfterLinks.end() && fileAfter->second > Index
            && folder->KindOf(NameOfPath(Path)) != nkNone) {
            Fail(efNone, u"a later entry of the same name was extracted there");
            SkipEntry(srNoOverwrite, Path, Index);
            return false;
        }
        const String asked = Path;
        bool replaces = false;
        if (!MayWriteAt(*folder, Path, Index, true, replaces))
            return false;
        // The overwrite question may have moved the link elsewhere.
        if (Path != asked) {
            // A path chosen at the prompt is checked and opened again, since the allowed depth of
            // '..' depends on the link's folder.
            if (!LinkMayBeMade(Index, Path, Target))
                return false;
            folder = OpenFolderOf(Path, DestinationFolder(), true);
        }
        folder->PlaceLink(NameOfPath(Path), Target);
        return true;
    } catch (const EOutputPathError& e) {
        FailToCreate(e.Message(), Path, Index);
        return false;
    }
}

} // namespace tamarack

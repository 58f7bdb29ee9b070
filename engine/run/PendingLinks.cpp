// Symbolic-link entries: queued while the run goes, made after every other
// entry, and only when their target stays inside the destination.
#include "engine/run/ExtractionRun.h"

#include "archive/Helpers.h"
#include "archive/SortedZip.h"
#include "engine/run/OutputFile.h"
#include "engine/run/OutputPath.h"

namespace tamarack {

void TExtractionRun::QueueLink(int32_t Index, const String& Path, const RawBytes& Target)
{
    const String target = FromUtf8(Target);
    const String destination = DestinationFolder();
    const String folder = FolderOfPath(Path);
    if (folder.compare(0, destination.size(), destination) != 0
        || !LinkStaysInside(folder.substr(destination.size()), target)) {
        Fail(efUnsafeLink, u"its target \"" + target + u"\" would lead outside the destination");
        SkipEntry(srCreateError, Path, Index);
        return;
    }
    FPendingLinks.push_back({Index, Path, target});
}

void TExtractionRun::MakePendingLinks()
{
    for (const TPendingLink& link : FPendingLinks) {
        FEvents.CancelPoint();
        FEntry.Assign(FEntries.Header(link.Index));
        try {
            OpenFolderOf(link.Path, DestinationFolder(), true)->PlaceLink(NameOfPath(link.Path), link.Target);
        } catch (const EOutputPathError& e) {
            Fail(efCannotCreate, e.Message());
            SkipEntry(srCreateError, link.Path, link.Index);
            continue;
        }
        FEvents.EntryDone(link.Index, link.Path);
        ++FFilesDone;
    }
    FPendingLinks.clear();
}

} // namespace tamarack

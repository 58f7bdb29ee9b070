#pragma once
// Engine-internal: the output file of one entry. Its folder is reached from
// the destination without following links; its data goes to an unnamed
// file in that folder, which takes the final name only when the entry has
// passed its check. Until then an existing file of that name stays as it
// was.

#include <ctime>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

#include "archive/BufferStream.h"
#include "engine/run/MadeFolders.h"
#include "platform/OutputFolder.h"
#include "platform/Stream.h"
#include "platform/Types.h"

namespace tamarack {

// Splits Path into the folder the user chose (Destination, which ends in
// '/' or is empty for the current folder) and the part below it, and opens
// that folder, creating what is missing below it when Create. A path that
// is not below Destination (a handler moved it) is opened at its own folder.
// Raises EOutputPathError.
std::unique_ptr<TOutputFolder> OpenFolderOf(const String& Path, const String& Destination, bool Create);

// The folders below the destination opened lately, kept open: walking a
// path again costs a system call per component, and a folder once opened
// without following links stays the same folder. The least recently used
// go first, so the run holds no more than a share of the open-file limit.
// The folders it makes go on record in Made.
class TOutputFolderCache {
public:
    explicit TOutputFolderCache(std::shared_ptr<TMadeFolders> Made) : FMade(std::move(Made)) {}

    // The folder of Path as OpenFolderOf opens it, walking on from the
    // deepest folder of its path that is still open.
    std::shared_ptr<TOutputFolder> Open(const String& Path, const String& Destination, bool Create);
    TMadeFolders& Made() { return *FMade; }
    const std::shared_ptr<TMadeFolders>& MadeShared() const { return FMade; }

private:
    using TEntry = std::pair<String, std::shared_ptr<TOutputFolder>>;
    // Whether Path names a file right inside the folder used last.
    bool LastUsedHolds(const String& Path, const String& Destination) const;
    std::shared_ptr<TOutputFolder> Find(const String& Below);
    void Keep(const String& Below, std::shared_ptr<TOutputFolder> Folder);
    // The folder Name inside Parent, whose path is Folder (ending in '/'),
    // on record when the extraction made it.
    std::shared_ptr<TOutputFolder> OpenInside(const TOutputFolder& Parent, const String& Name, const String& Folder,
                                              bool Create);

    std::shared_ptr<TMadeFolders> FMade;
    String FDestination;
    std::list<TEntry> FRecent;  // most recently used first
    std::unordered_map<String, std::list<TEntry>::iterator> FByPath;
};

class TEntryOutputFile {
public:
    // Creates the file for FinalName in Folder (see TPendingFile); Mode is
    // the complete file's. Raises EOutputPathError.
    TEntryOutputFile(std::shared_ptr<TOutputFolder> Folder, const String& FinalName, bool Replaces, mode_t Mode,
                     int32_t BufferSize);

    const std::shared_ptr<TOutputFolder>& Folder() const { return FFolder; }
    TStream& Stream() { return FBuffered; }
    // Writes out what the buffer holds; raises ECantWriteUCF with the
    // system's reason when the file takes less.
    void WriteOutPending();
    // The complete file gets its mode, Modified (-1: now) and its final
    // name. Raises ENameTaken when something stands at the name of a new
    // file.
    void PutInPlace(time_t Modified, bool Flush);
    // After PutInPlace raised ENameTaken: the file takes Name in Folder
    // instead, replacing what stands there when Replaces.
    void PutInPlaceAs(const TOutputFolder& Folder, const String& Name, bool Replaces)
    {
        FPending.PutInPlaceAs(Folder, Name, Replaces);
    }

private:
    std::shared_ptr<TOutputFolder> FFolder;
    TPendingFile FPending;
    // The file is new: its position is known to be 0 without asking.
    class TNewFileBuffer : public TS_BufferStream {
    public:
        TNewFileBuffer(TStream* File, int32_t BufferSize) : TS_BufferStream(File, BufferSize) { fStreamPos = 0; }
    };

    THandleStream FFile;
    TNewFileBuffer FBuffered;
};

} // namespace tamarack

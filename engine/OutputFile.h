#pragma once
// Engine-internal: the output file of one entry. Its folder is reached from
// the destination without following links; its data goes to a temporary
// file in that folder, which takes the final name only when the entry has
// passed its check. Until then an existing file of that name stays as it was.

#include <ctime>
#include <memory>

#include <sys/stat.h>

#include "archive/BufferStream.h"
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

class TEntryOutputFile {
public:
    // Creates the temporary file for FinalName in Folder. Raises
    // EOutputPathError.
    TEntryOutputFile(std::unique_ptr<TOutputFolder> Folder, const String& FinalName, int32_t BufferSize);

    TStream& Stream() { return FBuffered; }
    // Writes out what the buffer holds; raises ECantWriteUCF with the
    // system's reason when the file takes less.
    void WriteOutPending();
    // The complete file gets Mode and Modified (-1: now) and its final name.
    void PutInPlace(mode_t Mode, time_t Modified, bool Flush);

private:
    std::unique_ptr<TOutputFolder> FFolder;
    TPendingFile FPending;
    THandleStream FFile;
    TS_BufferStream FBuffered;
};

} // namespace tamarack

/*
 * Gets the folder that will hold an entry's output and writes the entry's data through a buffer
 * into a pending file in that folder. PutInPlace must come last: it writes out the buffer and only
 * then gives the file its mode, time and final name.
 */
#include "engine/OutputFile.h"

#include <cerrno>

#include "archive/Helpers.h"
#include "engine/Exceptions.h"

namespace tamarack {

std::unique_ptr<TOutputFolder> OpenFolderOf(const String& Path, const String& Destination, bool Create)
{
    const String folder = FolderOfPath(Path);
    // This is a prefix test. An empty Destination matches every folder, so the whole folder is
    // then opened and created below the current folder.
    if (folder.compare(0, Destination.size(), Destination) == 0)
        return std::make_unique<TOutputFolder>(Destination, folder.substr(Destination.size()), Create);
    return std::make_unique<TOutputFolder>(folder, String(), false);
}

// The members are built in the order they are declared, and each one uses the one before it.
// FPending needs *FFolder, FFile takes FPending's handle, and FBuffered writes to FFile.
TEntryOutputFile::TEntryOutputFile(std::unique_ptr<TOutputFolder> Folder, const String& FinalName,
                                   int32_t BufferSize)
    : FFolder(std::move(Folder)),
      FPending(*FFolder, FinalName),
      FFile(FPending.Handle()),
      FBuffered(&FFile, BufferSize)
{
}

void TEntryOutputFile::WriteOutPending()
{
    if (!FBuffered.FlushBuffer())
        throw ECantWriteUCF(CantWriteUCFMsg, errno);
}

void TEntryOutputFile::PutInPlace(mode_t Mode, time_t Modified, bool Flush)
{
    // The final name must never appear on a file that still lacks its buffered bytes.
    WriteOutPending();
    FPending.PutInPlace(Mode, Modified, Flush);
}

} // namespace tamarack

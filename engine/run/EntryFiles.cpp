// The files and folders a run makes: folder entries, the output file of an
// entry under its temporary name and then in its place.
#include "engine/run/ExtractionRun.h"

#include <sys/stat.h>

#include "archive/Helpers.h"
#include "engine/run/OutputFile.h"
#include "engine/run/OutputPath.h"
#include "engine/run/RunOutput.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"

namespace tamarack {

namespace {

// A read-only attribute means "keep out" to a folder's owner only where
// files are concerned; a folder whose mode would lock us out could not
// receive the entries that follow, so its owner keeps full access.
int32_t FolderAttributes(uint32_t Stored)
{
    constexpr uint32_t UnixTypeBits = 0170000u << 16;
    constexpr uint32_t OwnerFullAccess = 0700u << 16;
    if ((Stored & UnixTypeBits) != 0)
        Stored |= OwnerFullAccess;
    return int32_t(Stored & ~uint32_t(faReadOnly));
}

} // namespace

void TExtractionRun::MakeDestination()
{
    if (FDestinationMade)
        return;
    if (!FOptions.DestDir.empty() && !DirectoryPresent(FOptions.DestDir)) {
        MakeDirectoryPath(FOptions.DestDir);
        FOutputFolders->Made().Made(DestinationFolder());
    }
    FDestinationMade = true;
}

void TExtractionRun::ExtractDirectoryEntry()
{
    if (FOutput != nullptr)
        return;
    const String folder = EntryOutputPath();
    // The destination itself is not the entry's to change (a directory
    // entry reaches it when folders are not recreated).
    if (folder.empty() || folder == DestinationFolder())
        return;
    std::shared_ptr<TOutputFolder> opened;
    try {
        MakeDestination();
        opened = FOutputFolders->Open(folder, DestinationFolder(), FOptions.RecreateDirs);
    } catch (const EOutputPathError&) {
        // Not there and not to be made, or a link in the way: a folder
        // entry has nothing of its own to lose.
        return;
    }
    struct stat status {};
    if (FOptions.RetainAttributes && fstat(opened->Handle(), &status) == 0)
        opened->SetMode(ModeFromAttributes(FolderAttributes(FEntry.external_file_attributes()),
                                           status.st_mode & 07777));
}

std::shared_ptr<TOutputFolder> TExtractionRun::OpenOutputFolder(const String& Path, int32_t Index)
{
    try {
        MakeDestination();
        return FOutputFolders->Open(Path, DestinationFolder(), true);
    } catch (const EOutputPathError& e) {
        FailToCreate(e.Message(), Path, Index);
        return nullptr;
    }
}

std::unique_ptr<TEntryOutputFile> TExtractionRun::CreateOutputFile(std::shared_ptr<TOutputFolder> Folder,
                                                                   String& Path, int32_t Index)
{
    if (NameOfPath(Path).empty()) {
        FailToCreate(u"the entry names a folder, not a file", Path, Index);
        return nullptr;
    }
    // A small file needs no more buffer than its size; allocating the full
    // buffer for each of many small files costs more than it saves. The
    // file is not sized ahead: a lying stored size would make a sparse giant.
    const auto bufferSize = int32_t(Min64(FOptions.BufferedStreamSize, Max64(FEntry.uncompressed_size(), 1)));
    try {
        bool replaces = false;
        // A name the extraction has not used in a folder it made is free,
        // unless someone else takes it meanwhile: that shows when the file
        // is named (PutOutputFileInPlace).
        const bool fresh = Folder->Made() && FOutputFolders->Made().Claim(Path);
        if (!fresh && !MayWriteFileAt(Folder, Path, Index, replaces))
            return nullptr;
        return std::make_unique<TEntryOutputFile>(Folder, NameOfPath(Path), replaces, OutputFileMode(), bufferSize);
    } catch (const EOutputPathError& e) {
        FailToCreate(e.Message(), Path, Index);
        return nullptr;
    }
}

bool TExtractionRun::MayWriteFileAt(std::shared_ptr<TOutputFolder>& Folder, String& Path, int32_t Index,
                                    bool& Replaces)
{
    const String asked = Path;
    if (!MayWriteAt(*Folder, Path, Index, false, Replaces))
        return false;
    // The overwrite question may have moved the file elsewhere, where
    // something may stand: it is written as if it replaced a file.
    if (Path != asked) {
        Folder = OpenOutputFolder(Path, Index);
        if (!Folder)
            return false;
        Replaces = true;
    }
    return true;
}

mode_t TExtractionRun::OutputFileMode() const
{
    return FOptions.RetainAttributes
        ? ModeFromAttributes(int32_t(FEntry.external_file_attributes()), NewFileMode())
        : NewFileMode();
}

bool TExtractionRun::PutOutputFileInPlace(TEntryOutputFile& File, String& Path, int32_t Index)
{
    const time_t modified = DosDateTimeToUnixTime(SanitizeDosDateTime(FEntry.last_mod_file_date_time()));
    try {
        try {
            File.PutInPlace(modified, FOptions.FlushFilesOnClose);
            return true;
        } catch (const ENameTaken&) {
        }
        // Something took the name while the entry was decoded: the
        // overwrite rule decides now as it would have before.
        std::shared_ptr<TOutputFolder> folder = File.Folder();
        bool replaces = false;
        if (!MayWriteFileAt(folder, Path, Index, replaces))
            return false;
        File.PutInPlaceAs(*folder, NameOfPath(Path), replaces);
        return true;
    } catch (const EOutputPathError& e) {
        FailToCreate(e.Message(), Path, Index);
        return false;
    }
}

} // namespace tamarack

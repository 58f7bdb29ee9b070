// TOttar: starting extraction runs (UnZip, UnZipSelected, ClearSelected,
// SetDestDir, ExtractEntries with its selection pass).
#include "engine/Ottar.h"

#include <algorithm>
#include <memory>

#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "engine/Exceptions.h"
#include "engine/run/ExtractionRun.h"
#include "platform/ScopeExit.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// Sizes come from the archive, so hostile ones must not overflow the totals.
int64_t AddSaturated(int64_t Total, int64_t Size)
{
    // Clamps at the ends of int64_t instead of wrapping: INT64_MAX - 10 plus 20 gives INT64_MAX,
    // and an overflow below the range gives INT64_MIN.
    int64_t sum;
    if (__builtin_add_overflow(Total, Size, &sum))
        return Size > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace

int32_t TOttar::UnZipEntries(bool SelectedOnly)
{
    // FBusy goes back to its earlier value and CancelOperation is cleared on every exit, including
    // a raise from the run.
    TScopeExit restore([this, busy = FBusy] {
        FBusy = busy;
        CancelOperation = false;
    });
    FBusy = true;
    CancelOperation = false;
    // A destination of "?" extracts nothing and reports 0 files.
    if (FDestDir == u"?")
        return 0;
    // ReadZip comes before OpenZip, and the run reads entry data from the opened theZipFile.
    ReadZip();
    OpenZip();
    const int32_t count = ExtractEntries(theZipFile, nullptr, RunOptions(), SelectedOnly);
    CloseZip();
    return count;
}

int32_t TOttar::UnZip()
{
    return UnZipEntries(false);
}

int32_t TOttar::UnZipSelected()
{
    return UnZipEntries(true);
}

void TOttar::ClearSelected()
{
    // Each entry goes through SetEntrySelected so that its flag clears; the count and the range
    // are then reset outright.
    for (int32_t i = 0; i < Count(); ++i)
        SetEntrySelected(i, false);
    FNumSelected = 0;
    ForgetSelectedRange();
}

void TOttar::ForgetSelectedRange()
{
    // An empty range, which SelectEntries clamps to no entries at all.
    FSelectedFirst = INT32_MAX;
    FSelectedLast = -1;
}

void TOttar::SetDestDir(const String& Value)
{
    if (Value != u"?") {
        FDestDir = Value;
    } else {
        // "?" opens a folder dialog starting at the current destination, or at drive 0's current
        // folder when that folder does not exist; cancelling raises EUserCanceled and leaves
        // FDestDir as it was.
        String folder = FDestDir;
        if (!DirectoryPresent(folder + PathDelim))
            folder = CurrentDirOfDrive(0);
        if (!UserInterface().FolderDialog(String(), folder))
            throw EUserCanceled(CanceledDestDirMsg);
        FDestDir = folder;
    }
    // "/" keeps its slash: without it the root would read as "no folder".
    if (FDestDir.size() > 1 && FDestDir.back() == PathDelim)
        FDestDir.pop_back();
}

std::vector<String> TOttar::StrippedFolders() const
{
    std::vector<String> folders;
    for (int32_t line = 0; line < FRelativePathList.Count(); ++line)
        folders.push_back(FRelativePathList[line]);
    return folders;
}

std::shared_ptr<TMadeFolders> TOttar::MadeFolders() const
{
    return FOutputFolders ? FOutputFolders->MadeShared() : nullptr;
}

void TOttar::SetMadeFolders(std::shared_ptr<TMadeFolders> Value)
{
    FOutputFolders = Value ? std::make_shared<TOutputFolderCache>(std::move(Value)) : nullptr;
}

TRunOptions TOttar::RunOptions()
{
    TRunOptions options;
    options.DestDir = FDestDir;
    options.RecreateDirs = FReCreateDir;
    options.StrippedFolders = StrippedFolders();
    options.DoAll = FDoAll;
    options.OverwriteMode = FOverwriteMode;
    options.ReplaceReadOnly = FReplaceReadOnly;
    options.RetainAttributes = FRetainAttributes;
    options.RestoreSymlinks = FRestoreSymlinks;
    options.FlushFilesOnClose = FFlushFilesOnClose;
    options.BufferedStreamSize = FBufferedStreamSize;
    options.MemoryBudget = FMemoryBudget;
    options.DecoderThreads = FDecoderThreads;
    options.OutputFolders = FOutputFolders;
    options.Password = FPassword;
    options.EncryptBeforeCompress = FEncryptBeforeCompress;
    // A component with a nonzero Tag takes any check byte.
    options.AnyCheckByte = Tag() != 0;
    // The hook is set only when OnDecrypt is assigned, and it passes this component as the sender.
    if (OnDecrypt)
        options.DecryptHook = [this](uint8_t* Data, int32_t Count, const RawBytes& Password) {
            OnDecrypt(this, Data, Count, Password);
        };
    return options;
}

int32_t TOttar::ExtractEntries(TStream* Stream, TRunOutput* Output, const TRunOptions& Options, bool SelectedOnly)
{
    // The run forces unzip mode and keeps the archive open; both settings return to their earlier
    // values however the run ends.
    TScopeExit restore([this, mode = FOperationMode, keepOpen = FKeepZipOpen] {
        FKeepZipOpen = keepOpen;
        FOperationMode = mode;
    });
    FOperationMode = omUnZip;
    CancelOperation = false;
    FKeepZipOpen = true;
    FSkipRetry = false;

    // run stays empty when SelectEntries raises, and finishRun then reports 0 files.
    std::unique_ptr<TExtractionRun> run;
    TZipSortMode savedSortMode = ByNone;
    const bool multiDisk = ecrec->this_disk() != 0;
    // Every step that raises from here on still ends the run properly.
    auto finishRun = [&] {
        // finishRun serves both the normal and the raising path. The count is taken before the run
        // is destroyed, and a sort order changed for a disk set is put back before OnUnZipComplete
        // fires.
        const int32_t filesDone = run ? run->FilesDone() : 0;
        run.reset();
        FFilesList.Clear();
        if (multiDisk && savedSortMode != ByNone)
            Sort(savedSortMode);
        if (OnUnZipComplete)
            OnUnZipComplete(this, filesDone);
        return filesDone;
    };
    try {
        // A disk set is read from front to back, so the run goes in archive order.
        if (multiDisk && FSortMode != ByNone) {
            savedSortMode = FSortMode;
            Sort(ByNone);
        }
        // Selection comes after any re-sort, since its index range is taken in the current sort
        // order.
        const TRunSelection selection = SelectEntries(Options, SelectedOnly);
        run = std::make_unique<TExtractionRun>(*sortfiles, Options, Output, *this,
                                               TRunSource{Stream, CurrentDisk, ecrec->this_disk(), *this},
                                               *FCipher, FLastEntryFailure);
        run->Run(selection);
    } catch (...) {
        finishRun();
        throw;
    }
    return finishRun();
}

TRunSelection TOttar::SelectEntries(const TRunOptions& Options, bool SelectedOnly)
{
    TRunSelection selection;
    selection.End = Count();
    selection.Matched = [this](int32_t Index) { return EntryMatched(Index); };
    // Selected-only without DoAll walks just the remembered range. With Count() 10, first 2 and
    // last 5, it covers 2..5 and FilesToDo starts at 4; the empty range of first INT32_MAX and
    // last -1 gives First 10, End 10 and nothing to do.
    if (SelectedOnly && !Options.DoAll) {
        selection.First = std::min(FSelectedFirst, Count());
        selection.End = std::clamp(FSelectedLast + 1, selection.First, Count());
    }
    selection.FilesToDo = selection.End - selection.First;
    // A flag left by an earlier run would count an entry this run does not take.
    FMatchedEntries.assign(FMatchedEntries.size(), false);
    // Where the selected entries the run does not take stand afterwards.
    int32_t leftFirst = INT32_MAX;
    int32_t leftLast = -1;
    for (int32_t i = selection.First; i < selection.End; ++i) {
        // When message processing is on, each entry lets the interface run, and a cancel is
        // honoured by raising EUserCanceled.
        if (FDoProcessMessages) {
            UserInterface().ProcessMessages();
            if (CancelOperation) {
                CancelOperation = false;
                throw EUserCanceled(UserAbortedMsg);
            }
        }
        const TZipEntry& entry = *sortfiles->Header(i);
        // Folders are skipped unless folders are recreated; a selected one keeps its flag and
        // decides where the remaining selection range lies.
        if (entry.IsFolder() && !Options.RecreateDirs) {
            --selection.FilesToDo;
            if (EntrySelected(i)) {
                leftFirst = std::min(leftFirst, i);
                leftLast = i;
            }
            continue;
        }
        // DoAll matches everything. Otherwise a selected-only run takes the selected entries, and
        // a full run takes entries whose full name fits FFilesListMasks.
        bool matched = Options.DoAll;
        if (SelectedOnly) {
            // Cleared on the entry alone: NumSelected stays as it was.
            if (EntrySelected(i)) {
                matched = true;
                SetFlag(FSelectedEntries, i, false);
            }
        } else if (!Options.DoAll && FilesListNames(i)) {
            matched = true;
        }
        SetFlag(FMatchedEntries, i, matched);
        // Only matched entries add to the byte total; the rest come off FilesToDo.
        if (matched)
            selection.TotalBytes = AddSaturated(selection.TotalBytes, entry.uncompressed_size());
        else
            --selection.FilesToDo;
    }
    if (SelectedOnly) {
        // The range shrinks to the folders left selected, or to empty when there are none.
        FSelectedFirst = leftFirst;
        FSelectedLast = leftLast;
    }
    return selection;
}

bool TOttar::FilesListNames(int32_t Index) const
{
    const TZipEntry& entry = EntryAt(Index);
    return FFilesListMasks.Matches(entry.FullName());
}

} // namespace tamarack

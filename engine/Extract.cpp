// TOttar: the extraction run (UnZip, UnZipSelected, ClearSelected, SetDestDir,
// ExtractEntries with its selection pass, the run totals and DropFromTotals).
#include "engine/Ottar.h"

#include <algorithm>
#include <memory>

#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "engine/Exceptions.h"
#include "engine/ExtractContext.h"
#include "platform/ScopeExit.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// Sizes come from the archive, so hostile ones must not overflow the totals.
int64_t AddSaturated(int64_t Total, int64_t Size)
{
    int64_t sum;
    if (__builtin_add_overflow(Total, Size, &sum))
        return Size > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

int64_t SubtractSaturated(int64_t Total, int64_t Size)
{
    int64_t difference;
    if (__builtin_sub_overflow(Total, Size, &difference))
        return Size < 0 ? INT64_MAX : INT64_MIN;
    return difference;
}

} // namespace

int32_t TOttar::UnZip()
{
    TScopeExit restore([this, busy = FBusy] {
        FBusy = busy;
        CancelOperation = false;
    });
    FBusy = true;
    CancelOperation = false;
    if (FDestDir == u"?")
        return 0;
    ReadZip();
    OpenZip();
    const int32_t count = ExtractEntries(theZipFile);
    CloseZip();
    return count;
}

int32_t TOttar::UnZipSelected()
{
    TScopeExit clear([this] { UnZippingSelected = false; });
    UnZippingSelected = true;
    return UnZip();
}

void TOttar::ClearSelected()
{
    for (int32_t i = 0; i < Count(); ++i)
        SetEntrySelected(i, false);
    FNumSelected = 0;
    ForgetSelectedRange();
}

void TOttar::ForgetSelectedRange()
{
    FSelectedFirst = INT32_MAX;
    FSelectedLast = -1;
}

void TOttar::SetDestDir(const String& Value)
{
    if (Value != u"?") {
        FDestDir = Value;
    } else {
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

int32_t TOttar::ExtractEntries(TStream* Stream)
{
    TScopeExit restore([this, mode = FOperationMode, keepOpen = FKeepZipOpen] {
        FKeepZipOpen = keepOpen;
        FOperationMode = mode;
    });
    FOperationMode = omUnZip;
    CancelOperation = false;
    FKeepZipOpen = true;
    FSkipRetry = false;

    auto context = std::make_unique<ExtractContext>(*this, Stream);
    TZipSortMode savedSortMode = ByNone;
    const bool multiDisk = ecrec->this_disk() != 0;
    // Every step that raises from here on still ends the run properly.
    auto finishRun = [&] {
        const int32_t filesDone = context->FilesDone;
        context.reset();
        FFilesList.Clear();
        if (multiDisk && savedSortMode != ByNone)
            Sort(savedSortMode);
        if (OnUnZipComplete)
            OnUnZipComplete(this, filesDone);
        return filesDone;
    };
    try {
        if (ExtractsToFiles() && !FDestDir.empty() && !DirectoryPresent(FDestDir))
            MakeDirectoryPath(FDestDir);
        // A disk set is read from front to back, so the run goes in archive order.
        if (multiDisk && FSortMode != ByNone) {
            savedSortMode = FSortMode;
            Sort(ByNone);
        }
        TotalUncompressedSize = 0;
        TotalBytesDone = 0;
        SelectEntries(*context);
        RunEntries(*context);
    } catch (...) {
        finishRun();
        throw;
    }
    return finishRun();
}

// Marks the entries of the run and adds up their sizes; reads no entry data.
void TOttar::SelectEntries(ExtractContext& Context)
{
    Context.FirstOfRun = 0;
    Context.EndOfRun = Count();
    if (UnZippingSelected && !FDoAll) {
        Context.FirstOfRun = std::min(FSelectedFirst, Count());
        Context.EndOfRun = std::clamp(FSelectedLast + 1, Context.FirstOfRun, Count());
    }
    Context.FilesToDo = Context.EndOfRun - Context.FirstOfRun;
    // Where the selected entries the run does not take stand afterwards.
    int32_t leftFirst = INT32_MAX;
    int32_t leftLast = -1;
    for (int32_t i = Context.FirstOfRun; i < Context.EndOfRun; ++i) {
        if (FDoProcessMessages) {
            UserInterface().ProcessMessages();
            if (CancelOperation) {
                CancelOperation = false;
                throw EUserCanceled(UserAbortedMsg);
            }
        }
        TZipHeaderInfo& entry = *sortfiles->Header(i);
        entry.SetMatchFlag(FDoAll);
        if (entry.filename().empty() && !FReCreateDir) {
            entry.SetMatchFlag(false);
            --Context.FilesToDo;
            if (entry.Selected()) {
                leftFirst = std::min(leftFirst, i);
                leftLast = i;
            }
            continue;
        }
        if (UnZippingSelected) {
            // Cleared on the entry itself: NumSelected stays as it was.
            if (entry.Selected()) {
                entry.SetMatchFlag(true);
                entry.SetSelected(false);
            }
        } else if (!FDoAll && FilesListNames(i)) {
            entry.SetMatchFlag(true);
        }
        if (entry.MatchFlag())
            TotalUncompressedSize = AddSaturated(TotalUncompressedSize, entry.uncompressed_size());
        else
            --Context.FilesToDo;
    }
    if (UnZippingSelected) {
        FSelectedFirst = leftFirst;
        FSelectedLast = leftLast;
    }
}

// With DoAll every entry is visited, also one the selection left unmarked
// (a directory entry while RecreateDirs is off).
void TOttar::RunEntries(ExtractContext& Context)
{
    bool stopNow = false;
    if (OnStartUnZipInfo)
        OnStartUnZipInfo(this, Context.FilesToDo, TotalUncompressedSize, stopNow);
    Context.FilesDone = 0;
    if (Context.FilesToDo <= 0 || stopNow)
        return;
    for (int32_t i = Context.FirstOfRun; i < Context.EndOfRun; ++i) {
        if (!FDoAll && !sortfiles->Header(i)->MatchFlag())
            continue;
        do
            ExtractOneEntry(i, Context);
        while (Context.RetryEntry);
    }
    MakePendingLinks(Context);
}

bool TOttar::FilesListNames(int32_t Index) const
{
    const TZipHeaderInfo& entry = EntryAt(Index);
    return FFilesListMasks.Matches(entry.directory() + entry.filename());
}

bool TOttar::ExtractsToFiles() const
{
    return !FTestMode && !StreamZipping && !MemZipping;
}

void TOttar::DropFromTotals()
{
    TotalUncompressedSize = SubtractSaturated(TotalUncompressedSize, file_info->uncompressed_size());
}

} // namespace tamarack

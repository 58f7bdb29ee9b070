// The run's loop and the extraction of one entry: its target, its data and
// its verdict.
#include "engine/run/ExtractionRun.h"

#include <climits>

#include <sys/stat.h>

#include "archive/Helpers.h"
#include "archive/SortedZip.h"
#include "engine/Exceptions.h"
#include "engine/crypto/EntryCipher.h"
#include "engine/run/OutputPath.h"
#include "engine/run/OutputFile.h"
#include "engine/run/RunOutput.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"

namespace tamarack {

namespace {

// Sizes come from the archive, so hostile ones must not overflow the totals.
int64_t SubtractSaturated(int64_t Total, int64_t Size)
{
    int64_t difference;
    if (__builtin_sub_overflow(Total, Size, &difference))
        return Size < 0 ? INT64_MAX : INT64_MIN;
    return difference;
}

} // namespace

bool IsLinkEntry(const TZipEntry& Entry)
{
    return ((Entry.external_file_attributes() >> 16) & S_IFMT) == S_IFLNK;
}

TExtractionRun::TExtractionRun(const TSortedZip& Entries, const TRunOptions& Options, TRunOutput* Output,
                               TRunEvents& Events, const TRunSource& Source, TEntryCipher& Cipher,
                               TEntryFailure& LastFailure)
    : FEntries(Entries),
      FOptions(Options),
      FOutput(Output),
      FEvents(Events),
      FCipher(Cipher),
      FLastFailure(LastFailure),
      FArchive(Source.Stream, Source.Disk, Source.LastDisk, Source.Disks),
      FPipeline(FArchive, *this),
      FOutputFolders(Options.OutputFolders ? Options.OutputFolders
                                           : std::make_shared<TOutputFolderCache>(
                                                 std::make_shared<TMadeFolders>(size_t(Entries.Count()))))
{
    FPipeline.MemoryBudget = FOptions.MemoryBudget.get();
    FPipeline.DecoderThreads = FOptions.DecoderThreads;
}

TExtractionRun::~TExtractionRun() = default;

// With DoAll every entry is visited, also one the selection left unmarked
// (a directory entry while RecreateDirs is off).
int32_t TExtractionRun::Run(const TRunSelection& Selection)
{
    FTotalBytes = Selection.TotalBytes;
    bool stopNow = false;
    FEvents.RunStarting(Selection.FilesToDo, FTotalBytes, stopNow);
    FFilesDone = 0;
    if (Selection.FilesToDo <= 0 || stopNow)
        return FFilesDone;
    for (int32_t i = Selection.First; i < Selection.End; ++i) {
        if (!FOptions.DoAll && !Selection.Matched(i))
            continue;
        do
            ExtractEntry(i);
        while (FRetryEntry);
    }
    MakePendingLinks();
    return FFilesDone;
}

void TExtractionRun::ExtractEntry(int32_t Index)
{
    FRetryEntry = false;
    FLastFailure = {};
    FEntry = *FEntries.Header(Index);
    if (!FEntry.Damage().empty()) {
        FailBeforeData({efDamaged, FEntry.Damage()}, Index);
        return;
    }
    if (FEntry.IsFolder()) {
        ExtractDirectoryEntry();
        ++FFilesDone;
        return;
    }
    const bool toFiles = FOutput == nullptr;
    if (TEntryFailure failure = LocateEntryData(); failure.Fault != efNone) {
        FailBeforeData(std::move(failure), Index);
        return;
    }
    const TArchivePlace dataStart = FArchive.Place();
    String path;
    if (toFiles)
        path = EntryOutputPath();

    bool skip = false;
    FEvents.EntryStarting(Index, path, skip);
    if (skip)
        return;
    std::shared_ptr<TOutputFolder> folder;
    if (toFiles) {
        folder = OpenOutputFolder(path, Index);
        if (!folder)
            return;
    }
    // The encryption header follows the local name and extra field; a wrong
    // password is caught here, before any output file exists.
    FArchive.GoTo(dataStart);
    if (FEntry.Encrypted() && !CheckEntryPassword(Index))
        return;
    const TArchivePlace firstDataByte = FArchive.Place();

    TDestination destination;
    if (!OpenDestination(Index, path, std::move(folder), destination))
        return;

    // An entry passes only when its decoder ended normally, exactly its
    // stored size came out and the CRC matches; a stored CRC of 0 is no
    // pass of its own (it matches only data whose CRC is 0).
    bool bufferCancelled = false;
    bool macGood = true;
    TEntryFailure failure;
    try {
        FArchive.GoTo(firstDataByte);
        failure = DecodeEntry(*destination.Target, bufferCancelled, macGood);
        if (destination.File)
            destination.File->WriteOutPending();
    } catch (const ECantWriteUCF& e) {
        // Dropping the output file removes what was written of it.
        Fail(efWriteError, SysErrorMessage(e.SystemError()));
        throw;
    }
    if (FOutput != nullptr) {
        // Memory that holds the whole data as decoded is kept, also when
        // only its check fails; memory with less or more is not.
        FOutput->Close(*destination.Target, failure.Fault == efNone && !bufferCancelled
                                                && FPipeline.EntryBytesOut == FEntry.uncompressed_size());
    }
    if (!bufferCancelled)
        failure = JudgeEntry(std::move(failure), macGood);
    Conclude(Index, path, std::move(failure), destination);
}

bool TExtractionRun::OpenDestination(int32_t Index, String& Path, std::shared_ptr<TOutputFolder> Folder,
                                     TDestination& Destination)
{
    // A test judges a link as a run that makes links would.
    const bool asLink = FOptions.RestoreSymlinks && IsLinkEntry(FEntry) && (FOutput == nullptr || FOutput->IsTest());
    if (asLink) {
        // Held in memory until the end of the run, so never longer than a path.
        if (FEntry.uncompressed_size() > PATH_MAX) {
            Fail(efUnsafeLink, u"its target is longer than any path");
            SkipEntry(srCreateError, Path, Index);
            return false;
        }
        Destination.LinkTarget = std::make_unique<TMemoryStream>();
        Destination.Target = std::make_unique<TStreamTarget>(*Destination.LinkTarget);
        return true;
    }
    if (FOutput != nullptr) {
        TEntryFailure refusal;
        Destination.Target = FOutput->Open(FEntry, refusal);
        if (!Destination.Target) {
            FLastFailure = std::move(refusal);
            SkipEntry(srCreateError, FEntry.FullName(), Index);
            return false;
        }
        return true;
    }
    Destination.File = CreateOutputFile(std::move(Folder), Path, Index);
    if (!Destination.File)
        return false;
    Destination.Target = std::make_unique<TStreamTarget>(Destination.File->Stream());
    return true;
}

void TExtractionRun::Conclude(int32_t Index, String& Path, TEntryFailure Failure, TDestination& Destination)
{
    const bool passed = Failure.Fault == efNone;
    if (Destination.File && passed) {
        if (!PutOutputFileInPlace(*Destination.File, Path, Index))
            return;
        NoteFilePlaced(Index, Path);
    }
    Destination.File.reset();

    if (passed && Destination.LinkTarget) {
        const std::vector<uint8_t>& linkData = Destination.LinkTarget->Data();
        const String target = FromUtf8(RawBytes(linkData.begin(), linkData.end()));
        // A test has no path of its own: the link is judged where x would put it.
        const String linkPath = FOutput == nullptr ? Path : EntryOutputPath();
        if (!LinkMayBeMade(Index, linkPath, target))
            return;
        if (FOutput == nullptr) {
            QueueLink(Index, Path, target);
            return;
        }
    }
    if (passed) {
        FEvents.EntryDone(Index, Path);
        ++FFilesDone;
        return;
    }
    FLastFailure = std::move(Failure);
    if (FLastFailure.Fault == efBadPassword)
        ReportBadPassword(Index);
    else
        FEvents.EntryFailed(FPipeline.Crc(), FEntry.crc32(), Index);
}

void TExtractionRun::FailBeforeData(TEntryFailure Failure, int32_t Index)
{
    FLastFailure = std::move(Failure);
    // No byte was decoded: the CRC of nothing.
    FEvents.EntryFailed(0, FEntry.crc32(), Index);
    DropFromTotals();
}

void TExtractionRun::CancelPoint()
{
    FEvents.CancelPoint();
}

void TExtractionRun::OutputDelivered(int32_t Count, int64_t EntryDone, int64_t EntrySize)
{
    FEvents.EntryProgress(int32_t(PercentOf(EntrySize, EntryDone)));
    // The run total grows only while someone listens.
    if (FEvents.ListensToTotal()) {
        FTotalBytesDone += Count;
        FEvents.TotalProgress(int32_t(PercentOf(FTotalBytes, FTotalBytesDone)));
    }
}

void TExtractionRun::DecoderOutOfMemory()
{
    FEvents.DecoderOutOfMemory();
}

void TExtractionRun::SkipEntry(TSkipReason Reason, const String& Path, int32_t Index)
{
    FEvents.EntrySkipped(Reason, Path, Index);
    DropFromTotals();
}

void TExtractionRun::FailToCreate(const String& Why, const String& Path, int32_t Index)
{
    Fail(efCannotCreate, Why);
    SkipEntry(srCreateError, Path, Index);
}

void TExtractionRun::DropFromTotals()
{
    FTotalBytes = SubtractSaturated(FTotalBytes, FEntry.uncompressed_size());
}

} // namespace tamarack

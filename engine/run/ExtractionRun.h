#pragma once
// One extraction run over an archive's directory: each selected entry is
// located, checked for its password, decoded into its target and judged;
// symbolic links come last. The run holds its own state (the current entry,
// the pipeline with its CRC, the totals) and reports through TRunEvents.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/ZipEntry.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/EntryTarget.h"
#include "engine/methods/PipelineEvents.h"
#include "engine/run/OutputFile.h"
#include "engine/run/RunEvents.h"
#include "engine/run/RunOptions.h"
#include "engine/run/RunTypes.h"
#include "engine/sets/ArchiveReader.h"

namespace tamarack {

class TEntryCipher;
class TEntryOutputFile;
class TMemoryStream;
class TOutputFolder;
class TRunOutput;
class TSortedZip;

// The entries a run visits: from First up to before End, those Matched
// answers true for (all of them with DoAll), FilesToDo of them with
// TotalBytes.
struct TRunSelection {
    int32_t First = 0;
    int32_t End = 0;
    std::function<bool(int32_t Index)> Matched;
    int32_t FilesToDo = 0;
    int64_t TotalBytes = 0;
};

// Where the run reads: the archive's stream (disk Disk of a set whose last
// disk is LastDisk, 0 for a single file) and who opens other disks.
struct TRunSource {
    TStream* Stream;
    uint32_t Disk;
    uint32_t LastDisk;
    TDiskOpener& Disks;
};

// Made on a Unix host with the file type "symbolic link": the data is the
// link's target.
bool IsLinkEntry(const TZipEntry& Entry);

class TExtractionRun final : private TPipelineEvents {
public:
    // Output null: the entries become files below Options.DestDir. Cipher
    // decrypts the encrypted entries; LastFailure follows the entry that
    // failed last (efNone while the current one has not).
    TExtractionRun(const TSortedZip& Entries, const TRunOptions& Options, TRunOutput* Output, TRunEvents& Events,
                   const TRunSource& Source, TEntryCipher& Cipher, TEntryFailure& LastFailure);
    ~TExtractionRun() override;
    TExtractionRun(const TExtractionRun&) = delete;
    TExtractionRun& operator=(const TExtractionRun&) = delete;

    // Runs over the selection; answers how many entries succeeded. Raises
    // what ends a run (a cancel, a disk of a set not given, a write error).
    int32_t Run(const TRunSelection& Selection);
    // Entries that succeeded so far, also when the run ended by raising.
    int32_t FilesDone() const { return FFilesDone; }
    // The password at the end of the run (a handler may have given another).
    const RawBytes& Password() const { return FOptions.Password; }

private:
    // Where one entry's data goes: the run's output, a link's target held
    // in memory until the end of the run, or an output file.
    struct TDestination {
        std::unique_ptr<TEntryTarget> Target;
        std::unique_ptr<TEntryOutputFile> File;
        std::unique_ptr<TMemoryStream> LinkTarget;
    };

    // Extracts entry Index; FRetryEntry when it must run again. Raises what
    // ends the run; the output file of an entry that ends that way is
    // removed first.
    void ExtractEntry(int32_t Index);
    // The destination of the entry whose output goes to Path in Folder
    // (both unused when the run has an output); false after reporting the
    // skip.
    bool OpenDestination(int32_t Index, String& Path, std::shared_ptr<TOutputFolder> Folder,
                         TDestination& Destination);
    // Puts a passed entry in place (or queues its link) and reports it, or
    // reports its failure; Path follows where the overwrite question moved
    // the file.
    void Conclude(int32_t Index, String& Path, TEntryFailure Failure, TDestination& Destination);

    // ---- Location (EntryLocation.cpp) ----
    // Reads the local header (opening the entry's disk of a set) and leaves
    // the archive where the entry's data starts. A local header without its
    // signature makes the entry damaged (the answer). Raises
    // EFatalUnzipError when the archive ends before the header does.
    TEntryFailure LocateEntryData();
    // Where the entry's output goes; ends in '/' for a folder entry.
    String EntryOutputPath() const;
    // DestDir ready to take a relative path: ending in '/', or empty for
    // the current directory.
    String DestinationFolder() const;

    // ---- Files (EntryFiles.cpp) ----
    // Made when the run writes its first output, so that a run that writes
    // nothing leaves no folder behind.
    void MakeDestination();
    void ExtractDirectoryEntry();
    // The folder of Path, reached from the destination without links and
    // made where missing; null after reporting the skip.
    std::shared_ptr<TOutputFolder> OpenOutputFolder(const String& Path, int32_t Index);
    // The output file, unnamed until it is complete, after the overwrite
    // rule; null after reporting the skip.
    std::unique_ptr<TEntryOutputFile> CreateOutputFile(std::shared_ptr<TOutputFolder> Folder, String& Path,
                                                       int32_t Index);
    // MayWriteAt for a file; Folder and Path follow where the overwrite
    // question moved it.
    bool MayWriteFileAt(std::shared_ptr<TOutputFolder>& Folder, String& Path, int32_t Index, bool& Replaces);
    mode_t OutputFileMode() const;
    // Date and attributes, then the final name, by the overwrite rule when
    // something took it meanwhile; false after reporting the skip.
    bool PutOutputFileInPlace(TEntryOutputFile& File, String& Path, int32_t Index);

    // ---- The overwrite rule (Overwrite.cpp) ----
    // Whether the entry may be written at Path in Folder, and whether it
    // then replaces what stands there; refused after reporting the skip.
    // Never through a link or over a folder; AsLink, a link replaces a file
    // or a link.
    bool MayWriteAt(const TOutputFolder& Folder, String& Path, int32_t Index, bool AsLink, bool& Replaces);

    // ---- Password, decoding and verdict (EntryVerdict.cpp) ----
    // Runs the entry's data through its decryption and decoder into
    // Target; answers the decoder's failure. Cancelled when a buffer taker
    // ended the entry; MacGood tells whether an AES entry's code matched.
    TEntryFailure DecodeEntry(TEntryTarget& Target, bool& Cancelled, bool& MacGood);
    // The verdict on a decoded entry whose decoder answered Failure.
    TEntryFailure JudgeEntry(TEntryFailure Failure, bool MacGood) const;
    // Checks the password on the encryption header, asking for others while
    // it fails. True with the archive on the first data byte; false after
    // reporting the skip.
    bool CheckEntryPassword(int32_t Index);
    // After decoding: whether the stored authentication code is the one of
    // all the entry's data.
    bool AuthenticateAesEntry();
    // The method's decoder, with the failures that end only this entry
    // turned into answers.
    TEntryFailure RunDecoder();
    // The failure of an entry whose decoder ended normally: too little data
    // or a CRC that does not match; efNone when it passed.
    TEntryFailure JudgeOutput() const;
    // What a failed encrypted entry is reported as: a wrong password where
    // that may be the cause.
    TEntryFailure JudgeEncryptedEntry(TEntryFailure Failure, bool MacGood) const;
    // A new password runs the entry again; none skips it.
    void ReportBadPassword(int32_t Index);
    void SkipEntry(TSkipReason Reason, const String& Path, int32_t Index);
    // Reports the entry as failed before any of its data was read.
    void FailBeforeData(TEntryFailure Failure, int32_t Index);
    // Takes the entry off the run's total.
    void DropFromTotals();
    void Fail(TEntryFault Fault, const String& Detail) { FLastFailure = {Fault, Detail}; }
    // The entry's file or link cannot be made at Path, for Why.
    void FailToCreate(const String& Why, const String& Path, int32_t Index);

    // ---- Links (PendingLinks.cpp) ----
    // Whether the link entry at Path may point to Target: only inside the
    // destination. Reports the skip otherwise.
    bool LinkMayBeMade(int32_t Index, const String& Path, const String& Target);
    // Queues the link of entry Index for the end of the run.
    void QueueLink(int32_t Index, const String& Path, const String& Target);
    // A file of entry Index now stands at Path.
    void NoteFilePlaced(int32_t Index, const String& Path);
    void MakePendingLinks();
    // Makes the link of entry Index at Path, by the overwrite rule against
    // what stands there now; false after reporting the skip.
    bool PlaceLink(int32_t Index, String& Path, const String& Target);

    // The pipeline's reports.
    void CancelPoint() override;
    void OutputDelivered(int32_t Count, int64_t EntryDone, int64_t EntrySize) override;
    void DecoderOutOfMemory() override;

    const TSortedZip& FEntries;
    TRunOptions FOptions;
    TRunOutput* const FOutput;
    TRunEvents& FEvents;
    TEntryCipher& FCipher;
    TEntryFailure& FLastFailure;
    TArchiveReader FArchive;
    TEntryPipeline FPipeline;
    // The entry being extracted, with the sizes of its data as it is read.
    TZipEntry FEntry;

    int32_t FFilesDone = 0;
    bool FRetryEntry = false;
    // Bytes the run's entries hold, and those that came out while someone
    // listened.
    int64_t FTotalBytes = 0;
    int64_t FTotalBytesDone = 0;

    // Symbolic links of the run, made after every other entry so that no
    // entry can be redirected through one.
    struct TPendingLink {
        int32_t Index;
        String Path;
        String Target;
    };
    std::vector<TPendingLink> FPendingLinks;
    // A link is placed by the overwrite rule against what stands there then,
    // but never over a file a later entry put there (in directory order that
    // file would have replaced the link): the paths of queued links, and for
    // each the latest entry whose file went there after a link was queued.
    std::unordered_set<String> FPendingLinkPaths;
    std::unordered_map<String, int32_t> FFilesAfterLinks;
    // The folders the run writes into, kept open; those it made on record.
    std::shared_ptr<TOutputFolderCache> FOutputFolders;
    // The destination exists: made, when missing, for the run's first output.
    bool FDestinationMade = false;
};

} // namespace tamarack

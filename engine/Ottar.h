#pragma once
// The archive component: opens ZIP archives, lists their entries and
// extracts them. Every entry index is a position in the sorted list.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "archive/DirectoryReader.h"
#include "archive/ZipEntry.h"
#include "archive/SortedZip.h"
#include "engine/MaskSet.h"
#include "engine/methods/MemoryBudget.h"
#include "engine/crypto/TraditionalCipher.h"
#include "engine/run/RunEvents.h"
#include "engine/run/RunOptions.h"
#include "engine/run/RunTypes.h"
#include "engine/sets/ArchiveReader.h"
#include "engine/sets/SplitParts.h"
#include "platform/Classes.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace tamarack {

class TEndCentral;
class TMadeFolders;
class TOutputFolderCache;
class TEntryCipher;
class TStream;
class TRunOutput;
struct TRunSelection;

enum TIncompleteZipMode : int32_t { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
enum TMultiMode : int32_t { mmNone, mmSpan, mmBlocks };
enum TOperationMode : int32_t { omZip, omUnZip, omNone };

// What the programs give SetBufferedStreamSize: archive reads and large
// output files through fewer, larger system calls than the 8 KiB default
// (measured in bench/). Small files get buffers no larger than themselves.
constexpr int32_t ProgramStreamBufferSize = 256 * 1024;

using TStartUnzipInfo = std::function<void(TObject* Sender, int32_t NumFiles,
                                           int64_t TotalBytes, bool& StopNow)>;
using TStartUnZipEvent = std::function<void(TObject* Sender, int32_t FileIndex,
                                            String& FName, bool& Skip)>;
using TEndUnZipEvent = std::function<void(TObject* Sender, int32_t FileIndex,
                                          const String& FName)>;
using TPromptForOverwrite = std::function<void(TObject* Sender, bool& OverWriteIt,
                                               int32_t FileIndex, String& FName)>;
using TSkippingFile = std::function<void(TObject* Sender, TSkipReason Reason,
                                         const String& FName, int32_t FileIndex,
                                         bool& Retry)>;
using TBadPassword = std::function<void(TObject* Sender, int32_t FileIndex,
                                        RawBytes& NewPassword)>;
using TBadCRC = std::function<void(TObject* Sender, uint32_t CalcCRC,
                                   uint32_t StoredCRC, int32_t FileIndex)>;
using TIncompleteZip = std::function<void(TObject* Sender,
                                          TIncompleteZipMode& IncompleteMode)>;
using TGetNextDisk = std::function<void(TObject* Sender, int32_t NextDisk,
                                        String& FName)>;
using TUnZipComplete = std::function<void(TObject* Sender, int32_t FileCount)>;
using TGetNextBuffer = std::function<void(TObject* Sender, uint8_t*& Buffer,
                                          const String& FName, int32_t AmountUsed,
                                          int32_t BufferNum, bool& Quit)>;
using TDecryptEvent = std::function<void(TObject* Sender, uint8_t* buffer,
                                         int32_t length, const RawBytes& Password)>;
using TFilePercentDone = std::function<void(TObject* Sender, int32_t Percent)>;
using TTotalPercentDone = std::function<void(TObject* Sender, int32_t Percent)>;
using TFileNameForSplitPartEvent = std::function<void(
    TObject* Sender, String& FName, int32_t PartNum, TSplitPartType SplitType)>;
using THandleMessageEvent = std::function<void(
    TObject* Sender, int32_t MessageID, const String& Msg1, const String& Msg2,
    uint32_t flags, int32_t& Return)>;

class TOttar : public TComponent, public TDiskOpener, public TRunEvents {
public:
    explicit TOttar(TComponent* AOwner);
    ~TOttar() override;
    TOttar(const TOttar&) = delete;
    TOttar& operator=(const TOttar&) = delete;

    // Copies the settings and most events of another TOttar (not OnDecrypt,
    // OnHandleMessage, Password, OEMConvert, BlockMode, FlushFilesOnClose,
    // nor any archive state).
    void Assign(const TPersistent* Source) override;
    // After the settings were loaded from a stored description.
    virtual void Loaded();
    const char* ClassName() const override { return "TOttar"; }

    // ---- Version (fixed) ----
    int32_t ThisVersion() const { return FThisVersion; }
    void SetThisVersion(int32_t Value);
    int32_t ThisBuild() const { return FThisBuild; }
    void SetThisBuild(int32_t Value);
    const String& ThisReleaseLevel() const { return FThisReleaseLevel; }
    void SetThisReleaseLevel(const String& Value);

    // ---- Published settings ----
    const String& ZipName() const { return FZipName; }
    // A name ending in '?' asks through the file-open dialog; raises
    // EUserCanceled when it is cancelled. Another name drops the entries.
    virtual void SetZipName(const String& Value);
    const String& DestDir() const { return FDestDir; }
    const String& RootDir() const { return FRootDir; }
    // Also makes RootDir the only line of RelativePathList.
    void SetRootDir(const String& Value);
    TStringList& RelativePathList() { return FRelativePathList; }
    const TStringList& RelativePathList() const { return FRelativePathList; }
    TZipSortMode SortMode() const { return FSortMode; }
    // Takes effect at the next Sort or directory read.
    void SetSortMode(TZipSortMode Value) { FSortMode = Value; }
    bool RecreateDirs() const { return FReCreateDir; }
    void SetRecreateDirs(bool Value) { FReCreateDir = Value; }
    TUZOverwriteMode OverwriteMode() const { return FOverwriteMode; }
    void SetOverwriteMode(TUZOverwriteMode Value) { FOverwriteMode = Value; }
    TStringList& FilesList() { return FFilesList; }
    const TStringList& FilesList() const { return FFilesList; }
    bool DoAll() const { return FDoAll; }
    void SetDoAll(bool Value) { FDoAll = Value; }
    TIncompleteZipMode IncompleteZipMode() const { return FIncompleteZipMode; }
    void SetIncompleteZipMode(TIncompleteZipMode Value) { FIncompleteZipMode = Value; }
    bool KeepZipOpen() const { return FKeepZipOpen; }
    void SetKeepZipOpen(bool Value) { FKeepZipOpen = Value; }
    bool DoProcessMessages() const { return FDoProcessMessages; }
    void SetDoProcessMessages(bool Value) { FDoProcessMessages = Value; }
    bool RetainAttributes() const { return FRetainAttributes; }
    void SetRetainAttributes(bool Value) { FRetainAttributes = Value; }
    // Entries that hold a symbolic link become links (when their target
    // stays inside the destination); off, they become files holding the
    // target.
    bool RestoreSymlinks() const { return FRestoreSymlinks; }
    void SetRestoreSymlinks(bool Value) { FRestoreSymlinks = Value; }
    bool ReplaceReadOnly() const { return FReplaceReadOnly; }
    void SetReplaceReadOnly(bool Value) { FReplaceReadOnly = Value; }
    bool FlushFilesOnClose() const { return FFlushFilesOnClose; }
    void SetFlushFilesOnClose(bool Value) { FFlushFilesOnClose = Value; }
    TBlockMode BlockMode() const { return FBlockMode; }
    void SetBlockMode(TBlockMode Value) { FBlockMode = Value; }
    TOEMConvert OEMConvert() const { return FOEMConvert; }
    void SetOEMConvert(TOEMConvert Value) { FOEMConvert = Value; }
    // What the decoders' dictionaries, windows and models may take at once,
    // shared with every component given the same budget (by default the
    // process's one, a quarter of physical memory). An entry waits while
    // others hold too much of it, and one that needs more than all of it
    // fails. Null gives back the process's one.
    const std::shared_ptr<TMemoryBudget>& MemoryBudget() const { return FMemoryBudget; }
    void SetMemoryBudget(std::shared_ptr<TMemoryBudget> Value)
    {
        FMemoryBudget = Value != nullptr ? std::move(Value) : ProcessMemoryBudget();
    }
    // Threads for one entry: those of a decoder that splits it (bzip2), or from 2 a second one that
    // writes and checks a large entry while it decodes; 0 takes the cores. Runs side by side set it lower.
    int32_t DecoderThreads() const { return FDecoderThreads; }
    void SetDecoderThreads(int32_t Value) { FDecoderThreads = Value; }
    // The folders an extraction made and the names it used in them, shared
    // by the components that extract one archive side by side, so that none
    // looks at a name that no other can have used. While it has one, the
    // component's runs are parts of that extraction and keep their folders
    // open from one run to the next. Null: each run is an extraction.
    std::shared_ptr<TMadeFolders> MadeFolders() const;
    void SetMadeFolders(std::shared_ptr<TMadeFolders> Value);

    // ---- Events (raised only when assigned; Sender is this component) ----
    TStartUnzipInfo OnStartUnZipInfo;
    TStartUnZipEvent OnStartUnZip;
    TEndUnZipEvent OnEndUnZip;
    TPromptForOverwrite OnPromptForOverwrite;
    TSkippingFile OnSkippingFile;
    TBadPassword OnBadPassword;
    TBadCRC OnBadCRC;
    TIncompleteZip OnInCompleteZip;
    TGetNextDisk OnGetNextDisk;
    TUnZipComplete OnUnZipComplete;
    TGetNextBuffer OnGetNextBuffer;
    TDecryptEvent OnDecrypt;
    TFilePercentDone OnFilePercentDone;
    TTotalPercentDone OnTotalPercentDone;
    TFileNameForSplitPartEvent OnFileNameForSplitPart;
    THandleMessageEvent OnHandleMessage;

    // ---- Public properties ----
    TStream* ArchiveStream() const { return theZipFile; }
    // A caller's stream: never freed here. nullptr drops it.
    void SetArchiveStream(TStream* Value);
    int32_t Count() const;
    // Read from the archive on first use.
    RawBytes ZipComment();
    const RawBytes& Password() const { return FPassword; }
    void SetPassword(const RawBytes& Value) { FPassword = Value; }
    bool ZipHasComment() const;
    int32_t NumDisks() const { return FNumDisks; }
    // 0 when ZipName is empty.
    int64_t ZipSize();
    // Kept for callers that set it: the disks of a set here carry no volume
    // labels to check, so every disk offered is taken.
    virtual bool CheckDiskLabels() const { return FCheckDiskLabels; }
    virtual void SetCheckDiskLabels(bool Value) { FCheckDiskLabels = Value; }
    virtual TMultiMode MultiMode() const { return FMultiMode; }
    virtual void SetMultiMode(TMultiMode Value) { FMultiMode = Value; }
    bool Busy() const { return FBusy; }
    int32_t NumSelected() const { return FNumSelected; }
    int32_t BufferLength() const { return FBufferLength; }
    void SetBufferLength(int32_t Value) { FBufferLength = Value; }
    bool ImproperZip() const { return FImproperZip; }
    int32_t BufferedStreamSize() const { return FBufferedStreamSize; }
    void SetBufferedStreamSize(int32_t Value) { FBufferedStreamSize = Value; }
    bool EncryptBeforeCompress() const { return FEncryptBeforeCompress; }
    void SetEncryptBeforeCompress(bool Value) { FEncryptBeforeCompress = Value; }
    TOperationMode OperationMode() const { return FOperationMode; }
    // False when no directory has been read.
    bool isZip64() const;
    // Bytes in front of the archive (a stub) that its offsets leave out;
    // 0 when there are none or the directory was rebuilt.
    int64_t PrecedingBytes() const { return FPrecedingBytes; }
    // What the last directory read found short of refusing the archive:
    // warnings and damaged entries (which fail when extracted).
    const TDirectoryFindings& DirectoryFindings() const { return FDirectoryFindings; }

    // ---- Directory ----
    // Reads the archive's directory. Raises ENotAZipFile, EBadZipFile,
    // EUserCanceled or the stream's open error (after ClearZip); a missing
    // trailer in izAssumeMulti mode without a handler leaves no entries.
    // Fires OnInCompleteZip.
    void ReadZip();
    // Takes Source's directory, as read, instead of reading it again: the
    // entries are shared, read only, while Source or this holds them; the
    // selection and the runs' flags stay each component's own. For further
    // components on the same archive file (workers side by side).
    void ShareDirectoryOf(const TOttar& Source);
    // Forgets the archive (closes it unless it is a caller's stream).
    void ClearZip();
    void Sort(TZipSortMode SMode);
    // One lower-cased line per entry: name, flags, date, time, sizes, ratio,
    // method and directory.
    void FillList(TStringList& List);

    // ---- Entry queries (EListError "Index %d is out of range") ----
    // The header at Index of the sorted list.
    const TZipEntry& Entry(int32_t Index) const { return EntryAt(Index); }
    String EntryFileName(int32_t Index) const;
    String EntryPathName(int32_t Index) const;
    String EntryFullName(int32_t Index) const;
    // The current time when the stored stamp is not a valid date.
    TDateTime EntryDateTime(int32_t Index) const;
    int64_t EntryUncompressedSize(int32_t Index) const;
    bool EntryEncrypted(int32_t Index) const;
    // Read from the archive on first use.
    RawBytes EntryComment(int32_t Index);
    void SetEntryComment(int32_t Index, const RawBytes& Comment);
    void SetEntrySelected(int32_t Index, bool Value);
    bool EntrySelected(int32_t Index) const;
    // Taken by the current or last run.
    bool EntryMatched(int32_t Index) const;
    // The 12 bytes after the local header; zeros when not encrypted.
    RawBytes EntryDecryptHeader(int32_t Index);
    // Copies those 12 bytes to dhPtr.
    void GetDecryptHeaderPtr(int32_t Index, uint8_t* dhPtr);

    // ---- Decryption ----
    // Decrypts num_to_decrypt bytes of the current entry in place, with the
    // traditional keys or, for an AES entry, the AES context; continues
    // from the previous call. Nothing for a count of 0 or less.
    void decrypt_buff(uint8_t* bufptr, int32_t num_to_decrypt);
    // Sets the traditional keys from Passwrd, decrypts a copy of the 12-byte
    // header with them and answers its last byte, the check byte. The keys
    // are then ready for the entry's data.
    uint8_t DecryptHeaderByte(const RawBytes& Passwrd, DecryptHeaderType dh);
    uint8_t DecryptHeaderByteByPtr(const RawBytes& Passwrd, const uint8_t* dh);

    // ---- zlib helpers, for data outside any archive (ZLibHelpers.cpp) ----
    // HttpCompression: raw deflate data, without the zlib format's header
    // and trailer. Each raises EZDecompressionError: "error" for data zlib
    // refuses, "error: compressed data ends early" for a stream cut short,
    // "error: compressed data needs a preset dictionary".
    //
    // Decompresses inStream from its position into outStream, 32 KiB at a
    // time; bytes after the end of the compressed stream are not read as
    // part of it. Fires OnFilePercentDone after each read; raises
    // EUserCanceled on a cancel request and the streams' errors.
    void ZLibDecompressStream(TStream& inStream, TStream& outStream, bool HttpCompression);
    // Decompresses inSize bytes at inBuffer into a new block of exactly
    // outSize bytes, which the caller frees with std::free. outEstimate (0:
    // none) sizes the first block, which grows in steps of inSize rounded up
    // to 256 bytes. On an error no block is left: outBuffer is null.
    void ZLibDecompressBuffer(const uint8_t* inBuffer, int64_t inSize, uint8_t*& outBuffer,
                              int64_t& outSize, int64_t outEstimate, bool HttpCompression);
    // Decompresses the code units of s (two bytes each, low byte first); the
    // bytes that come out are the result's code units, and an odd last byte
    // becomes a last character of its own.
    String ZLibDecompressString(const String& s, bool HttpCompression);

    // ---- Control requests (callable from handlers while an operation runs) ----
    void CancelTheOperation();
    void PauseTheOperation();
    void RestartTheOperation();
    // Sleeps and processes messages until the pause request is cleared.
    void WaitWhilePaused();

    // ---- Messages needing the user ----
    // OnHandleMessage when assigned, else DefaultHandleMessage.
    int32_t HandleMessage(int32_t MessageID, const String& Msg1, const String& Msg2,
                          uint32_t flags);
    // A message box: Msg1 as text, Msg2 as caption; answers the button's number.
    int32_t DefaultHandleMessage(int32_t MessageID, const String& Msg1,
                                 const String& Msg2, uint32_t flags);

    // ---- Multi-disk ----
    // Opens part n (1-based) of the set as the archive stream and returns
    // it; CurrentDisk, ZipName and the archive's date follow. Split parts
    // are named by SplitPartName; other parts are asked for through
    // RequestNextDisk until a file is given. Raises EUserCanceled "User
    // canceled loading new disk." when the request gets an empty name, and
    // the open error of a missing part.
    TStream* OpenDisk(int32_t n) override;
    void AskForNewDisk(int32_t NewDisk);
    // The request without an OnGetNextDisk handler: for a spanned set the
    // question "Please insert disk N of the multi-disk set."; Cancel
    // empties FName.
    void DefaultGetNextDisk(TObject* Sender, int32_t NextDisk, String& FName);
    // Appends the part's extension to the stem in FName: ".001" ...
    // (bmClassic), or ".z01" ... and ".zip" for the last part of a run.
    void DefaultFileNameForSplitPart(TObject* Sender, String& FName, int32_t PartNum, TSplitPartType SplitType);

protected:
    // ---- Archive access shared by the engine files ----
    // Opens the archive when needed and reads its directory unless it is
    // already held and unchanged.
    void OpenZip();
    // Closes the archive unless KeepZipOpen or it is a caller's stream.
    void CloseZip();
    // Reads the trailer and central directory of S into the entry lists.
    // Raises ENotAZipFile, EIncompleteZip, EBadZipFile or EUserCanceled.
    void ReadDirectory(TStream* S);
    // Rebuilds the directory from the local headers of S; false when already
    // rebuilt or none is found.
    bool ScanLocalHeaders(TStream* S);
    void SetZipComment(const RawBytes& Comment);
    // New-disk event of the central-header reader.
    void OpenNextDisk(TStream*& S);
    // OnGetNextDisk when assigned, else DefaultGetNextDisk.
    void RequestNextDisk(int32_t NextDisk, String& FName);
    // OnFileNameForSplitPart when assigned, else DefaultFileNameForSplitPart.
    void SplitPartName(String& FName, int32_t PartNum, TSplitPartType SplitType);
    // Where the long loops let the user interface run: processes pending
    // messages (when DoProcessMessages), raises EUserCanceled on a cancel
    // request and waits out a pause request.
    void CheckCancelPoint();
    // The header at Index of sortfiles, after the range check.
    TZipEntry& EntryAt(int32_t Index) const;
    // Makes S the archive stream, owned by this component.
    void AdoptZipFile(std::unique_ptr<TStream> S);
    // Frees the archive stream unless it is a caller's; drops it either way.
    void DropZipFile();

    // ---- Archive state ----
    String FZipNameNoExtension;
    TStream* theZipFile = nullptr;     // the open archive: owned or a caller's
    std::unique_ptr<TStream> FOwnedZipFile;
    bool ArchiveIsStream = false;
    std::unique_ptr<TEndCentral> ecrec;
    // The entries, archive order; shared with the components that took
    // this one's directory.
    std::shared_ptr<TZipEntries> files;
    // files in the order of FSortMode; every entry index is a place in it.
    std::unique_ptr<TSortedZip> sortfiles;
    // This component's flags of each entry (by archive position), kept
    // apart from the entries, which other components may share.
    // A bit per entry each: a million entries take 250 KB.
    std::vector<bool> FSelectedEntries;
    std::vector<bool> FMatchedEntries;
    // Resets both for the entries read.
    void ClearEntryFlags();
    bool HasFlag(const std::vector<bool>& Flags, int32_t Index) const;
    void SetFlag(std::vector<bool>& Flags, int32_t Index, bool Value);
    TDateTime filesDate = 0;
    bool ZipIsBad = false;
    uint32_t CurrentDisk = 0;

    // ---- Decryption of the current entry ----
    std::unique_ptr<TEntryCipher> FCipher;

    // ---- Control state ----
    bool CancelOperation = false;
    bool PauseOperation = false;
    bool FBusy = false;
    TOperationMode FOperationMode = omZip;
    bool FDoProcessMessages = true;

    // The modification time of the archive file opened here, as a date-time.
    TDateTime ArchiveFileDate() const;

private:
    // Frees the entry lists.
    void DropEntries();
    TMultiMode ChooseMultiMode() const;
    // What the directory reader needs from the component.
    TReadingContext ReadingContext();
    // The side file holding a copy of the directory, its trailer read into
    // ecrec; null when there is none.
    std::unique_ptr<TStream> OpenSideFile();
    // ClearZip, then EBadZipFile "Not a valid zip file!" with the cause.
    [[noreturn]] void RefuseDirectory(const String& Cause);
    // Rebuilds the directory from the local headers of S, or refuses it
    // for Cause where that cannot be done.
    void RebuildOrRefuse(TStream* S, const String& Cause);
    // The directory reader's checks on the entries held, whose local
    // headers Archive holds (a single file); raises when the archive cannot
    // be read at all.
    void CheckDirectoryEntries(TStream& Archive, const TDirectoryLocation& Location, bool SideFileMode);
    // Reads the stored comments from S, leaving S wherever it ends up.
    RawBytes ReadStoredEntryComment(TStream& S, const TZipEntry& Header);
    RawBytes ReadStoredZipComment(TStream& S);
    // Opens the archive (reading its directory when needed) and runs Read on
    // it. However that ends, the archive goes back to where it was and is
    // closed again unless a set is open.
    void ReadFromArchive(const std::function<void(TStream&)>& Read);

    int32_t FThisVersion = 451;
    int32_t FThisBuild = 1;
    String FThisReleaseLevel = u"Release";
    String FZipName;
    String FDestDir;
    String FRootDir;
    TStringList FRelativePathList;
    TZipSortMode FSortMode = ByNone;
    bool FReCreateDir = false;
    TUZOverwriteMode FOverwriteMode = Prompt;
    TStringList FFilesList;
    // FilesList as the run matches it: every caller asks once per entry.
    mutable TMaskSet FFilesListMasks{FFilesList};
    bool FDoAll = false;
    TIncompleteZipMode FIncompleteZipMode = izAssumeMulti;
    bool FKeepZipOpen = false;
    bool FRetainAttributes = true;
    bool FRestoreSymlinks = true;
    bool FReplaceReadOnly = false;
    bool FFlushFilesOnClose = false;
    TBlockMode FBlockMode = bmStandard;
    TOEMConvert FOEMConvert = oemFlexible;
    std::shared_ptr<TMemoryBudget> FMemoryBudget = ProcessMemoryBudget();
    int32_t FDecoderThreads = 0;
    std::shared_ptr<TOutputFolderCache> FOutputFolders;
    RawBytes FPassword;
    int32_t FNumDisks = 1;
    int64_t FPrecedingBytes = 0;
    TDirectoryFindings FDirectoryFindings;
    bool FCheckDiskLabels = true;
    TMultiMode FMultiMode = mmNone;
    int32_t FNumSelected = 0;
    // Every selected entry lies between these (sorted indices), so that a
    // run of a few selected entries need not visit all the others.
    int32_t FSelectedFirst = INT32_MAX;
    int32_t FSelectedLast = -1;
    int32_t FBufferLength = 0;
    bool FImproperZip = false;
    int32_t FBufferedStreamSize = 8192;
    bool FEncryptBeforeCompress = false;

public:
    // ---- Extraction (Extract.cpp) ----
    // DestDir "?" asks for a folder; raises EUserCanceled when cancelled.
    void SetDestDir(const String& Value);
    // Copies the lines of Value into FilesList.
    void SetFilesList(const TStringList& Value) { FFilesList.Assign(&Value); }
    // Extracts the entries that FilesList names (all with DoAll) below
    // DestDir; answers how many succeeded. Raises the errors of ReadZip and
    // those that end a run: EUserCanceled (also for a disk of a set not
    // given), EFatalUnzipError, ECantWriteUCF, EConvertError (date rules),
    // and the open error of a missing part of a set.
    // Fires OnStartUnZipInfo, the per-entry and progress events and,
    // however the run ends, OnUnZipComplete.
    int32_t UnZip();
    // Whether a mask in FilesList matches the entry's stored name (DoAll
    // aside).
    bool FilesListNames(int32_t Index) const;
    // Whether the entry holds a symbolic link (by its Unix attributes).
    bool EntryIsLink(int32_t Index) const;
    // Where extracting entry Index writes, below DestDir as the settings
    // stand: its folders ('/'-separated, none without RecreateDirs) and its
    // name; ends in '/' for a folder entry. OnStartUnZip may still move it.
    String EntryOutputPath(int32_t Index) const;
    // As UnZip, for the entries whose Selected flag is set (then cleared).
    int32_t UnZipSelected();
    void ClearSelected();
    // Why the entry of the current run last reported as failed (OnBadCRC,
    // OnSkippingFile with srCreateError) or that ended the run with a write
    // error failed; efNone while the current entry has not failed.
    const TEntryFailure& LastEntryFailure() const { return FLastEntryFailure; }

    // ---- Extracting into a caller's stream or memory, testing (OtherTargets.cpp) ----
    // Extracts the entries the mask FName selects into theStream, each from
    // position 0 (several overwrite one another; a longer stream keeps its
    // length); answers how many succeeded, 0 for a mask of only spaces or
    // no stream. Raises what UnZip raises.
    int32_t UnZipToStream(TStream* theStream, const String& FName);
    // The same for entry Index and any other entry whose Selected flag is
    // set (every entry with DoAll). Raises EListError for a bad Index.
    int32_t UnZipToStreamByIndex(TStream* theStream, int32_t Index);
    // Extracts the entries FName selects into memory. A null Buffer gets the
    // memory allocated for the last entry whose data came out whole (its
    // size + 1 bytes, the last one 0; the caller frees it with std::free),
    // or stays null. A caller's Buffer must hold the entry, or BufferLength
    // bytes, which OnGetNextBuffer then takes buffer by buffer; a later
    // entry larger than the first one it held is skipped. A buffer taken
    // by OnGetNextBuffer is the handler's for that call only.
    int32_t UnZipToBuffer(uint8_t*& Buffer, const String& FName);
    // The same for entry Index (none below 0) and the Selected entries, or
    // every entry with DoAll.
    int32_t UnZipToBufferByIndex(uint8_t*& Buffer, int32_t Index);
    // Decodes and checks every entry (folder entries included) and stores
    // nothing; true when every entry passed and there was at least one.
    // Failures are reported through OnBadCRC and OnSkippingFile as in a run.
    bool CheckArchive();

private:
    // The settings a run works with, as they are now.
    TRunOptions RunOptions();
    // The lines of RelativePathList.
    std::vector<String> StrippedFolders() const;
    // Extracts the entries that FilesList names, or the selected ones.
    int32_t UnZipEntries(bool SelectedOnly);
    // One run over the open archive Stream into Output (null: files);
    // FilesList is empty afterwards.
    int32_t ExtractEntries(TStream* Stream, TRunOutput* Output, const TRunOptions& Options, bool SelectedOnly);
    // Marks the entries of the run and adds up their sizes; reads no entry data.
    TRunSelection SelectEntries(const TRunOptions& Options, bool SelectedOnly);
    void ForgetSelectedRange();
    // Opens the archive, lets Select choose the entries (FilesList is empty
    // then; true when only the selected ones are to go) and runs the
    // extraction into Output.
    int32_t ExtractToTarget(TRunOutput& Output, const TRunOptions& Options, const std::function<bool()>& Select);
    int32_t UnZipToMemory(uint8_t*& Buffer, const std::function<bool()>& Select);

    // ---- The run's events, raised as the component's (RunEvents.cpp) ----
    void CancelPoint() override;
    void RunStarting(int32_t Entries, int64_t TotalBytes, bool& StopNow) override;
    void EntryStarting(int32_t Index, String& Path, bool& Skip) override;
    void EntryDone(int32_t Index, const String& Path) override;
    void EntrySkipped(TSkipReason Reason, const String& Path, int32_t Index) override;
    void EntryFailed(uint32_t ComputedCrc, uint32_t StoredCrc, int32_t Index) override;
    bool NewPassword(int32_t Index, RawBytes& Password) override;
    bool MayOverwrite(String& Path, int32_t Index) override;
    void EntryProgress(int32_t Percent) override;
    bool ListensToTotal() const override;
    void TotalProgress(int32_t Percent) override;
    void UnknownMethod() override;
    void DecoderOutOfMemory() override;

    // The Retry argument of every OnSkippingFile in a run; never read back.
    bool FSkipRetry = false;
    TEntryFailure FLastEntryFailure;
};

} // namespace tamarack

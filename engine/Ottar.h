#pragma once
// The archive component: opens ZIP archives, lists their entries and
// extracts them. Every entry index is a position in the sorted list.

#include <cstdint>
#include <functional>
#include <memory>

#include "archive/DirectoryReader.h"
#include "archive/EntryHeader.h"
#include "archive/SortedZip.h"
#include "engine/EntryTarget.h"
#include "engine/TraditionalCipher.h"
#include "platform/Classes.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace tamarack {

class TEndCentral;
class TEntryOutputFile;
class TMemoryTarget;
class TLFNFileStream;
class TOutputFolder;
class TStream;
struct AesFileContext;
struct ExtractContext;

enum TUZOverwriteMode : int32_t { Prompt, Always, Never, ifNewer, ifOlder };
enum TSkipReason : int32_t {
    srBadPassword,
    srNoOverwrite,
    srFileOpenError,
    srCreateError,
    srExcludeList,
    srArchiveBitNotSet,
    srNoFileToFreshen,
    srSkippedInStartZip
};
enum TIncompleteZipMode : int32_t { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
enum TMultiMode : int32_t { mmNone, mmSpan, mmBlocks };
enum TSplitPartType : int32_t { spFirst, spMiddle, spLast };
enum TOperationMode : int32_t { omZip, omUnZip, omNone };
enum TBlockMode : int32_t { bmStandard, bmClassic };

// Why an entry failed: no decoder for its method, a CRC that does not
// match, more or less data than its stored size, data its decoder cannot
// read, a wrong password, an output file that cannot be made (a link or a
// folder in the way, no permission, ...) or written (the disk is full ...),
// a symbolic link that would lead outside the destination, or an entry the
// archive's directory or local header shows to be damaged.
enum TEntryFault : int32_t {
    efNone,
    efNoDecoder,
    efBadCRC,
    efSizeMismatch,
    efDecoderError,
    efBadPassword,
    efCannotCreate,
    efWriteError,
    efUnsafeLink,
    efDamaged
};
struct TEntryFailure {
    TEntryFault Fault = efNone;
    // One line for people, e.g. "CRC error (computed 1a2b3c4d, stored 00000000)".
    String Detail;
};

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

class TOttar : public TComponent {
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
    // Forgets the archive (closes it unless it is a caller's stream).
    void ClearZip();
    void Sort(TZipSortMode SMode);
    // One lower-cased line per entry: name, flags, date, time, sizes, ratio,
    // method and directory.
    void FillList(TStringList& List);

    // ---- Entry queries (EListError "Index %d is out of range") ----
    // The header at Index of the sorted list.
    const TZipHeaderInfo& Entry(int32_t Index) const { return EntryAt(Index); }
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
    TStream* OpenDisk(int32_t n);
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
    void OpenNextDisk(TObject* Sender, TStream*& S);
    // OnGetNextDisk when assigned, else DefaultGetNextDisk.
    void RequestNextDisk(int32_t NextDisk, String& FName);
    // OnFileNameForSplitPart when assigned, else DefaultFileNameForSplitPart.
    void SplitPartName(String& FName, int32_t PartNum, TSplitPartType SplitType);
    // Whether the disk offered as disk n carries its label.
    bool DiskLabelMatches(int32_t n);
    // Where the long loops let the user interface run: processes pending
    // messages (when DoProcessMessages), raises EUserCanceled on a cancel
    // request and waits out a pause request.
    void CheckCancelPoint();
    // The header at Index of sortfiles, after the range check.
    TZipHeaderInfo& EntryAt(int32_t Index) const;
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
    std::unique_ptr<TSortedZip> files;  // owns the headers, archive order
    // files itself when sorted ByNone, else a separate non-owning list.
    TSortedZip* sortfiles = nullptr;
    std::unique_ptr<TSortedZip> FSeparateSortFiles;
    TDateTime filesDate = 0;
    bool ZipIsBad = false;
    uint32_t CurrentDisk = 0;
    std::unique_ptr<TZipHeaderInfo> file_info;

    // ---- Decryption state of the current entry (Decryption.cpp) ----
    DecryptKey Key{};
    std::unique_ptr<AesFileContext> zcx;
    // Reads the traditional header at the position of S and lowers
    // file_info's compressed size by 12; answers the decrypted check byte,
    // or -1 when the entry's data has no room for the header or fewer than
    // 12 bytes came.
    int32_t ReadDecryptHeaderByte(const RawBytes& Password, TStream& S);
    // Reads salt and verifier at the position of S and derives file_info's
    // keys into zcx. True when the verifier matches: the stream then stands
    // after it and the compressed size is lower by salt + 12. False (stream
    // and size as they were) for another verifier, a refused password or
    // strength, or data too short to hold salt, verifier and code.
    bool CheckAesPassword(const RawBytes& Password, TStream& S);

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
    RawBytes ReadStoredEntryComment(TStream& S, const TZipHeaderInfo& Header);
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
    bool FDoAll = false;
    TIncompleteZipMode FIncompleteZipMode = izAssumeMulti;
    bool FKeepZipOpen = false;
    bool FRetainAttributes = true;
    bool FRestoreSymlinks = true;
    bool FReplaceReadOnly = false;
    bool FFlushFilesOnClose = false;
    TBlockMode FBlockMode = bmStandard;
    TOEMConvert FOEMConvert = oemFlexible;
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

private:
    // ---- Extraction pipeline (Pipeline.cpp, Inflate.cpp) ----
    friend struct ExtractContext;

protected:
    // Running CRC-32 register of the current entry's output.
    uint32_t Crc32Val = 0xFFFFFFFF;
    // Target of the run; neither flag means output files.
    bool MemZipping = false;
    bool StreamZipping = false;
    // Decode, count and check, but store nothing.
    bool FTestMode = false;
    // Memory target: the caller's buffer (null: memory is allocated for each
    // entry), what it holds (-1: not known until its first entry), and the
    // memory allocated for the last entry whose data came out whole.
    uint8_t* MemBuffer = nullptr;
    int64_t FMemBufferCapacity = -1;
    TOwnedMemory FEntryMemory;
    // Run totals behind OnTotalPercentDone.
    int64_t TotalUncompressedSize = 0;
    int64_t TotalBytesDone = 0;

public:
    // ---- Extraction driver and entry extraction (Extract.cpp, ExtractEntry.cpp) ----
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
    // Raises EListError for a bad Index.
    void ResetFileIsOK(int32_t Index);

protected:
    // One run over the open archive Stream; FilesList is empty afterwards.
    int32_t ExtractEntries(TStream* Stream);
    // Extracts entry Index of sortfiles; sets Context.RetryEntry when the
    // entry must run again. Raises what ends the run; the output file of an
    // entry that ends that way is removed first.
    void ExtractOneEntry(int32_t Index, ExtractContext& Context);
    // Takes the current entry off the run's total.
    void DropFromTotals();
    // Neither a caller's stream, memory nor the test is the run's target.
    bool ExtractsToFiles() const;

    // Set during a selected-only run.
    bool UnZippingSelected = false;
    // Opens the archive, lets Select choose the entries (FilesList is empty
    // then) and runs the extraction with TargetFlag set; restores the flags
    // whatever happens.
    int32_t ExtractToTarget(bool& TargetFlag, const std::function<void()>& Select);
    int32_t UnZipToMemory(uint8_t*& Buffer, const std::function<void()>& Select);
    // Stream target: the caller's stream the entry is written to.
    TStream* ZipStream = nullptr;

private:
    // ---- Extraction driver and entry extraction (Extract.cpp, ExtractEntry.cpp) ----
    void SelectEntries(ExtractContext& Context);
    void ForgetSelectedRange();
    void RunEntries(ExtractContext& Context);
    // The output folder of file_info, ending in '/'.
    String EntryOutputDir() const;
    // DestDir ready to take a relative path: ending in '/', or empty for
    // the current directory.
    String DestinationFolder() const;
    void StripRelativePath(String& Dir) const;
    void ExtractDirectoryEntry();
    // Reads the local header (opening the entry's disk of a set) and leaves
    // the context's source where the entry's data starts. A local header
    // without its signature makes the entry damaged (the answer). Raises
    // EFatalUnzipError when the archive ends before the header does.
    TEntryFailure LocateEntryData(ExtractContext& Context);
    // Reports the current entry as failed before any of its data was read.
    void FailBeforeData(TEntryFailure Failure, int32_t Index);
    // The folder of Path, reached from the destination without links and
    // made where missing; null after reporting the skip.
    std::shared_ptr<TOutputFolder> OpenOutputFolder(const String& Path, int32_t Index, ExtractContext& Context);
    // The overwrite rule for what stands at Path in Folder: nothing there,
    // a file to replace, or refused after reporting the skip. Never writes
    // through a link or over a folder.
    enum TWriteDecision { wdRefused, wdNewFile, wdReplace };
    TWriteDecision MayWriteOutput(const TOutputFolder& Folder, String& Path, int32_t Index);
    bool AskToOverwrite(String& Path, int32_t Index);
    // The output file under its temporary name, after the overwrite rule;
    // null after reporting the skip.
    std::unique_ptr<TEntryOutputFile> CreateOutputFile(std::shared_ptr<TOutputFolder> Folder, String& Path,
                                                       int32_t Index, ExtractContext& Context);
    // The memory target of the current entry; null after reporting the skip
    // of an entry larger than the caller's buffer.
    std::unique_ptr<TMemoryTarget> NewMemoryTarget(int32_t Index, ExtractContext& Context);
    // Keeps the memory allocated for the entry for the caller when
    // DecodedWhole, frees it otherwise; a caller's buffer (or the one a
    // buffer taker swapped in) stays the run's buffer.
    void KeepEntryMemory(TMemoryTarget& Memory, bool DecodedWhole);
    // False when the entry's method has no decoder.
    bool DecodeEntryData(ExtractContext& Context);
    // The failure of an entry whose decoder ended normally: too little data
    // or a CRC that does not match; efNone when it passed.
    TEntryFailure JudgeOutput(const ExtractContext& Context) const;
    // Queues a symbolic-link entry whose target came out whole, when the
    // target stays inside the destination; reports the skip otherwise.
    void QueueLink(int32_t Index, const String& Path, const RawBytes& Target, ExtractContext& Context);
    // Makes the links the run queued.
    void MakePendingLinks(ExtractContext& Context);
    // The mode the entry's output file gets.
    mode_t OutputFileMode() const;
    // Date and attributes, then the final name; false after reporting the
    // skip when the name cannot be taken.
    bool PutOutputFileInPlace(TEntryOutputFile& File, const String& Path, int32_t Index);
    // The method's decoder, with the failures that end only this entry
    // turned into answers.
    TEntryFailure RunDecoder(ExtractContext& Context);

    // ---- Password steps (PasswordCheck.cpp) ----
    bool IsAesEntry() const;
    // Bytes in front of the entry's data: 12, salt + 2 for AES, or 0.
    int32_t EncryptionHeaderLength() const;
    // Checks Password on the encryption header where the context's source
    // stands, asking OnBadPassword for others while it fails. True with the
    // source on the first data byte; false after reporting the skip.
    bool CheckEntryPassword(int32_t Index, ExtractContext& Context);
    bool PasswordAccepted(TStream& S);
    // True when OnBadPassword gave a different password, now Password.
    bool AskForNewPassword(int32_t Index);
    // After decoding: whether the entry's stored authentication code is the
    // one of all its data.
    bool AuthenticateAesEntry(ExtractContext& Context);
    // What a failed encrypted entry is reported as: a wrong password where
    // that may be the cause.
    TEntryFailure JudgeEncryptedEntry(TEntryFailure Failure, bool MacGood) const;
    // A new password runs the entry again; none skips it.
    void ReportBadPassword(int32_t Index, ExtractContext& Context);
    void SkipEntry(TSkipReason Reason, const String& FName, int32_t Index);

    // The Retry argument of every OnSkippingFile in a run; never read back.
    bool FSkipRetry = false;
    TEntryFailure FLastEntryFailure;
};

} // namespace tamarack

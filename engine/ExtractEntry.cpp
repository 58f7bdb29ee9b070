// TOttar: extracting one entry (ExtractOneEntry): its target, the overwrite
// rules, the output file, the method dispatch, the verdict and the finishing.
#include "engine/Ottar.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <span>

#include "archive/BufferStream.h"
#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "archive/ZipRecords.h"
#include "engine/EntryTarget.h"
#include "engine/Exceptions.h"
#include "engine/ExtractContext.h"
#include "engine/Messages.h"
#include "engine/Methods.h"
#include "engine/OutputFile.h"
#include "engine/OutputPath.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// The overwrite question is cut to this many characters.
constexpr size_t MaxOverwriteQuestionLength = 300;

TDateTime StampToDateTime(uint32_t Stamp)
{
    TDateTime result;
    if (!DosDateTimeToDateTime(Stamp, result))
        throw EConvertError(u"Invalid argument to date encode");
    return result;
}

// Below 0 when the existing file is older than the entry, 0 when both are
// the same at the two-second steps of DOS stamps, above 0 when it is newer.
int CompareFileWithEntry(time_t FileModified, uint32_t EntryStamp)
{
    const TDateTime entryDate = StampToDateTime(EntryStamp);
    const int64_t fileStamp = UnixTimeToDosDateTime(FileModified);
    if (fileStamp != -1) {
        const TDateTime fileDate = StampToDateTime(uint32_t(fileStamp));
        return fileDate < entryDate ? -1 : (fileDate > entryDate ? 1 : 0);
    }
    // A file dated before 1980 or after 2107 has no DOS stamp, yet it is
    // plainly older or newer than any entry; that must not end the run.
    return FileModified < DosDateTimeToUnixTime(EntryStamp) ? -1 : 1;
}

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

// Made on a Unix host with the file type "symbolic link": the data is the
// link's target.
bool IsLinkEntry(const TZipHeaderInfo& Entry)
{
    return ((Entry.external_file_attributes() >> 16) & S_IFMT) == S_IFLNK;
}

// What stands where an output file must go, in words for the user.
const char16_t* InTheWay(TNameKind Kind)
{
    switch (Kind) {
    case nkLink: return u"a symbolic link is in the way";
    case nkFolder: return u"a folder is in the way";
    default: return u"something other than a file is in the way";
    }
}

} // namespace

bool TOttar::EntryIsLink(int32_t Index) const
{
    return IsLinkEntry(EntryAt(Index));
}

void TOttar::ExtractOneEntry(int32_t Index, ExtractContext& Context)
{
    Context.RetryEntry = false;
    FLastEntryFailure = {};
    file_info->Assign(&EntryAt(Index));
    if (!file_info->Damage().empty()) {
        FailBeforeData({efDamaged, file_info->Damage()}, Index);
        return;
    }
    if (file_info->filename().empty()) {
        ExtractDirectoryEntry();
        ++Context.FilesDone;
        return;
    }
    const bool toFiles = ExtractsToFiles();
    if (TEntryFailure failure = LocateEntryData(Context); failure.Fault != efNone) {
        FailBeforeData(std::move(failure), Index);
        return;
    }
    const ExtractContext::TArchivePlace dataStart = Context.Place();
    String path;
    if (toFiles)
        path = EntryOutputDir() + SafeFileName(file_info->filename());

    bool skip = false;
    if (OnStartUnZip)
        OnStartUnZip(this, Index, path, skip);
    if (skip)
        return;
    std::shared_ptr<TOutputFolder> folder;
    if (toFiles) {
        folder = OpenOutputFolder(path, Index, Context);
        if (!folder)
            return;
    }
    // The encryption header follows the local name and extra field; a wrong
    // password is caught here, before any output file exists.
    Context.GoTo(dataStart);
    if (file_info->Encrypted() && !CheckEntryPassword(Index, Context))
        return;
    const ExtractContext::TArchivePlace firstDataByte = Context.Place();

    std::unique_ptr<TEntryOutputFile> outputFile;
    TMemoryStream linkTarget;
    const bool asLink = folder && FRestoreSymlinks && IsLinkEntry(*file_info);
    std::unique_ptr<TEntryTarget> target;
    TMemoryTarget* memory = nullptr;
    if (FTestMode) {
        target = std::make_unique<TDiscardTarget>();
    } else if (StreamZipping) {
        // Not sized ahead: a stream that holds more keeps its length and is
        // overwritten from the start, an empty one grows with the data.
        ZipStream->SetPosition(0);
        target = std::make_unique<TStreamTarget>(*ZipStream);
    } else if (MemZipping) {
        auto memoryTarget = NewMemoryTarget(Index, Context);
        if (!memoryTarget)
            return;
        memory = memoryTarget.get();
        target = std::move(memoryTarget);
    } else if (asLink) {
        // Held in memory until the end of the run, so never longer than a path.
        if (file_info->uncompressed_size() > PATH_MAX) {
            FLastEntryFailure = {efUnsafeLink, u"its target is longer than any path"};
            SkipEntry(srCreateError, path, Index);
            return;
        }
        if (MayWriteOutput(*folder, path, Index) == wdRefused)
            return;
        target = std::make_unique<TStreamTarget>(linkTarget);
    } else {
        outputFile = CreateOutputFile(std::move(folder), path, Index, Context);
        if (!outputFile)
            return;
        target = std::make_unique<TStreamTarget>(outputFile->Stream());
    }
    Context.Target = target.get();
    TScopeExit dropTarget([&Context] { Context.Target = nullptr; });
    Context.StartEntry();

    // An entry passes only when its decoder ended normally, exactly its
    // stored size came out and the CRC matches; a stored CRC of 0 is no
    // pass of its own (it matches only data whose CRC is 0).
    TEntryFailure failure;
    bool bufferCancelled = false;
    bool macGood = true;
    try {
        Context.GoTo(firstDataByte);
        failure = RunDecoder(Context);
        if (IsAesEntry())
            macGood = AuthenticateAesEntry(Context);
        if (outputFile)
            outputFile->WriteOutPending();
    } catch (const ECanceledUnzipToBuffer&) {
        bufferCancelled = true;
    } catch (const ECantWriteUCF& e) {
        // Dropping the output file removes what was written of it.
        FLastEntryFailure = {efWriteError, SysErrorMessage(e.SystemError())};
        throw;
    }
    Crc32Val = ~Crc32Val;
    if (memory) {
        // Memory that holds the whole data as decoded is kept, also when
        // only its check fails; memory with less or more is not.
        const bool decodedWhole = failure.Fault == efNone && !bufferCancelled
            && Context.EntryBytesOut == file_info->uncompressed_size();
        KeepEntryMemory(*memory, decodedWhole);
    }
    if (failure.Fault == efNone && !bufferCancelled)
        failure = JudgeOutput(Context);
    if (file_info->Encrypted() && !bufferCancelled)
        failure = JudgeEncryptedEntry(std::move(failure), macGood);
    const bool passed = failure.Fault == efNone;
    if (outputFile && passed && !PutOutputFileInPlace(*outputFile, path, Index))
        return;
    outputFile.reset();

    if (passed && asLink) {
        const std::vector<uint8_t>& linkData = linkTarget.Data();
        QueueLink(Index, path, RawBytes(linkData.begin(), linkData.end()), Context);
        return;
    }
    if (passed) {
        if (OnEndUnZip)
            OnEndUnZip(this, Index, path);
        ++Context.FilesDone;
        return;
    }
    FLastEntryFailure = std::move(failure);
    if (FLastEntryFailure.Fault == efBadPassword)
        ReportBadPassword(Index, Context);
    else if (OnBadCRC)
        OnBadCRC(this, Crc32Val, file_info->crc32(), Index);
}

std::unique_ptr<TMemoryTarget> TOttar::NewMemoryTarget(int32_t Index, ExtractContext& Context)
{
    const int64_t size = file_info->uncompressed_size();
    const bool handOver = FBufferLength > 0 && OnGetNextBuffer;
    if (handOver) {
        const String name = file_info->directory() + file_info->filename();
        auto give = [this, &Context, name](uint8_t*& Buffer, int32_t AmountUsed, bool& Quit) {
            ++Context.BuffersHandedOver;
            OnGetNextBuffer(this, Buffer, name, AmountUsed, Context.BuffersHandedOver, Quit);
        };
        if (MemBuffer == nullptr)
            FEntryMemory.reset();
        return std::make_unique<TMemoryTarget>(MemBuffer, FBufferLength, size, give);
    }
    if (MemBuffer == nullptr) {
        // Each entry gets memory of its own; only the last one kept reaches
        // the caller.
        FEntryMemory.reset();
        return std::make_unique<TMemoryTarget>(size);
    }
    // A caller's buffer holds what it was asked to hold: the buffer length,
    // or else the first entry put into it.
    if (FMemBufferCapacity < 0)
        FMemBufferCapacity = FBufferLength > 0 ? FBufferLength : size;
    if (size > FMemBufferCapacity) {
        FLastEntryFailure = {efCannotCreate, u"the entry is larger than the buffer given for it"};
        SkipEntry(srCreateError, file_info->directory() + file_info->filename(), Index);
        return nullptr;
    }
    return std::make_unique<TMemoryTarget>(MemBuffer, FMemBufferCapacity, size);
}

void TOttar::KeepEntryMemory(TMemoryTarget& Memory, bool DecodedWhole)
{
    TOwnedMemory allocated = Memory.TakeAllocated();
    if (allocated) {
        if (DecodedWhole)
            FEntryMemory = std::move(allocated);
        return;
    }
    // A caller's buffer, or the one a buffer taker swapped in: it stays the
    // buffer of the next entry.
    if (MemBuffer != nullptr)
        MemBuffer = Memory.Buffer();
}

TEntryFailure TOttar::RunDecoder(ExtractContext& Context)
{
    try {
        if (!DecodeEntryData(Context))
            return {efNoDecoder, u"unsupported compression method"};
    } catch (const EBiggerThanUncompressed&) {
        return {efSizeMismatch, u"the data is longer than its stored size"};
    } catch (const EEntryDataError& e) {
        return {efDecoderError, e.Message()};
    }
    return {};
}

TEntryFailure TOttar::JudgeOutput(const ExtractContext& Context) const
{
    if (Context.EntryBytesOut != file_info->uncompressed_size())
        return {efSizeMismatch, u"the data is shorter than its stored size"};
    // AES entries that store a CRC of 0 leave the check to their
    // authentication code, which covers the same data.
    const bool crcLeftToMac = IsAesEntry() && file_info->crc32() == 0;
    if (Crc32Val != file_info->crc32() && !crcLeftToMac) {
        char text[64];
        std::snprintf(text, sizeof text, "CRC error (computed %08x, stored %08x)", Crc32Val,
                      file_info->crc32());
        return {efBadCRC, Utf8ToUtf16(text)};
    }
    return {};
}

void TOttar::ExtractDirectoryEntry()
{
    if (!ExtractsToFiles())
        return;
    const String folder = EntryOutputDir();
    // The destination itself is not the entry's to change (a directory
    // entry reaches it when folders are not recreated).
    if (folder.empty() || folder == DestinationFolder())
        return;
    std::unique_ptr<TOutputFolder> opened;
    try {
        opened = OpenFolderOf(folder, DestinationFolder(), FReCreateDir);
    } catch (const EOutputPathError&) {
        // Not there and not to be made, or a link in the way: a folder
        // entry has nothing of its own to lose.
        return;
    }
    struct stat status {};
    if (FRetainAttributes && fstat(opened->Handle(), &status) == 0)
        opened->SetMode(ModeFromAttributes(FolderAttributes(file_info->external_file_attributes()),
                                           status.st_mode & 07777));
}

void TOttar::FailBeforeData(TEntryFailure Failure, int32_t Index)
{
    // No byte was decoded: the CRC of nothing.
    Crc32Val = 0;
    FLastEntryFailure = std::move(Failure);
    if (OnBadCRC)
        OnBadCRC(this, Crc32Val, file_info->crc32(), Index);
    DropFromTotals();
}

TEntryFailure TOttar::LocateEntryData(ExtractContext& Context)
{
    const int64_t offset = file_info->relative_offset();
    if (offset < 0)
        throw EFatalUnzipError(PrematureEndMsg);
    Context.GoTo({ecrec->this_disk() != 0 ? file_info->disk_number_start() : CurrentDisk, offset});
    uint8_t raw[LocalFileHeaderSize];
    if (Context.ReadAcrossDisks(raw, LocalFileHeaderSize) != LocalFileHeaderSize)
        throw EFatalUnzipError(PrematureEndMsg);
    // Only the lengths are used: the local name and extra field may differ
    // in size from the central ones.
    const local_file_header lrec = ParseLocalFileHeader(std::span<const uint8_t, LocalFileHeaderSize>(raw));
    if (lrec.Signature.Sig != LocalFileHeaderSig)
        return {efDamaged, u"its local header is missing or damaged"};
    Context.SkipAcrossDisks(int64_t(lrec.filename_length) + lrec.extra_field_length);
    return {};
}

std::shared_ptr<TOutputFolder> TOttar::OpenOutputFolder(const String& Path, int32_t Index,
                                                        ExtractContext& Context)
{
    try {
        return Context.OutputFolders.Open(Path, DestinationFolder(), true);
    } catch (const EOutputPathError& e) {
        FLastEntryFailure = {efCannotCreate, e.Message()};
        SkipEntry(srCreateError, Path, Index);
        return nullptr;
    }
}

TOttar::TWriteDecision TOttar::MayWriteOutput(const TOutputFolder& Folder, String& Path, int32_t Index)
{
    struct stat existing {};
    const TNameKind kind = Folder.KindOf(NameOfPath(Path), &existing);
    if (kind == nkNone)
        return wdNewFile;
    // Never written through, whatever the overwrite rule says.
    if (kind != nkFile) {
        FLastEntryFailure = {efCannotCreate, InTheWay(kind)};
        SkipEntry(srCreateError, Path, Index);
        return wdRefused;
    }
    // A read-only file refuses to be replaced, as it does where the
    // attributes come from; a superuser could otherwise replace it.
    if ((existing.st_mode & S_IWUSR) == 0 && !FReplaceReadOnly) {
        FLastEntryFailure = {efCannotCreate, u"the existing file is read-only"};
        SkipEntry(srCreateError, Path, Index);
        return wdRefused;
    }
    bool overwrite = false;
    switch (FOverwriteMode) {
    case Always:
        return wdReplace;
    case Prompt:
        overwrite = AskToOverwrite(Path, Index);
        break;
    case ifNewer:
    case ifOlder: {
        const int fileAgainstEntry = CompareFileWithEntry(existing.st_mtime, file_info->last_mod_file_date_time());
        overwrite = FOverwriteMode == ifNewer ? fileAgainstEntry < 0 : fileAgainstEntry > 0;
        break;
    }
    default:
        break;
    }
    if (!overwrite) {
        SkipEntry(srNoOverwrite, Path, Index);
        return wdRefused;
    }
    return wdReplace;
}

bool TOttar::AskToOverwrite(String& Path, int32_t Index)
{
    bool overwrite = false;
    if (OnPromptForOverwrite) {
        OnPromptForOverwrite(this, overwrite, Index, Path);
        return overwrite;
    }
    String question = LoadMessage(ReplaceExistingMsg) + EntryFileName(Index) + u"?";
    if (question.size() > MaxOverwriteQuestionLength)
        question.resize(MaxOverwriteQuestionLength);
    return HandleMessage(FileExistsAlertMsg, question, LoadMessage(FileExistsAlertMsg), mbYesNo) == idYes;
}

std::unique_ptr<TEntryOutputFile> TOttar::CreateOutputFile(std::shared_ptr<TOutputFolder> Folder,
                                                           String& Path, int32_t Index, ExtractContext& Context)
{
    if (NameOfPath(Path).empty()) {
        FLastEntryFailure = {efCannotCreate, u"the entry names a folder, not a file"};
        SkipEntry(srCreateError, Path, Index);
        return nullptr;
    }
    // A small file needs no more buffer than its size; allocating the full
    // buffer for each of many small files costs more than it saves. The
    // file is not sized ahead: a lying stored size would make a sparse giant.
    const auto bufferSize = int32_t(Min64(FBufferedStreamSize, Max64(file_info->uncompressed_size(), 1)));
    auto create = [&](bool Replaces) {
        return std::make_unique<TEntryOutputFile>(Folder, NameOfPath(Path), Replaces, OutputFileMode(), bufferSize);
    };
    try {
        // Most files are new: creating one exclusively finds out whether
        // something stands there in the same call.
        try {
            return create(false);
        } catch (const ENameTaken&) {
        }
        const String asked = Path;
        TWriteDecision decision = MayWriteOutput(*Folder, Path, Index);
        if (decision == wdRefused)
            return nullptr;
        // The overwrite question may have moved the file elsewhere, where
        // something may stand: it is written as if it replaced a file.
        if (Path != asked) {
            Folder = OpenOutputFolder(Path, Index, Context);
            if (!Folder)
                return nullptr;
            decision = wdReplace;
        }
        return create(decision == wdReplace);
    } catch (const EOutputPathError& e) {
        FLastEntryFailure = {efCannotCreate, e.Message()};
        SkipEntry(srCreateError, Path, Index);
        return nullptr;
    }
}

bool TOttar::DecodeEntryData(ExtractContext& Context)
{
    const TCompressionMethod* method = FindCompressionMethod(file_info->compression_method());
    if (method == nullptr || method->Decoder == nullptr) {
        if (!FTestMode)
            HandleMessage(UnknownMethodMsg, LoadMessage(UnknownMethodMsg), LoadMessage(ZipErrorMsg), mbOK);
        return false;
    }
    (Context.*method->Decoder)();
    return true;
}

void TOttar::QueueLink(int32_t Index, const String& Path, const RawBytes& Target, ExtractContext& Context)
{
    const String target = FromUtf8(Target);
    const String destination = DestinationFolder();
    const String folder = FolderOfPath(Path);
    if (folder.compare(0, destination.size(), destination) != 0
        || !LinkStaysInside(folder.substr(destination.size()), target)) {
        FLastEntryFailure = {efUnsafeLink, u"its target \"" + target + u"\" would lead outside the destination"};
        SkipEntry(srCreateError, Path, Index);
        return;
    }
    Context.PendingLinks.push_back({Index, Path, target});
}

void TOttar::MakePendingLinks(ExtractContext& Context)
{
    for (const ExtractContext::TPendingLink& link : Context.PendingLinks) {
        CheckCancelPoint();
        file_info->Assign(&EntryAt(link.Index));
        try {
            OpenFolderOf(link.Path, DestinationFolder(), true)->PlaceLink(NameOfPath(link.Path), link.Target);
        } catch (const EOutputPathError& e) {
            FLastEntryFailure = {efCannotCreate, e.Message()};
            SkipEntry(srCreateError, link.Path, link.Index);
            continue;
        }
        if (OnEndUnZip)
            OnEndUnZip(this, link.Index, link.Path);
        ++Context.FilesDone;
    }
    Context.PendingLinks.clear();
}

mode_t TOttar::OutputFileMode() const
{
    return FRetainAttributes ? ModeFromAttributes(int32_t(file_info->external_file_attributes()), NewFileMode())
                             : NewFileMode();
}

bool TOttar::PutOutputFileInPlace(TEntryOutputFile& File, const String& Path, int32_t Index)
{
    const time_t modified = DosDateTimeToUnixTime(SanitizeDosDateTime(file_info->last_mod_file_date_time()));
    try {
        File.PutInPlace(modified, FFlushFilesOnClose);
        return true;
    } catch (const EOutputPathError& e) {
        FLastEntryFailure = {efCannotCreate, e.Message()};
        SkipEntry(srCreateError, Path, Index);
        return false;
    }
}

void TOttar::SkipEntry(TSkipReason Reason, const String& FName, int32_t Index)
{
    if (OnSkippingFile)
        OnSkippingFile(this, Reason, FName, Index, FSkipRetry);
    DropFromTotals();
}

} // namespace tamarack

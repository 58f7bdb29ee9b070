// TOttar: reading the central directory, rebuilding it from the local
// headers, and sorting the entries.
#include "engine/Ottar.h"

#include <functional>
#include <limits>
#include <memory>

#include "archive/BufferStream.h"
#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "archive/ZipRecords.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "platform/DateTime.h"
#include "platform/ScopeExit.h"

namespace tamarack {

namespace {

// Self-extracting archives keep their stub in front; no stub is shorter, so
// the scan of one skips it.
inline constexpr int64_t SelfExtractorStubSize = 14000;
// The scan lets the user interface run once per this many bytes searched.
inline constexpr int64_t ScanCheckInterval = 10240;
// Extension of the side file that may hold a copy of the directory.
inline constexpr char16_t SideFileExtension[] = u".zfc";

// Moves S to Offset, or to its end when Offset lies outside it, so that a
// lying offset makes the next header read fail instead of the seek.
void SeekWithin(TStream& S, int64_t Offset)
{
    const int64_t size = S.Size();
    S.Seek(Offset >= 0 && Offset <= size ? Offset : size, soBeginning);
}

bool IsRecordSignature(uint32_t Value)
{
    return Value == LocalFileHeaderSig || Value == CentralFileHeaderSig || Value == EndCentralSig
        || Value == Zip64EndCentralSig;
}

// Whether a data descriptor ends at RecordStart and counts exactly the bytes
// from DataStart to itself; if so Header takes its CRC and sizes. The four
// layouts, longest first: with or without the signature, 32- or 64-bit sizes.
bool TakeDescriptorBefore(TStream& S, int64_t DataStart, int64_t RecordStart, TZipHeaderInfo& Header)
{
    struct TLayout { int32_t Length; bool Signed; bool Wide; };
    static constexpr TLayout Layouts[] = {{24, true, true}, {20, false, true},
                                          {16, true, false}, {12, false, false}};
    for (const TLayout& layout : Layouts) {
        const int64_t at = RecordStart - layout.Length;
        uint8_t raw[24];
        if (at < DataStart || S.Seek(at, soBeginning) != at
            || ReadFully(S, raw, layout.Length) != layout.Length)
            continue;
        const uint8_t* p = raw;
        if (layout.Signed) {
            if (GetLE32(p) != DataDescriptorSig)
                continue;
            p += 4;
        }
        const uint64_t compressed = layout.Wide ? GetLE64(p + 4) : GetLE32(p + 4);
        const uint64_t uncompressed = layout.Wide ? GetLE64(p + 12) : GetLE32(p + 8);
        if (compressed != uint64_t(at - DataStart) || uncompressed > uint64_t(std::numeric_limits<int64_t>::max()))
            continue;
        Header.Setcrc32(GetLE32(p));
        Header.Setcompressed_size(int64_t(compressed));
        Header.Setuncompressed_size(int64_t(uncompressed));
        return true;
    }
    return false;
}

// A streamed entry (descriptor bit set, sizes 0 in its local header) says how
// long it is only behind its data. Searches from DataStart for the next
// record whose descriptor just before it fits, so that the scan can go on
// there and the entry gets its real sizes. Returns that record's position,
// or -1 when no record fits.
int64_t FindStreamedEntryEnd(TStream& S, int64_t DataStart, TZipHeaderInfo& Header,
                             const std::function<void()>& CheckCancel)
{
    S.Seek(DataStart, soBeginning);
    int64_t position = DataStart;
    uint32_t lastFour = 0;
    uint8_t byte = 0;
    while (S.Read(&byte, 1) == 1) {
        ++position;
        lastFour = lastFour >> 8 | uint32_t(byte) << 24;
        if ((position - DataStart) % ScanCheckInterval == 0)
            CheckCancel();
        if (position - DataStart < 4 || !IsRecordSignature(lastFour))
            continue;
        if (TakeDescriptorBefore(S, DataStart, position - 4, Header))
            return position - 4;
        S.Seek(position, soBeginning);
    }
    return -1;
}

// Whether the data of one entry reaches into the next one on its disk or, on
// a single file, into the directory at DirectoryStart (-1: not checked).
// Entries is in archive order (by disk, then offset). Each entry is taken to
// end no earlier than its local header plus its compressed data: names and
// extra fields only make it longer, so no sound archive is refused.
bool EntriesOverlap(const TSortedZip& Entries, int64_t DirectoryStart)
{
    for (int32_t i = 0; i < Entries.Count(); ++i) {
        const TZipHeaderInfo& entry = *Entries.Header(i);
        int64_t end;
        if (__builtin_add_overflow(entry.relative_offset(), LocalFileHeaderSize + entry.compressed_size(), &end))
            return true;
        if (i + 1 < Entries.Count()) {
            const TZipHeaderInfo& next = *Entries.Header(i + 1);
            if (next.disk_number_start() == entry.disk_number_start() && next.relative_offset() < end)
                return true;
        } else if (DirectoryStart >= 0 && end > DirectoryStart) {
            return true;
        }
    }
    return false;
}

// Whether an entry of a set of disks claims to start on a disk after the
// last one (the set's disk count). Single archives ignore the field.
bool EntryOnMissingDisk(const TSortedZip& Entries, uint32_t LastDisk)
{
    if (LastDisk == 0)
        return false;
    for (int32_t i = 0; i < Entries.Count(); ++i)
        if (Entries.Header(i)->disk_number_start() > LastDisk)
            return true;
    return false;
}

} // namespace

std::unique_ptr<TZipHeaderInfo> TOttar::NewHeader() const
{
    auto header = std::make_unique<TZipHeaderInfo>();
    header->SetOEMConvert(FOEMConvert);
    return header;
}

TMultiMode TOttar::ChooseMultiMode() const
{
    // Parts on removable media would be a spanned set; this system has no
    // removable drives, so the parts are files side by side.
    return mmBlocks;
}

void TOttar::ReadDirectory(TStream* S)
{
    TScopeExit restoreMode([this, mode = FOperationMode] { FOperationMode = mode; });
    FOperationMode = omUnZip;
    filesDate = ArchiveIsStream ? Now() : ArchiveFileDate();
    // Whether the entries had to be rebuilt is a fact about the entries held.
    DropEntries();
    ZipIsBad = false;

    bool found = ecrec->ReadFromStream(*S);
    if (found && ecrec->start_central_disk() > ecrec->this_disk())
        found = false;
    if (!found)
        ecrec->Clear();

    std::unique_ptr<TStream> sideFile;
    if (!found && !ArchiveIsStream) {
        const String sideName = ReplaceExtension(FZipName, SideFileExtension);
        if (FilePresent(sideName)) {
            sideFile = std::make_unique<TLFNFileStream>(sideName, fmOpenArchive, false,
                                                        FBufferedStreamSize);
            if (ecrec->ReadFromStream(*sideFile)) {
                found = true;
                S = sideFile.get();
            } else {
                sideFile.reset();
                ecrec->Clear();
            }
        }
    }
    const bool sideFileMode = sideFile != nullptr;

    if (found && ecrec->Zip64RecordImpossible(S->Size())) {
        // Its counts and offsets would hide every real entry: the directory
        // is damaged, and only a rebuild asked for may look past it.
        if (FIncompleteZipMode != izAssumeBad || !ScanLocalHeaders(S)) {
            ClearZip();
            throw EBadZipFile(NotAValidZipMsg);
        }
    } else if (found) {
        CurrentDisk = sideFileMode ? 0 : ecrec->this_disk();
        // Known before another disk is opened: it decides the last part's name.
        FNumDisks = int32_t(ecrec->this_disk() + 1);
        if (ecrec->this_disk() == 0)
            FMultiMode = mmNone;
        else if (FMultiMode == mmNone)
            FMultiMode = ChooseMultiMode();
        if (ecrec->num_entries() > 0) {
            if (!sideFileMode && FMultiMode != mmNone && ecrec->start_central_disk() != CurrentDisk)
                S = OpenDisk(int32_t(ecrec->start_central_disk() + 1));
            SeekWithin(*S, sideFileMode ? 0 : ecrec->offset_central());
        }
    } else {
        if (OnInCompleteZip)
            OnInCompleteZip(this, FIncompleteZipMode);
        if (FIncompleteZipMode == izAssumeNotAZip)
            throw ENotAZipFile(NotAValidZipMsg);
        if (FIncompleteZipMode != izAssumeBad)
            throw EIncompleteZip(IncompleteZipMsg);
        if (!ScanLocalHeaders(S)) {
            ClearZip();
            throw EBadZipFile(NotAValidZipMsg);
        }
    }

    if (!files) {
        files = std::make_unique<TSortedZip>(dupError);
        sortfiles = files.get();
    }
    FNumDisks = int32_t(ecrec->this_disk() + 1);

    // One central header per turn. The count comes from the trailer and may
    // lie: every header added has been read from the file, so the lists grow
    // only with what the file really holds.
    TNewDiskEvent nextDisk = [this](TObject* Sender, TStream*& Stream) {
        OpenNextDisk(Sender, Stream);
    };
    TZipHeaderInfo* previous = nullptr;
    uint16_t previousExtraLength = 0;
    for (int64_t i = 0; i < ecrec->num_entries();) {
        CheckCancelPoint();
        auto header = NewHeader();
        const bool changeDisks = FMultiMode != mmNone && !ZipIsBad;
        bool read = header->ReadCentralFromStream(S, changeDisks ? nextDisk : nullptr);
        if (!read && previousExtraLength > 0) {
            // Some writers announce an extra field they never wrote.
            previous->SetCextra_field_length(0);
            S->Seek(-int64_t(previousExtraLength), soCurrent);
            previous = nullptr;
            read = header->ReadCentralFromStream(S, changeDisks ? nextDisk : nullptr);
        }
        previousExtraLength = 0;

        if (!read) {
            if (ZipIsBad)
                break;
            if (FMultiMode == mmNone && ScanLocalHeaders(S)) {
                i = 0;
                continue;
            }
            ClearZip();
            throw EBadZipFile(NotAValidZipMsg);
        }

        const int64_t skipAfterName =
            int64_t(header->Cextra_field_length()) + header->file_comment_length();
        if (ZipIsBad) {
            // A rebuilt directory: the central header names an entry the scan
            // found, or one it missed, which stays out.
            int32_t index = 0;
            if (files->Search(header.get(), index)) {
                TZipHeaderInfo* existing = files->Header(index);
                const int64_t offset = existing->relative_offset();
                existing->Assign(header.get());
                existing->Setrelative_offset(offset);
                previous = existing;
            }
            S->Seek(skipAfterName, soCurrent);
            ++i;
            continue;
        }

        TZipHeaderInfo* added = header.get();
        try {
            files->AddObject(header.release());  // the list frees a refused header
        } catch (const EListError&) {
            if (ScanLocalHeaders(S)) {
                i = 0;
                continue;
            }
            ClearZip();
            throw EBadZipFile(NotAValidZipMsg);
        }
        // A side file's offsets do not fit the archive: its comment is read
        // while it is here. On a set the reader took it along already.
        if (sideFileMode && added->HasComment()) {
            const int64_t resume = S->Position();
            added->SetNewFileComment(ReadStoredEntryComment(*S, *added));
            S->Seek(resume, soBeginning);
        }
        if (!changeDisks)
            S->Seek(skipAfterName, soCurrent);
        if (added->Cextra_field_length() > 0) {
            previous = added;
            previousExtraLength = added->Cextra_field_length();
        }
        ++i;
    }

    // As with the entry comments: the archive comment of a set lies on its
    // last part, and a side file's position means nothing in the archive.
    if ((ecrec->this_disk() > 0 || sideFileMode) && ecrec->ZipHasComment()) {
        if (!sideFileMode && ecrec->this_disk() != CurrentDisk)
            S = OpenDisk(int32_t(ecrec->this_disk() + 1));
        const bool modified = ecrec->Modified();
        SetZipComment(ReadStoredZipComment(*S));
        ecrec->SetModified(modified);
    }
    CurrentDisk = sideFileMode ? 0 : ecrec->this_disk();
    const bool directoryOnThisFile = !sideFileMode && !ZipIsBad && ecrec->this_disk() == 0;
    if (EntryOnMissingDisk(*files, ecrec->this_disk())) {
        ClearZip();
        throw EBadZipFile(NotAValidZipMsg);
    }
    if (EntriesOverlap(*files, directoryOnThisFile ? ecrec->offset_central() : -1)) {
        ClearZip();
        throw EOverlappingEntries(OverlappingEntriesMsg);
    }
    Sort(FSortMode);
}

bool TOttar::ScanLocalHeaders(TStream* S)
{
    if (ZipIsBad)
        return false;
    ZipIsBad = true;
    FImproperZip = true;
    DropEntries();

    const bool selfExtractor = CompareTextNoCase(ExtensionOfPath(FZipName), u".EXE") == 0;
    S->Seek(selfExtractor ? SelfExtractorStubSize : 0, soBeginning);

    // A local header starts 50 4B 03 04 and its version-needed word has a
    // high byte (host system) below 10; anything else is data.
    static constexpr uint8_t Signature[] = {0x50, 0x4B, 0x03, 0x04};
    int matched = 0;
    int64_t searched = 0;
    for (;;) {
        uint8_t byte = 0;
        if (S->Read(&byte, 1) != 1)
            return false;
        if (++searched % ScanCheckInterval == 0)
            CheckCancelPoint();
        if (matched < 4) {
            if (byte == Signature[matched])
                ++matched;
            else
                matched = byte == Signature[0] ? 1 : 0;
        } else if (matched == 4) {
            matched = 5;  // low byte of the version: any value
        } else if (byte < 10) {
            break;
        } else {
            matched = 0;
        }
    }
    S->Seek(-6, soCurrent);

    files = std::make_unique<TSortedZip>(dupError);
    sortfiles = files.get();
    const int64_t streamSize = S->Size();
    bool descriptorSearchFailed = false;
    for (;;) {
        auto header = NewHeader();
        if (!header->ReadLocalFromStream(*S))
            break;
        CheckCancelPoint();
        // Clamped to the end: a size no file can have ends the scan there.
        const int64_t dataSize = header->compressed_size();
        const int64_t afterName = S->Position();
        const int64_t room = streamSize > afterName ? streamSize - afterName : 0;
        int64_t next =
            dataSize < 0 || dataSize > room
                ? streamSize
                : afterName + Min64(header->Lextra_field_length() + dataSize +
                                        (header->HasDescriptor() ? DataDescriptorSize : 0),
                                    room);
        // A search that finds nothing has read to the end of the file; one
        // such search per scan keeps a file of many hollow entries linear.
        if (header->HasDescriptor() && dataSize == 0 && !descriptorSearchFailed) {
            const int64_t streamedEnd =
                FindStreamedEntryEnd(*S, afterName + header->Lextra_field_length(), *header,
                                     [this] { CheckCancelPoint(); });
            if (streamedEnd >= 0)
                next = streamedEnd;
            else
                descriptorSearchFailed = true;
        }
        try {
            files->AddObject(header.release());
        } catch (const EListError&) {
            // Offsets are kept in 32 bits: beyond 4 GiB two headers can meet.
            break;
        }
        S->Seek(next, soBeginning);
    }

    ecrec->Setthis_disk(0);
    CurrentDisk = 0;
    ecrec->Setoffset_central(S->Position());
    ecrec->Setnum_entries(Count());
    FNumDisks = 1;
    return true;
}

void TOttar::Sort(TZipSortMode SMode)
{
    FSeparateSortFiles.reset();
    sortfiles = files.get();
    if (SMode != ByNone && files) {
        auto sorted = std::make_unique<TSortedZip>(dupAccept);
        sorted->SetDestroyObjects(false);
        sorted->SetSortMode(SMode);
        for (int32_t i = 0; i < files->Count(); ++i)
            sorted->AddObject(files->Header(i));
        FSeparateSortFiles = std::move(sorted);
        sortfiles = FSeparateSortFiles.get();
    }
    FSortMode = SMode;
    // The selected entries may now stand anywhere.
    if (FSelectedLast >= 0) {
        FSelectedFirst = 0;
        FSelectedLast = Count() - 1;
    }
}

} // namespace tamarack

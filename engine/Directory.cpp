// TOttar: the directory read through the directory reader's stages (with the
// side file, sets of disks and the rebuild), and sorting the entries.
#include "engine/Ottar.h"

#include <memory>

#include "archive/BufferStream.h"
#include "archive/DirectoryReader.h"
#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "platform/DateTime.h"
#include "platform/ScopeExit.h"

namespace tamarack {

namespace {

// Self-extracting archives keep their stub in front; no stub is shorter, so
// the scan of one skips it.
inline constexpr int64_t SelfExtractorStubSize = 14000;
// Extension of the side file that may hold a copy of the directory.
inline constexpr char16_t SideFileExtension[] = u".zfc";

constexpr char16_t EmptyFileText[] = u"empty file, not a ZIP archive";
constexpr char16_t NoEndRecordText[] = u"no end of central directory record";
constexpr char16_t NothingToRebuildText[] = u"no end of central directory record and no local header";
constexpr char16_t ImpossibleZip64Text[] = u"the Zip64 end record names a directory that cannot be";

// Moves S to Offset, or to its end when Offset lies outside it, so that a
// lying offset makes the next header read fail instead of the seek.
void SeekWithin(TStream& S, int64_t Offset)
{
    const int64_t size = S.Size();
    S.Seek(Offset >= 0 && Offset <= size ? Offset : size, soBeginning);
}

} // namespace

TReadingContext TOttar::ReadingContext()
{
    TReadingContext context;
    context.OEMConvert = FOEMConvert;
    context.CheckCancel = [this] { CheckCancelPoint(); };
    return context;
}

TMultiMode TOttar::ChooseMultiMode() const
{
    // Parts on removable media would be a spanned set; this system has no
    // removable drives, so the parts are files side by side.
    return mmBlocks;
}

std::unique_ptr<TStream> TOttar::OpenSideFile()
{
    const String sideName = ReplaceExtension(FZipName, SideFileExtension);
    if (ArchiveIsStream || !FilePresent(sideName))
        return nullptr;
    auto sideFile = std::make_unique<TLFNFileStream>(sideName, fmOpenArchive, false, FBufferedStreamSize);
    if (LocateDirectory(*sideFile, *ecrec).Found)
        return sideFile;
    ecrec->Clear();
    return nullptr;
}

void TOttar::RefuseDirectory(const String& Cause)
{
    ClearZip();
    throw EBadZipFile(NotAValidZipMsg, Cause);
}

void TOttar::RebuildOrRefuse(TStream* S, const String& Cause)
{
    // On a set the local headers of the other parts are out of reach.
    if (FMultiMode != mmNone || !ScanLocalHeaders(S))
        RefuseDirectory(Cause);
}

void TOttar::ReadDirectory(TStream* S)
{
    TScopeExit restoreMode([this, mode = FOperationMode] { FOperationMode = mode; });
    FOperationMode = omUnZip;
    filesDate = ArchiveIsStream ? Now() : ArchiveFileDate();
    // Whether the entries had to be rebuilt is a fact about the entries held.
    DropEntries();
    // Entries half read are no entries: a raise on the way drops them, so
    // entries held always have their sorted view.
    bool complete = false;
    TScopeExit dropUnlessComplete([this, &complete] {
        if (!complete)
            DropEntries();
    });
    ZipIsBad = false;
    FPrecedingBytes = 0;
    FDirectoryFindings.clear();

    TDirectoryLocation location = LocateDirectory(*S, *ecrec);
    // A caller's empty stream is an empty archive; an empty file is none.
    if (location.EmptyFile && !ArchiveIsStream)
        throw EEmptyArchiveFile(NotAValidZipMsg, EmptyFileText);
    if (location.Found && ecrec->start_central_disk() > ecrec->this_disk()) {
        location = TDirectoryLocation();
        ecrec->Clear();
    }
    std::unique_ptr<TStream> sideFile = location.Found ? nullptr : OpenSideFile();
    const bool sideFileMode = sideFile != nullptr;
    if (sideFileMode) {
        S = sideFile.get();
        location = TDirectoryLocation();
        location.Found = true;
    }

    TReadingContext context = ReadingContext();
    if (location.Found && location.ImpossibleZip64Record) {
        // Its counts and offsets would hide every real entry: only a
        // rebuild asked for may look past it.
        if (FIncompleteZipMode != izAssumeBad)
            RefuseDirectory(ImpossibleZip64Text);
        RebuildOrRefuse(S, ImpossibleZip64Text);
    } else if (location.Found) {
        CurrentDisk = sideFileMode ? 0 : ecrec->this_disk();
        // Known before another disk is opened: it decides the last part's name.
        FNumDisks = int32_t(ecrec->this_disk() + 1);
        if (ecrec->this_disk() == 0)
            FMultiMode = mmNone;
        else if (FMultiMode == mmNone)
            FMultiMode = ChooseMultiMode();
        const bool onDisks = !sideFileMode && FMultiMode != mmNone;
        if (onDisks && ecrec->num_entries() > 0 && ecrec->start_central_disk() != CurrentDisk)
            S = OpenDisk(int32_t(ecrec->start_central_disk() + 1));
        SeekWithin(*S, location.DirectoryStart);
        if (onDisks)
            context.NextDisk = [this](TStream*& Stream) { OpenNextDisk(Stream); };
        files = std::make_shared<TZipEntries>();
        FDirectoryFindings = ReadCentralHeaders(S, location, *ecrec, context, *files);
        if (const TDirectoryFinding* untrusted = FirstFinding(FDirectoryFindings, cwUntrusted)) {
            const String cause = untrusted->Text;
            FDirectoryFindings.clear();
            RebuildOrRefuse(S, cause);
        }
    } else {
        if (OnInCompleteZip)
            OnInCompleteZip(this, FIncompleteZipMode);
        if (FIncompleteZipMode == izAssumeNotAZip)
            throw ENotAZipFile(NotAValidZipMsg, NoEndRecordText);
        if (FIncompleteZipMode != izAssumeBad)
            throw EIncompleteZip(IncompleteZipMsg);
        RebuildOrRefuse(S, NothingToRebuildText);
    }
    FNumDisks = int32_t(ecrec->this_disk() + 1);

    // A side file's positions mean nothing in the archive: its comments are
    // read while it is here. On a set the reader took them along already.
    if (sideFileMode)
        for (int32_t i = 0; i < files->Count(); ++i)
            if (TZipEntry& entry = (*files)[i]; entry.HasComment())
                entry.SetNewFileComment(ReadStoredEntryComment(*S, entry));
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
    // theZipFile holds the entries, also when a side file held the directory.
    CheckDirectoryEntries(*theZipFile, location, sideFileMode);
    if (!ZipIsBad && !sideFileMode)
        FPrecedingBytes = location.Shift;
    ClearEntryFlags();
    Sort(FSortMode);
    complete = true;
}

void TOttar::ShareDirectoryOf(const TOttar& Source)
{
    ClearZip();
    FZipName = Source.FZipName;
    FZipNameNoExtension = Source.FZipNameNoExtension;
    ecrec->Assign(Source.ecrec.get());
    files = Source.files;
    // The date the directory was read at: a later change of the archive
    // makes the next run read it again, as it would the source's.
    filesDate = Source.filesDate;
    ZipIsBad = Source.ZipIsBad;
    FImproperZip = Source.FImproperZip;
    FNumDisks = Source.FNumDisks;
    FMultiMode = Source.FMultiMode;
    CurrentDisk = Source.CurrentDisk;
    FPrecedingBytes = Source.FPrecedingBytes;
    FDirectoryFindings = Source.FDirectoryFindings;
    ClearEntryFlags();
    Sort(Source.FSortMode);
}

void TOttar::CheckDirectoryEntries(TStream& Archive, const TDirectoryLocation& Location, bool SideFileMode)
{
    TArchiveBounds bounds;
    if (ecrec->this_disk() > 0) {
        bounds.LastDisk = ecrec->this_disk();
    } else {
        bounds.ArchiveSize = Archive.Size();
        bounds.LocalHeaders = &Archive;
        if (!ZipIsBad && !SideFileMode)
            bounds.DirectoryStart = Location.DirectoryStart;
    }
    const TDirectoryFindings findings = CheckEntries(*files, bounds);
    FDirectoryFindings.insert(FDirectoryFindings.end(), findings.begin(), findings.end());
    if (const TDirectoryFinding* refused = FirstFinding(FDirectoryFindings, cwRefused)) {
        const TDirectoryFinding finding = *refused;
        if (finding.Cause != dcSharedData)
            RefuseDirectory(finding.Text);
        ClearZip();
        throw EOverlappingEntries(OverlappingEntriesMsg, finding.Text);
    }
}

bool TOttar::ScanLocalHeaders(TStream* S)
{
    if (ZipIsBad)
        return false;
    ZipIsBad = true;
    FImproperZip = true;
    DropEntries();

    const bool selfExtractor = CompareTextNoCase(ExtensionOfPath(FZipName), u".EXE") == 0;
    const TReadingContext context = ReadingContext();
    TRecoveredDirectory recovered = RecoverFromLocalHeaders(*S, selfExtractor ? SelfExtractorStubSize : 0, context);
    if (!recovered.Entries)
        return false;
    files = std::move(recovered.Entries);
    ecrec->Setthis_disk(0);
    CurrentDisk = 0;
    ecrec->Setoffset_central(recovered.StoppedAt);
    ecrec->Setnum_entries(Count());
    FNumDisks = 1;
    // An archive that lacks only its trailer has its directory right
    // after the last entry, with the names and comments to take.
    S->Seek(recovered.StoppedAt, soBeginning);
    TakeCentralHeadersAfterScan(*S, context, *files);
    return true;
}

void TOttar::Sort(TZipSortMode SMode)
{
    sortfiles = files ? std::make_unique<TSortedZip>(*files, SMode) : nullptr;
    FSortMode = SMode;
    // The selected entries may now stand anywhere.
    if (FSelectedLast >= 0) {
        FSelectedFirst = 0;
        FSelectedLast = Count() - 1;
    }
}

} // namespace tamarack

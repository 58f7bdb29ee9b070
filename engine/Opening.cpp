// TOttar: naming the archive, the archive stream, OpenZip, CloseZip,
// ClearZip and ReadZip.
#include "engine/Ottar.h"

#include <sys/stat.h>

#include <ctime>
#include <utility>

#include "archive/BufferStream.h"
#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "archive/VolumeStream.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

inline constexpr double SecondsPerDay = 86400.0;
// Days from 1899-12-30 (date-time zero) to 1970-01-01 (the system's epoch).
inline constexpr double UnixEpochAsDateTime = 25569.0;

// Local wall-clock time of a file stamp as a date-time, to the nanosecond so
// that a rewrite within the same second still counts as a change.
TDateTime ToLocalDateTime(const timespec& Stamp)
{
    tm local{};
    localtime_r(&Stamp.tv_sec, &local);
    const double seconds =
        double(Stamp.tv_sec + local.tm_gmtoff) + double(Stamp.tv_nsec) / 1e9;
    return seconds / SecondsPerDay + UnixEpochAsDateTime;
}

// The path without the extension of its file name: everything before the
// first '.' of the name, so "a.tar.zip" becomes "a".
String WithoutExtension(const String& Path)
{
    const size_t nameStart = Path.find_last_of(PathDelim);
    const size_t firstDot = Path.find(u'.', nameStart == String::npos ? 0 : nameStart + 1);
    return firstDot == String::npos ? Path : Path.substr(0, firstDot);
}

} // namespace

void TOttar::SetZipName(const String& Value)
{
    // File names differ by case here: a.zip is not A.zip.
    if (Value == FZipName)
        return;
    String name = Value;
    if (!name.empty() && name.back() == u'?') {
        const String folder = DirectoryOfPath(name.substr(0, name.size() - 1));
        String chosen = DirectoryPresent(folder) ? folder : String(1, PathDelim);
        if (!UserInterface().OpenFileDialog(LoadMessage(OpenZipTitleMsg),
                                            LoadMessage(OpenZipFilterMsg), chosen))
            throw EUserCanceled(CanceledZipNameMsg);
        name = chosen;
    }
    FZipName = name;
    FZipNameNoExtension = WithoutExtension(name);
    DropEntries();
    filesDate = 0;
    ecrec->Clear();
    DropZipFile();
    ZipIsBad = false;
    ArchiveIsStream = false;
}

void TOttar::SetArchiveStream(TStream* Value)
{
    if (Value) {
        ClearZip();
        theZipFile = Value;
        FKeepZipOpen = true;
        ArchiveIsStream = true;
    } else {
        DropZipFile();
        ClearZip();
        ArchiveIsStream = false;
    }
}

void TOttar::AdoptZipFile(std::unique_ptr<TStream> S)
{
    FOwnedZipFile = std::move(S);
    theZipFile = FOwnedZipFile.get();
}

void TOttar::DropZipFile()
{
    // A caller's stream is only forgotten; FOwnedZipFile never holds one.
    theZipFile = nullptr;
    FOwnedZipFile.reset();
}

TDateTime TOttar::ArchiveFileDate() const
{
    if (const auto* volumes = dynamic_cast<const TVolumeStream*>(theZipFile))
        return ToLocalDateTime(volumes->Modified());
    const auto* file = dynamic_cast<const TLFNFileStream*>(theZipFile);
    struct stat status {};
    if (!file || fstat(file->Handle(), &status) != 0)
        return 0;
    return ToLocalDateTime(status.st_mtim);
}

void TOttar::OpenZip()
{
    if (!theZipFile)
        AdoptZipFile(OpenArchiveStream(FZipName, FFlushFilesOnClose, FBufferedStreamSize));
    if (files && (ArchiveIsStream || ArchiveFileDate() == filesDate))
        return;
    ReadDirectory(theZipFile);
}

void TOttar::CloseZip()
{
    if (!FKeepZipOpen && !ArchiveIsStream)
        DropZipFile();
}

void TOttar::ClearZip()
{
    if (!ArchiveIsStream)
        DropZipFile();
    DropEntries();
    ecrec->Clear();
    ZipIsBad = false;
    filesDate = 0;
    FNumDisks = 1;
    FMultiMode = mmNone;
    if (!ArchiveIsStream) {
        FZipName.clear();
        FZipNameNoExtension.clear();
    }
}

void TOttar::DropEntries()
{
    sortfiles.reset();
    files.reset();
    FSelectedEntries.clear();
    FMatchedEntries.clear();
    FNumSelected = 0;
    ForgetSelectedRange();
}

void TOttar::ReadZip()
{
    CancelOperation = false;
    FImproperZip = false;
    TScopeExit restore([this, busy = FBusy, mode = FOperationMode] {
        FOperationMode = mode;
        FBusy = busy;
    });
    FBusy = true;
    FOperationMode = omUnZip;
    TScopeExit close([this] { CloseZip(); });

    // A handler of OnInCompleteZip may keep asking for another try (say,
    // after the last part of a set was copied in); each try reads afresh.
    // A try that finds the archive as the one before could only end the same
    // way, so retrying stops there instead of spinning for ever.
    auto archiveState = [this] {
        if (ArchiveIsStream)
            return std::pair<int64_t, int64_t>(theZipFile ? theZipFile->Size() : -1, 0);
        struct stat status {};
        if (stat(Utf16ToUtf8(FZipName).c_str(), &status) != 0)
            return std::pair<int64_t, int64_t>(-1, 0);
        return std::pair<int64_t, int64_t>(status.st_size,
                                           status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
    };
    for (;;) {
        const auto before = archiveState();
        try {
            OpenZip();
            return;
        } catch (const EIncompleteZip&) {
            if (!ArchiveIsStream)
                DropZipFile();
            if (!OnInCompleteZip || archiveState() == before)
                return;
        } catch (...) {
            ClearZip();
            throw;
        }
        try {
            CheckCancelPoint();
        } catch (...) {
            ClearZip();
            throw;
        }
    }
}

int32_t TOttar::Count() const
{
    return files ? files->Count() : 0;
}

} // namespace tamarack

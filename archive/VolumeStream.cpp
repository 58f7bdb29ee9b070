#include "archive/VolumeStream.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "archive/BufferStream.h"
#include "archive/DirectoryReader.h"
#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// Splitters number from 001 at least; fewer digits than that ("a.1") are
// too common in names that are not volumes. More than nine would not fit
// the numbers counted here.
inline constexpr size_t FewestDigits = 3;
inline constexpr size_t MostDigits = 9;

// "dir/a.zip.001" names a first part: its stem is "dir/a.zip." and its
// numbers have three digits.
struct TVolumeNaming {
    String Stem;
    size_t Digits = 0;

    String PartName(uint32_t Number) const
    {
        const String number = IntToStr(Number);
        return Stem + String(Digits - std::min(Digits, number.size()), u'0') + number;
    }
    bool HasRoomFor(uint32_t Number) const { return IntToStr(Number).size() <= Digits; }
};

bool IsDigit(char16_t C)
{
    return C >= u'0' && C <= u'9';
}

std::optional<TVolumeNaming> FirstPartNaming(const String& Path)
{
    size_t digits = 0;
    while (digits < Path.size() && IsDigit(Path[Path.size() - 1 - digits]))
        ++digits;
    if (digits < FewestDigits || digits > MostDigits || digits + 1 >= Path.size())
        return std::nullopt;
    const size_t dot = Path.size() - digits - 1;
    // A name that is only ".001" has no stem to name the other parts by.
    if (Path[dot] != u'.' || Path[dot - 1] == PathDelim)
        return std::nullopt;
    const String number = Path.substr(dot + 1);
    if (number.find_first_not_of(u'0') != number.size() - 1 || number.back() != u'1')
        return std::nullopt;
    return TVolumeNaming{Path.substr(0, dot + 1), digits};
}

// The smallest number above After that a part of the set in the stem's
// folder carries; 0 when there is none.
uint32_t NextExistingNumber(const TVolumeNaming& Naming, uint32_t After)
{
    const String folder = DirectoryOfPath(Naming.Stem);
    const std::string prefix = Utf16ToUtf8(NameOfPath(Naming.Stem));
    DIR* dir = opendir(folder.empty() ? "." : Utf16ToUtf8(folder).c_str());
    if (!dir)
        return 0;
    TScopeExit close([dir] { closedir(dir); });
    uint32_t found = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + Naming.Digits || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string number = name.substr(prefix.size());
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const auto value = uint32_t(std::stoul(number));
        if (value > After && (found == 0 || value < found))
            found = value;
    }
    return found;
}

// A trailer whose directory is where it says, on a single file: a whole
// archive, whatever numbered files lie beside it.
bool HoldsWholeArchive(TStream& S)
{
    TEndCentral trailer;
    const TDirectoryLocation location = LocateDirectory(S, trailer);
    return location.DirectoryFound && trailer.this_disk() == 0;
}

} // namespace

bool FindSetPart(const String& Name, struct stat& Info)
{
    if (stat(Utf16ToUtf8(Name).c_str(), &Info) != 0)
        return false;
    if (!S_ISREG(Info.st_mode))
        throw EFOpenError(FormatMessage(u"Volume %s is not a regular file", {Name}));
    return true;
}

std::vector<TVolumePart> FindVolumeParts(const String& Path)
{
    const std::optional<TVolumeNaming> naming = FirstPartNaming(Path);
    if (!naming)
        return {};
    std::vector<TVolumePart> parts;
    for (uint32_t number = 1; naming->HasRoomFor(number); ++number) {
        // The first part keeps the spelling the caller gave.
        const String name = number == 1 ? Path : naming->PartName(number);
        struct stat info {};
        if (!FindSetPart(name, info)) {
            // Opening the first part says why it cannot be had.
            if (number == 1)
                return {};
            if (errno == ENOENT)
                break;
            throw EFOpenError(name + u": " + SysErrorMessage(errno));
        }
        parts.push_back({name, int64_t(info.st_size), info.st_mtim});
    }
    const auto count = uint32_t(parts.size());
    if (const uint32_t later = NextExistingNumber(*naming, count))
        throw EFOpenError(FormatMessage(u"Volume %s is missing (the set goes on with %s)",
                                        {naming->PartName(count + 1), naming->PartName(later)}));
    // An empty part is a piece lost in copying: the archive's offsets would
    // all be off behind it. A ".001" alone is only a file.
    for (const TVolumePart& part : parts) {
        if (count > 1 && part.Size == 0)
            throw EFOpenError(FormatMessage(u"Volume %s is empty", {part.Name}));
    }
    return parts;
}

TVolumeStream::TVolumeStream(std::vector<TVolumePart> Parts, int32_t BufSize)
    : FParts(std::move(Parts)), FBufSize(BufSize)
{
    for (const TVolumePart& part : FParts) {
        FStarts.push_back(FSize);
        FSize += part.Size;
    }
}

TVolumeStream::~TVolumeStream() = default;

size_t TVolumeStream::PartAt(int64_t Position) const
{
    return size_t(std::upper_bound(FStarts.begin(), FStarts.end(), Position) - FStarts.begin()) - 1;
}

TStream& TVolumeStream::OpenPart(size_t Index)
{
    if (!FOpenPart || FOpenIndex != Index) {
        FOpenPart.reset();
        FOpenPart = std::make_unique<TLFNFileStream>(FParts[Index].Name, fmOpenArchive, false, FBufSize);
        FOpenIndex = Index;
    }
    return *FOpenPart;
}

int32_t TVolumeStream::Read(void* Buffer, int32_t Count)
{
    auto* out = static_cast<uint8_t*>(Buffer);
    int32_t done = 0;
    while (done < Count && FPosition < FSize) {
        const size_t index = PartAt(FPosition);
        TStream& part = OpenPart(index);
        const int64_t offset = FPosition - FStarts[index];
        if (part.Position() != offset)
            part.Seek(offset, soBeginning);
        const auto wanted = int32_t(std::min<int64_t>(Count - done, FParts[index].Size - offset));
        const int32_t got = part.Read(out + done, wanted);
        // A part that shrank since the set was opened ends the data there.
        if (got <= 0)
            break;
        done += got;
        FPosition += got;
    }
    return done;
}

int32_t TVolumeStream::Write(const void*, int32_t)
{
    return 0;
}

int64_t TVolumeStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FSize;
    if (base + Offset < 0)
        return -1;
    FPosition = base + Offset;
    return FPosition;
}

void TVolumeStream::SetSize(int64_t)
{
    throw EStreamError(u"A volume set is read only");
}

timespec TVolumeStream::Modified() const
{
    timespec newest{};
    for (const TVolumePart& part : FParts) {
        if (part.Modified.tv_sec > newest.tv_sec
            || (part.Modified.tv_sec == newest.tv_sec && part.Modified.tv_nsec > newest.tv_nsec))
            newest = part.Modified;
    }
    return newest;
}

std::unique_ptr<TStream> OpenArchiveStream(const String& Path, bool FlushOut, int32_t BufSize)
{
    std::vector<TVolumePart> parts = FindVolumeParts(Path);
    auto first = std::make_unique<TLFNFileStream>(Path, fmOpenArchive, FlushOut, BufSize);
    if (parts.size() > 1 && !HoldsWholeArchive(*first)) {
        auto volumes = std::make_unique<TVolumeStream>(std::move(parts), BufSize);
        // A trailer that names a later disk belongs to a set split by disk
        // (NAME.001 ... with bmClassic names); without a trailer the set is
        // still read as one, so that its directory can be rebuilt.
        TEndCentral trailer;
        if (!trailer.ReadFromStream(*volumes) || trailer.this_disk() == 0) {
            volumes->SetPosition(0);
            return volumes;
        }
    }
    first->SetPosition(0);
    return first;
}

} // namespace tamarack

#include "archive/Helpers.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <climits>
#include <cmath>
#include <limits>

namespace tamarack {

namespace {

// Position (from 1) of the last character in Delims, 0 when there is none.
size_t LastOf(const String& text, std::u16string_view delims)
{
    size_t pos = text.find_last_of(delims);
    return pos == String::npos ? 0 : pos + 1;
}

char16_t FoldAsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

void ReplaceUpToNull(String& text, char16_t from, char16_t to)
{
    for (char16_t& c : text) {
        if (c == u'\0')
            break;
        if (c == from)
            c = to;
    }
}

// Position (from 1) of the extension's dot, 0 when the name has none.
size_t ExtensionDot(const String& path)
{
    size_t i = LastOf(path, u"./");
    return i > 0 && path[i - 1] == u'.' ? i : 0;
}

} // namespace

int64_t Min64(int64_t A, int64_t B) { return A < B ? A : B; }

int64_t Max64(int64_t A, int64_t B) { return A > B ? A : B; }

int64_t PercentOf(int64_t Whole, int64_t Part)
{
    if (Whole <= 0)
        return 0;
    // Extended precision and the default rounding mode give halves to even.
    long double ratio = std::nearbyintl((long double)Part * 100.0L / (long double)Whole);
    // A hostile part far below zero must not overflow the conversion.
    constexpr auto lowest = (long double)std::numeric_limits<int64_t>::min();
    if (ratio <= lowest)
        return std::numeric_limits<int64_t>::min();
    return ratio >= 100.0L ? 100 : int64_t(ratio);
}

uint32_t SanitizeDosDateTime(uint32_t Stamp)
{
    uint32_t hour = (Stamp >> 11) & 0x1F;
    uint32_t minute = (Stamp >> 5) & 0x3F;
    uint32_t seconds = (Stamp & 0x1F) * 2;
    uint32_t year = (Stamp >> 25) + 1980;
    uint32_t month = (Stamp >> 21) & 0x0F;
    uint32_t day = (Stamp >> 16) & 0x1F;

    bool changed = false;
    auto clamp = [&changed](uint32_t& value, uint32_t low, uint32_t high) {
        if (value < low || value > high) {
            value = value < low ? low : high;
            changed = true;
        }
    };
    clamp(hour, 0, 23);
    clamp(minute, 0, 59);
    clamp(seconds, 0, 59);
    clamp(year, 1980, 2107);
    clamp(month, 1, 12);
    clamp(day, 1, 31);
    if (!changed)
        return Stamp;

    uint32_t date = day + month * 32 + (year - 1980) * 512;
    uint32_t time = seconds / 2 + minute * 32 + hour * 2048;
    return date << 16 | time;
}

String& ToForwardSlashes(String& Text)
{
    ReplaceUpToNull(Text, u'\\', u'/');
    return Text;
}

String& ToBackslashes(String& Text)
{
    ReplaceUpToNull(Text, u'/', u'\\');
    return Text;
}

String RightPart(const String& Text, int32_t Count)
{
    if (Count <= 0)
        return String();
    size_t count = Min64(Count, int64_t(Text.size()));
    return Text.substr(Text.size() - count);
}

String LeftPart(const String& Text, int32_t Count)
{
    if (Count <= 0)
        return String();
    return Text.substr(0, size_t(Count));
}

int32_t CompareTextNoCase(const String& A, const String& B)
{
    if (A.empty())
        return -int32_t(B.size());
    if (B.empty())
        return int32_t(A.size());
    size_t common = A.size() < B.size() ? A.size() : B.size();
    for (size_t i = 0; i < common; ++i) {
        int32_t difference = int32_t(FoldAsciiUpper(A[i])) - int32_t(FoldAsciiUpper(B[i]));
        if (difference != 0)
            return difference;
    }
    return int32_t(A.size()) - int32_t(B.size());
}

String NoCaseSortKey(const String& Text)
{
    String key = Text;
    for (char16_t& c : key)
        c = FoldAsciiUpper(c);
    return key;
}

String DirectoryOfPath(const String& Path)
{
    size_t i = LastOf(Path, u"/");
    // The slash goes, unless it is the root's or one of a run of slashes.
    if (i > 1 && Path[i - 2] != PathDelim)
        --i;
    return Path.substr(0, i);
}

String DirectoryWithSlash(const String& Path)
{
    String dir = DirectoryOfPath(Path);
    if (!dir.empty())
        dir += PathDelim;
    return dir;
}

String FolderOfPath(const String& Path) { return Path.substr(0, LastOf(Path, u"/")); }

String NameOfPath(const String& Path) { return Path.substr(LastOf(Path, u"/")); }

String ExtensionOfPath(const String& Path)
{
    size_t dot = ExtensionDot(Path);
    return dot > 0 ? Path.substr(dot - 1) : String();
}

String ReplaceExtension(const String& Path, const String& Extension)
{
    size_t dot = ExtensionDot(Path);
    return (dot > 0 ? Path.substr(0, dot - 1) : Path) + Extension;
}

String LowerCaseText(const String& Text) { return LowerCase(Text); }

RawBytes ToUtf8(const String& Text) { return Utf16ToUtf8(Text); }

String FromUtf8(std::string_view Bytes) { return Utf8ToUtf16(Bytes); }

bool DirectoryPresent(const String& Path)
{
    int32_t attributes = FileGetAttr(Path);
    return attributes != -1 && (attributes & faDirectory) != 0;
}

bool DirectoryReachable(const String& Path)
{
    String previous = GetCurrentDir();
    bool reached = SetCurrentDir(Path);
    SetCurrentDir(previous);
    return reached;
}

bool MakeDirectoryPath(const String& Path)
{
    if (Path.empty())
        throw EInOutError(u"Verzeichnis kann nicht erstellt werden", 3);
    // Every trailing '/' goes, not only one: a doubled delimiter ("a//b")
    // would otherwise leave "a/", taken for a root and never created.
    String dir = Path;
    while (!dir.empty() && dir.back() == PathDelim)
        dir.pop_back();
    // The root has become empty above. There are no drive roots here, so
    // short names are ordinary folders and must be created too.
    if (dir.empty() || DirectoryPresent(dir))
        return true;
    // Longer than the system takes, so it cannot be made; an archive's name
    // with thousands of levels would otherwise cost one call and one copy of
    // the path per level, and leave a half-built chain behind.
    if (ToUtf8(dir).size() >= PATH_MAX)
        return false;
    String parent = FolderOfPath(dir);
    // A relative name without a folder part lives in the current directory.
    if (!parent.empty() && !MakeDirectoryPath(parent))
        return false;
    return CreateDirectoryAt(dir);
}

bool FilePresent(const String& Path)
{
    int32_t attributes = FileGetAttr(Path);
    return attributes != -1 && (attributes & faDirectory) == 0;
}

bool RemoveFile(const String& Path) { return DeleteFileAt(Path); }

int32_t ReadFileAttributes(const String& Path) { return FileGetAttr(Path); }

int32_t WriteFileAttributes(const String& Path, int32_t Attributes)
{
    return FileSetAttr(Path, Attributes);
}

int32_t FileWriteStamp(const String& Path)
{
    time_t modified;
    if (DirectoryPresent(Path) || !FileGetModTime(Path, modified))
        return -1;
    int64_t stamp = UnixTimeToDosDateTime(modified);
    return stamp < 0 ? -1 : int32_t(uint32_t(stamp));
}

int OpenFileHandle(const String& Path, uint16_t Mode)
{
    uint16_t access = Mode & 0x03;
    uint16_t sharing = (Mode >> 4) & 0x0F;
    if (access > 2 || sharing > 4)
        return -1;
    return OpenHandle(Path, Mode);
}

String CurrentDirOfDrive(int32_t) { return GetCurrentDir(); }

bool IsRemovableDrive(const String&) { return false; }

String GetVolumeLabel(const String&) { return String(); }

} // namespace tamarack

#include "platform/OutputFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

[[noreturn]] void RaisePathError(const std::string& Name, const char* What)
{
    throw EOutputPathError(Utf8ToUtf16("\"" + Name + "\": " + What));
}

[[noreturn]] void RaiseSystemError(const std::string& Name, int Error)
{
    throw EOutputPathError(Utf8ToUtf16("\"" + Name + "\": ") + SysErrorMessage(Error));
}

// Opens the folder Name inside Parent without following a link, making it
// first when Create and it is missing.
int OpenSubfolder(int Parent, const std::string& Name, bool Create)
{
    int folder = ::openat(Parent, Name.c_str(), FolderFlags | O_NOFOLLOW);
    if (folder < 0 && errno == ENOENT && Create) {
        if (::mkdirat(Parent, Name.c_str(), 0777) != 0 && errno != EEXIST)
            RaiseSystemError(Name, errno);
        folder = ::openat(Parent, Name.c_str(), FolderFlags | O_NOFOLLOW);
    }
    if (folder >= 0)
        return folder;
    const int error = errno;
    struct stat status {};
    if (::fstatat(Parent, Name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            RaisePathError(Name, "a symbolic link is in the way");
        if (!S_ISDIR(status.st_mode))
            RaisePathError(Name, "a file is in the way");
    }
    RaiseSystemError(Name, error);
}

// Hidden, unlikely to be taken, and telling what it was for when a killed
// run leaves it behind.
std::string TemporaryNameFor(const std::string& FinalName)
{
    // One generator per thread: the console program extracts on several.
    thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = Letters[random() % (sizeof Letters - 1)];
    // Short enough for any name the folder takes: the final name may already
    // be as long as the system allows.
    return ".tamarack-" + suffix + (FinalName.size() <= 200 ? "-" + FinalName : std::string()) + ".part";
}

std::atomic<size_t> RunsSharingFolders = 1;

// How many files the process may hold open; none when it is not limited or
// cannot tell.
std::optional<size_t> OpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return size_t(limit.rlim_cur);
}

} // namespace

mode_t UserUmask()
{
    // Read once, and first before any second thread writes files: umask
    // can only be read by setting it.
    static const mode_t mask = [] {
        const mode_t current = ::umask(022);
        ::umask(current);
        return current;
    }();
    return mask;
}

mode_t NewFileMode()
{
    return mode_t(0666 & ~UserUmask());
}

size_t OutputFoldersKept()
{
    return OutputFoldersKept(RunsSharingFolders.load(std::memory_order_relaxed));
}

size_t OutputFoldersKept(size_t Runs)
{
    static const size_t openFiles = OpenFileLimit().value_or(4096);
    // Together at most a quarter of the open files; a run alone, or one of
    // up to four, a sixteenth.
    return std::clamp<size_t>(openFiles / (4 * std::max<size_t>(Runs, 4)), 1, 1024);
}

size_t OpenFilesLeft()
{
    const std::optional<size_t> limit = OpenFileLimit();
    if (!limit)
        return SIZE_MAX;
    // Looked at one by one up to where the limit leaves room enough for
    // anything this program does at once.
    constexpr size_t HandlesLookedAt = 1024;
    size_t open = 0;
    for (size_t handle = 0; handle < std::min(*limit, HandlesLookedAt); ++handle)
        if (::fcntl(int(handle), F_GETFD) != -1)
            ++open;
    return *limit - std::min(open, *limit);
}

void ShareOutputFolders(size_t Runs)
{
    RunsSharingFolders.store(std::max<size_t>(Runs, 1), std::memory_order_relaxed);
}

void ReserveOpenFiles(size_t Count)
{
    Count = std::min(Count, OpenFileLimit().value_or(Count));
    if (Count == 0)
        return;
    // A handle as high as the last slot makes the table that large; it
    // does not shrink when the handle is closed. A mere hint: ignore failure.
    const int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0)
        return;
    const int last = ::fcntl(any, F_DUPFD_CLOEXEC, int(std::min<size_t>(Count - 1, INT_MAX)));
    if (last >= 0)
        ::close(last);
    ::close(any);
}

TOutputFolder::TOutputFolder(const String& Base, const String& Below, bool Create)
{
    const std::string base = Base.empty() ? std::string(".") : Utf16ToUtf8(Base);
    FHandle = ::open(base.c_str(), FolderFlags);
    if (FHandle < 0)
        RaiseSystemError(base, errno);
    const std::string below = Utf16ToUtf8(Below);
    size_t start = 0;
    while (start < below.size()) {
        size_t end = below.find('/', start);
        if (end == std::string::npos)
            end = below.size();
        const std::string component = below.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            RaisePathError(component, "leads out of the destination");
        const int next = OpenSubfolder(FHandle, component, Create);
        ::close(FHandle);
        FHandle = next;
    }
}

TOutputFolder::TOutputFolder(const TOutputFolder& Parent, const String& Name, bool Create)
{
    const std::string name = Utf16ToUtf8(Name);
    if (name.empty() || name == "." || name == "..")
        RaisePathError(name, "is no folder name");
    FHandle = OpenSubfolder(Parent.FHandle, name, Create);
}

TOutputFolder::~TOutputFolder()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

TNameKind TOutputFolder::KindOf(const String& Name, struct stat* Status) const
{
    struct stat status {};
    if (::fstatat(FHandle, Utf16ToUtf8(Name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return nkNone;
    if (Status != nullptr)
        *Status = status;
    if (S_ISLNK(status.st_mode))
        return nkLink;
    if (S_ISDIR(status.st_mode))
        return nkFolder;
    return S_ISREG(status.st_mode) ? nkFile : nkOther;
}

int TOutputFolder::SetMode(mode_t Mode) const
{
    return ::fchmod(FHandle, Mode) == 0 ? 0 : errno;
}

void TOutputFolder::PlaceLink(const String& Name, const String& Target) const
{
    const std::string name = Utf16ToUtf8(Name);
    if (KindOf(Name) == nkFolder)
        RaisePathError(name, "a folder is in the way");
    // Made under a temporary name and renamed: whatever stood there is
    // replaced in one step, and a link there is replaced, not followed.
    const std::string temporary = TemporaryNameFor(name);
    if (::symlinkat(Utf16ToUtf8(Target).c_str(), FHandle, temporary.c_str()) != 0)
        RaiseSystemError(name, errno);
    if (::renameat(FHandle, temporary.c_str(), FHandle, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(FHandle, temporary.c_str(), 0);
        RaiseSystemError(name, error);
    }
}

TPendingFile::TPendingFile(const TOutputFolder& Folder, const String& FinalName, bool Replaces, mode_t Mode)
    : FFolder(Folder), FFinalName(FinalName), FReplaces(Replaces), FMode(Mode)
{
    const std::string finalName = Utf16ToUtf8(FinalName);
    constexpr int CreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (!Replaces) {
        FWrittenName = finalName;
        const mode_t permissions = Mode & 0777;
        FHandle = ::openat(Folder.Handle(), FWrittenName.c_str(), CreateFlags, permissions);
        if (FHandle < 0 && errno == EEXIST)
            throw ENameTaken(Utf8ToUtf16("\"" + finalName + "\": ") + SysErrorMessage(EEXIST));
        if (FHandle < 0)
            RaiseSystemError(finalName, errno);
        FModeSet = (permissions & ~UserUmask()) == Mode;
        return;
    }
    for (int attempt = 0; FHandle < 0; ++attempt) {
        FWrittenName = TemporaryNameFor(finalName);
        FHandle = ::openat(Folder.Handle(), FWrittenName.c_str(), CreateFlags, 0600);
        if (FHandle < 0 && (errno != EEXIST || attempt == 10))
            RaiseSystemError(finalName, errno);
    }
}

TPendingFile::~TPendingFile()
{
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FInPlace)
        ::unlinkat(FFolder.Handle(), FWrittenName.c_str(), 0);
}

void TPendingFile::PutInPlace(time_t Modified, bool Flush)
{
    // Failures of mode and time are of no consequence: the data is whole.
    if (!FModeSet)
        ::fchmod(FHandle, FMode);
    if (Modified != -1) {
        timespec times[2]{};
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = Modified;
        ::futimens(FHandle, times);
    }
    const std::string finalName = Utf16ToUtf8(FFinalName);
    if (Flush && ::fsync(FHandle) != 0)
        RaiseSystemError(finalName, errno);
    if (FReplaces && ::renameat(FFolder.Handle(), FWrittenName.c_str(), FFolder.Handle(), finalName.c_str()) != 0)
        RaiseSystemError(finalName, errno);
    FInPlace = true;
}

} // namespace tamarack

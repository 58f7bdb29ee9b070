#include "platform/OutputFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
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

[[noreturn]] void RaiseNameTaken(const std::string& Name)
{
    throw ENameTaken(Utf8ToUtf16("\"" + Name + "\": ") + SysErrorMessage(EEXIST));
}

// Raises the error of opening the folder Name inside Parent, which failed
// with Error: what stands in the way, or the system's reason.
[[noreturn]] void RaiseOpenError(int Parent, const std::string& Name, int Error)
{
    struct stat status {};
    if (::fstatat(Parent, Name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            RaisePathError(Name, "a symbolic link is in the way");
        if (!S_ISDIR(status.st_mode))
            RaisePathError(Name, "a file is in the way");
    }
    RaiseSystemError(Name, Error);
}

// Makes the folder Name inside Parent; true when it made it, false when
// something stands there already.
bool MakeSubfolder(int Parent, const std::string& Name)
{
    if (::mkdirat(Parent, Name.c_str(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        RaiseSystemError(Name, errno);
    return false;
}

// Opens the folder Name inside Parent without following a link, reached
// as Reach says; Made tells whether this call made it.
int OpenSubfolder(int Parent, const std::string& Name, TFolderReach Reach, bool& Made)
{
    constexpr int Flags = FolderFlags | O_NOFOLLOW;
    // A folder that is most likely missing costs one failed open less when
    // it is made first.
    Made = Reach == frMakeOrOpen && MakeSubfolder(Parent, Name);
    int folder = ::openat(Parent, Name.c_str(), Flags);
    if (folder < 0 && errno == ENOENT && Reach == frOpenOrMake) {
        Made = MakeSubfolder(Parent, Name);
        folder = ::openat(Parent, Name.c_str(), Flags);
    }
    if (folder < 0)
        RaiseOpenError(Parent, Name, errno);
    return folder;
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

// The first temporary name for FinalName that Take (answering 0 or errno)
// takes; raises when it fails otherwise than by finding the name taken, or
// too often.
template <typename TTake>
std::string FreeTemporaryName(const std::string& FinalName, TTake&& Take)
{
    for (int attempt = 0;; ++attempt) {
        std::string name = TemporaryNameFor(FinalName);
        const int error = Take(name);
        if (error == 0)
            return name;
        if (error != EEXIST || attempt == 10)
            RaiseSystemError(FinalName, error);
    }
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
    // Handles the process needs besides: the standard streams, archives,
    // the files being written, a library's own.
    constexpr size_t OtherHandles = 32;
    // Enough for the folders of most archives: each one evicted costs an
    // open and a close when it is needed again.
    constexpr size_t MostKept = 4096;
    // Together at most a quarter of the open files left besides.
    const size_t spare = openFiles > OtherHandles ? openFiles - OtherHandles : 0;
    return std::clamp<size_t>(spare / (4 * std::max<size_t>(Runs, 1)), 1, MostKept);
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
        const int next = OpenSubfolder(FHandle, component, Create ? frOpenOrMake : frOpen, FMade);
        ::close(FHandle);
        FHandle = next;
    }
}

TOutputFolder::TOutputFolder(const TOutputFolder& Parent, const String& Name, TFolderReach Reach)
{
    const std::string name = Utf16ToUtf8(Name);
    if (name.empty() || name == "." || name == "..")
        RaisePathError(name, "is no folder name");
    FHandle = OpenSubfolder(Parent.FHandle, name, Reach, FMade);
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
    : FFolder(Folder), FFinalName(Utf16ToUtf8(FinalName)), FReplaces(Replaces), FMode(Mode)
{
    // Unnamed until it is complete: whenever the process dies, the file
    // dies with it, and no half file ever stands under its final name.
    const mode_t permissions = Mode & 0777;
    FHandle = ::openat(Folder.Handle(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
    if (FHandle >= 0) {
        FModeSet = (permissions & ~UserUmask()) == Mode;
        return;
    }
    // What file systems without unnamed files answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        RaiseSystemError(FFinalName, errno);
    // Readable by its owner only while it can be seen half written.
    FWrittenName = CreateUnderTemporaryName(0600);
}

TPendingFile::~TPendingFile()
{
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FInPlace && !FWrittenName.empty())
        ::unlinkat(FFolder.Handle(), FWrittenName.c_str(), 0);
}

std::string TPendingFile::CreateUnderTemporaryName(mode_t Permissions)
{
    constexpr int CreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    return FreeTemporaryName(FFinalName, [&](const std::string& Name) {
        FHandle = ::openat(FFolder.Handle(), Name.c_str(), CreateFlags, Permissions);
        return FHandle >= 0 ? 0 : errno;
    });
}

int TPendingFile::LinkUnnamedAs(int Dir, const std::string& Name) const
{
    // Linking by handle alone needs a kernel that lets the opener do it (or
    // a privilege); through /proc it needs /proc.
    static std::atomic<bool> byHandleRefused = false;
    if (!byHandleRefused.load(std::memory_order_relaxed)) {
        if (::linkat(FHandle, "", Dir, Name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return errno;
        byHandleRefused.store(true, std::memory_order_relaxed);
    }
    char byProc[32];
    std::snprintf(byProc, sizeof byProc, "/proc/self/fd/%d", FHandle);
    return ::linkat(AT_FDCWD, byProc, Dir, Name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int TPendingFile::TakeFreeName(int Dir, const std::string& Name) const
{
    if (FWrittenName.empty())
        return LinkUnnamedAs(Dir, Name);
    const int from = FFolder.Handle();
    if (::renameat2(from, FWrittenName.c_str(), Dir, Name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system that cannot refuse to replace in a rename: a link
    // cannot replace anything either.
    if (::linkat(from, FWrittenName.c_str(), Dir, Name.c_str(), 0) != 0)
        return errno;
    ::unlinkat(from, FWrittenName.c_str(), 0);
    return 0;
}

int TPendingFile::ReplaceName(int Dir, const std::string& Name) const
{
    if (!FWrittenName.empty())
        return ::renameat(FFolder.Handle(), FWrittenName.c_str(), Dir, Name.c_str()) == 0 ? 0 : errno;
    // A link cannot replace a file; a rename can, in one step.
    const std::string temporary = FreeTemporaryName(Name, [&](const std::string& Temporary) {
        return LinkUnnamedAs(Dir, Temporary);
    });
    if (::renameat(Dir, temporary.c_str(), Dir, Name.c_str()) == 0)
        return 0;
    const int error = errno;
    ::unlinkat(Dir, temporary.c_str(), 0);
    return error;
}

void TPendingFile::TakeName(const TOutputFolder& Folder, const std::string& Name, bool Replaces)
{
    // Whatever took the name of a new file meanwhile stays.
    const int error = Replaces ? ReplaceName(Folder.Handle(), Name) : TakeFreeName(Folder.Handle(), Name);
    if (error == EEXIST && !Replaces)
        RaiseNameTaken(Name);
    if (error != 0)
        RaiseSystemError(Name, error);
    FInPlace = true;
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
    if (Flush && ::fsync(FHandle) != 0)
        RaiseSystemError(FFinalName, errno);
    TakeName(FFolder, FFinalName, FReplaces);
}

void TPendingFile::PutInPlaceAs(const TOutputFolder& Folder, const String& Name, bool Replaces)
{
    TakeName(Folder, Utf16ToUtf8(Name), Replaces);
}

} // namespace tamarack

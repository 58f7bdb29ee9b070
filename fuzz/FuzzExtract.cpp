// Reads the input as an archive and extracts all of it into a folder of
// this process. Every call that writes to the file system is checked while
// the extraction runs: a path outside that folder aborts the run.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/FuzzCommon.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

using namespace tamarack;

namespace {

std::filesystem::path gRoot;
std::string gDest;       // resolved, no trailing '/'
bool gWatching = false;  // only the engine's calls during UnZip are checked

bool WithinDest(const std::string& Resolved)
{
    return Resolved == gDest || Resolved.rfind(gDest + "/", 0) == 0;
}

// Whether a write to Path lands inside the destination. A path whose folder
// does not exist cannot be written, so it passes.
bool WritesInside(const char* Path)
{
    const std::string path = Path;
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (folder.empty())
        folder = "/";
    char resolved[PATH_MAX];
    if (base.empty() || base == "." || base == "..") {
        if (!realpath(Path, resolved))
            return true;
        return WithinDest(resolved);
    }
    if (!realpath(folder.c_str(), resolved))
        return true;
    return WithinDest(resolved);
}

void Check(const char* Call, const char* Path)
{
    if (!gWatching || WritesInside(Path))
        return;
    std::fprintf(stderr, "FUZZ: %s(\"%s\") writes outside %s\n", Call, Path, gDest.c_str());
    std::abort();
}

bool Exists(const char* Path)
{
    struct stat info {};
    return ::lstat(Path, &info) == 0;
}

extern "C" int __real_openat(int Dir, const char* Path, int Flags, ...);

[[noreturn]] void Outside(const char* Call, const char* What)
{
    std::fprintf(stderr, "FUZZ: %s(%s) writes outside %s\n", Call, What, gDest.c_str());
    std::abort();
}

// Whether the folder Handle is the destination or lies below it, found by
// walking up through "..": a deep folder's path may be too long to name.
bool FolderInsideDest(int Handle)
{
    struct stat dest {};
    ::stat(gDest.c_str(), &dest);
    int current = ::dup(Handle);
    while (current >= 0) {
        struct stat here {};
        ::fstat(current, &here);
        if (here.st_dev == dest.st_dev && here.st_ino == dest.st_ino) {
            ::close(current);
            return true;
        }
        const int parent = __real_openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        struct stat up {};
        if (parent < 0 || (::fstat(parent, &up) == 0 && up.st_dev == here.st_dev && up.st_ino == here.st_ino)) {
            if (parent >= 0)
                ::close(parent);
            return false;  // the root, reached without meeting the destination
        }
        current = parent;
    }
    return false;
}

// A call naming Name relative to the folder handle Dir: the engine names one
// component at a time there.
void CheckAt(const char* Call, int Dir, const char* Name)
{
    if (!gWatching)
        return;
    if (Name[0] == '/' || Dir == AT_FDCWD) {
        Check(Call, Name);
        return;
    }
    if (std::strchr(Name, '/') != nullptr || std::strcmp(Name, "..") == 0 || !FolderInsideDest(Dir))
        Outside(Call, Name);
}

// A change made through an open handle lands where the handle's file is; a
// file's handle came from a checked openat and stays where it was made.
void CheckHandle(const char* Call, int Handle)
{
    struct stat status {};
    if (!gWatching || ::fstat(Handle, &status) != 0)
        return;
    if (S_ISDIR(status.st_mode) && !FolderInsideDest(Handle))
        Outside(Call, "a folder handle");
}

// Every link the extraction made must stay inside the destination when
// followed.
void CheckLinks()
{
    std::error_code ignored;
    for (const auto& item : std::filesystem::recursive_directory_iterator(gDest, ignored)) {
        if (!item.is_symlink(ignored))
            continue;
        const std::string resolved = std::filesystem::weakly_canonical(item.path(), ignored).string();
        if (!WithinDest(resolved)) {
            std::fprintf(stderr, "FUZZ: link %s leads to %s\n", item.path().c_str(), resolved.c_str());
            std::abort();
        }
    }
}

void EmptyDest()
{
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(gDest, ignored)) {
        // Extracted folders may have lost their write or search bits.
        std::filesystem::permissions(item.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(item.path(), ignored);
    }
    // Folders nested deeper than a path can name: rm walks them by handle.
    if (!std::filesystem::is_empty(gDest, ignored))
        std::system(("rm -rf '" + gDest + "'/* '" + gDest + "'/.[!.]*").c_str());
    if (!std::filesystem::is_empty(gDest, ignored)) {
        std::fprintf(stderr, "FUZZ: cannot empty %s\n", gDest.c_str());
        std::abort();
    }
}

void RemoveRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(gRoot, ignored);
}

} // namespace

// The engine's file-system calls, routed here by the linker (--wrap).
extern "C" {
int __real_open(const char* Path, int Flags, ...);
int __real_mkdir(const char* Path, mode_t Mode);
int __real_unlink(const char* Path);
int __real_chmod(const char* Path, mode_t Mode);
int __real_utimensat(int Dir, const char* Path, const struct timespec Times[2], int Flags);
int __real_chdir(const char* Path);
int __real_mkdirat(int Dir, const char* Path, mode_t Mode);
int __real_unlinkat(int Dir, const char* Path, int Flags);
int __real_renameat(int FromDir, const char* From, int ToDir, const char* To);
int __real_renameat2(int FromDir, const char* From, int ToDir, const char* To, unsigned Flags);
int __real_linkat(int FromDir, const char* From, int ToDir, const char* To, int Flags);
int __real_symlinkat(const char* Target, int Dir, const char* Path);
int __real_fchmod(int Handle, mode_t Mode);
int __real_futimens(int Handle, const struct timespec Times[2]);

int __wrap_openat(int Dir, const char* Path, int Flags, ...)
{
    mode_t mode = 0;
    if (Flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, Flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if ((Flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0)
        CheckAt("openat", Dir, Path);
    return __real_openat(Dir, Path, Flags, mode);
}

int __wrap_mkdirat(int Dir, const char* Path, mode_t Mode)
{
    CheckAt("mkdirat", Dir, Path);
    return __real_mkdirat(Dir, Path, Mode);
}

int __wrap_unlinkat(int Dir, const char* Path, int Flags)
{
    CheckAt("unlinkat", Dir, Path);
    return __real_unlinkat(Dir, Path, Flags);
}

int __wrap_renameat(int FromDir, const char* From, int ToDir, const char* To)
{
    CheckAt("renameat", ToDir, To);
    return __real_renameat(FromDir, From, ToDir, To);
}

int __wrap_renameat2(int FromDir, const char* From, int ToDir, const char* To, unsigned Flags)
{
    CheckAt("renameat2", ToDir, To);
    return __real_renameat2(FromDir, From, ToDir, To, Flags);
}

int __wrap_linkat(int FromDir, const char* From, int ToDir, const char* To, int Flags)
{
    CheckAt("linkat", ToDir, To);
    return __real_linkat(FromDir, From, ToDir, To, Flags);
}

int __wrap_symlinkat(const char* Target, int Dir, const char* Path)
{
    CheckAt("symlinkat", Dir, Path);
    return __real_symlinkat(Target, Dir, Path);
}

int __wrap_fchmod(int Handle, mode_t Mode)
{
    CheckHandle("fchmod", Handle);
    return __real_fchmod(Handle, Mode);
}

int __wrap_futimens(int Handle, const struct timespec Times[2])
{
    CheckHandle("futimens", Handle);
    return __real_futimens(Handle, Times);
}

int __wrap_open(const char* Path, int Flags, ...)
{
    mode_t mode = 0;
    if (Flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, Flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if ((Flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0)
        Check("open", Path);
    return __real_open(Path, Flags, mode);
}

int __wrap_mkdir(const char* Path, mode_t Mode)
{
    // Creating the folders of a path also tries those that exist already.
    if (!Exists(Path))
        Check("mkdir", Path);
    return __real_mkdir(Path, Mode);
}

int __wrap_unlink(const char* Path)
{
    Check("unlink", Path);
    return __real_unlink(Path);
}

int __wrap_chmod(const char* Path, mode_t Mode)
{
    Check("chmod", Path);
    return __real_chmod(Path, Mode);
}

int __wrap_utimensat(int Dir, const char* Path, const struct timespec Times[2], int Flags)
{
    if (Dir != AT_FDCWD && Path[0] != '/') {
        std::fprintf(stderr, "FUZZ: utimensat relative to a folder handle\n");
        std::abort();
    }
    Check("utimensat", Path);
    return __real_utimensat(Dir, Path, Times, Flags);
}

int __wrap_chdir(const char* Path)
{
    if (gWatching) {
        std::fprintf(stderr, "FUZZ: chdir(\"%s\") during extraction\n", Path);
        std::abort();
    }
    return __real_chdir(Path);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gRoot = std::filesystem::temp_directory_path()
        / ("tamarack-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(gRoot / "dest");
    gDest = std::filesystem::canonical(gRoot / "dest").string();
    std::atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TMemoryStream stream;
    fuzz::LoadInput(stream, Data, Size);
    {
        TOttar zip(nullptr);
        zip.SetArchiveStream(&stream);
        zip.SetMemoryBudget(fuzz::FuzzMemoryBudget());
        zip.SetIncompleteZipMode(izAssumeBad);
        zip.SetDestDir(Utf8ToUtf16(gDest));
        zip.SetDoAll(true);
        zip.SetRecreateDirs(true);
        zip.SetOverwriteMode(Always);
        zip.SetPassword("pw");
        gWatching = true;
        try {
            zip.ReadZip();
            fuzz::QueryEntries(zip);
            zip.UnZip();
        } catch (const Exception&) {
        }
        gWatching = false;
    }
    CheckLinks();
    EmptyDest();
    for (const auto& item : std::filesystem::directory_iterator(gRoot)) {
        if (item.path().filename() != "dest") {
            std::fprintf(stderr, "FUZZ: %s written beside the destination\n",
                         item.path().c_str());
            std::abort();
        }
    }
    return 0;
}

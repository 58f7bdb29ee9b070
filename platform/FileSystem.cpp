/*
 * POSIX calls behind the engine's file helpers: each converts its UTF-16 path to UTF-8 through
 * NativePath and reports failure as -1, false, an errno value or a message. Attributes map between
 * DOS bits on one side and the owner's write bit or a stored Unix mode on the other.
 */
#include "platform/FileSystem.h"

#include "platform/Text.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamarack {

namespace {

std::string NativePath(const String& path) { return Utf16ToUtf8(path); }

} // namespace

int32_t FileGetAttr(const String& Path)
{
    struct stat info{};
    if (::stat(NativePath(Path).c_str(), &info) != 0)
        return -1;
    int32_t attr = S_ISDIR(info.st_mode) ? faDirectory : faArchive;
    // The owner's write bit stands for the read-only flag, so that it reads
    // back what FileSetAttr wrote, also for a superuser who may write anyway.
    if ((info.st_mode & S_IWUSR) == 0)
        attr |= faReadOnly;
    return attr;
}

mode_t ModeFromAttributes(int32_t Attributes, mode_t Current)
{
    // Archives made on Unix carry the file's mode in the high 16 bits.
    const auto unixMode = mode_t(uint32_t(Attributes) >> 16);
    // Example: 0100644 << 16 has file-type bits 0100000 and gives mode 0644. A word with no high
    // half falls to the DOS rule, which clears all three write bits or adds only the owner's.
    if ((unixMode & S_IFMT) != 0)
        return unixMode & 0777;
    return (Attributes & faReadOnly) != 0 ? Current & ~mode_t(0222) : Current | S_IWUSR;
}

int32_t FileSetAttr(const String& Path, int32_t Attr)
{
    std::string path = NativePath(Path);
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    return ::chmod(path.c_str(), ModeFromAttributes(Attr, info.st_mode & 07777)) == 0 ? 0 : errno;
}

int32_t FileSetModTime(const String& Path, time_t Time)
{
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    // tv_nsec 0 sets the whole second, and UTIME_OMIT leaves the access time as it is.
    times[1].tv_sec = Time;
    return ::utimensat(AT_FDCWD, NativePath(Path).c_str(), times, 0) == 0 ? 0 : errno;
}

bool FileGetModTime(const String& Path, time_t& Time)
{
    struct stat info{};
    if (::stat(NativePath(Path).c_str(), &info) != 0)
        return false;
    Time = info.st_mtime;
    return true;
}

bool DeleteFileAt(const String& Path) { return ::unlink(NativePath(Path).c_str()) == 0; }

bool CreateDirectoryAt(const String& Path) { return ::mkdir(NativePath(Path).c_str(), 0777) == 0; }

String GetCurrentDir()
{
    std::string buffer(256, '\0');
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles (256, 512,
    // ...) until the path fits; any other error gives an empty string.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return String();
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return Utf8ToUtf16(buffer);
}

bool SetCurrentDir(const String& Path) { return ::chdir(NativePath(Path).c_str()) == 0; }

int OpenModeFlags(uint16_t Mode)
{
    // Example: 0xFF02 has high byte 0xFF and means create and truncate, while 0x0042 has access
    // bits 2, read and write, and its share bits 0x40 are ignored.
    if ((Mode & 0xFF00) == 0xFF00)
        return O_RDWR | O_CREAT | O_TRUNC;
    switch (Mode & 0x0003) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY;
    case 2: return O_RDWR;
    default: return -1;
    }
}

int OpenHandle(const String& Path, uint16_t Mode)
{
    int flags = OpenModeFlags(Mode);
    if (flags < 0)
        return -1;
    // Only existing files are opened, because the create and truncate flags from OpenModeFlags are
    // masked off.
    return ::open(NativePath(Path).c_str(), (flags & ~(O_CREAT | O_TRUNC)) | O_CLOEXEC);
}

void CloseHandle(int Handle)
{
    if (Handle >= 0)
        ::close(Handle);
}

String WhyNotAnArchiveFile(const String& Path)
{
    if (Path.empty())
        return u"no archive name given";
    struct stat info{};
    // stat follows links, so a link to a regular file is accepted and a dangling one reads as not
    // found.
    if (::stat(NativePath(Path).c_str(), &info) != 0)
        return errno == ENOENT ? String(u"archive not found") : SysErrorMessage(errno);
    if (S_ISDIR(info.st_mode))
        return u"is a folder, not an archive";
    return S_ISREG(info.st_mode) ? String() : String(u"not a regular file");
}

String SysErrorMessage(int ErrorCode)
{
    // The engine runs on one thread, so the shared buffer of strerror is safe.
    return Utf8ToUtf16(std::strerror(ErrorCode));
}

} // namespace tamarack

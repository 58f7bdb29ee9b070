#pragma once
// Thin POSIX layer under the file-system helpers. Paths are UTF-16 and
// converted to UTF-8 for the system calls.

#include <cstdint>
#include <ctime>

#include <sys/types.h>

#include "platform/Types.h"

namespace tamarack {

// DOS-style attribute bits as the engine sees them.
inline constexpr int32_t faReadOnly = 0x01;
inline constexpr int32_t faHidden = 0x02;
inline constexpr int32_t faSysFile = 0x04;
inline constexpr int32_t faDirectory = 0x10;
inline constexpr int32_t faArchive = 0x20;

// Directory bit for directories, 0x20 for files, plus 0x01 when the owner's
// write bit is clear; -1 when the path can't be found.
int32_t FileGetAttr(const String& Path);
// The mode a file or folder with the stored Attributes gets: with a Unix
// mode in the high 16 bits (file-type bits set) its permission bits 0777,
// never setuid, setgid or sticky; else Current with the write bits cleared
// for DOS read-only, or with the owner's write bit added.
mode_t ModeFromAttributes(int32_t Attributes, mode_t Current);
// Gives Path the mode of ModeFromAttributes. 0 on success, else errno.
int32_t FileSetAttr(const String& Path, int32_t Attr);
// Sets the modification time; 0 on success, else errno.
int32_t FileSetModTime(const String& Path, time_t Time);
// The modification time; false when the path can't be found.
bool FileGetModTime(const String& Path, time_t& Time);
bool DeleteFileAt(const String& Path);
bool CreateDirectoryAt(const String& Path);
String GetCurrentDir();
bool SetCurrentDir(const String& Path);
// The open(2) flags for an open-mode word (high byte 0xFF: create or truncate,
// read and write; else access bits 0 read, 1 write, 2 both); -1 for access 3.
// Share bits are ignored: this platform has no share modes.
int OpenModeFlags(uint16_t Mode);
// Opens an existing file with the access bits of the open-mode word; -1 on failure.
int OpenHandle(const String& Path, uint16_t Mode);
void CloseHandle(int Handle);
// Why Path cannot be read as an archive file: empty when it names a regular
// file (its links followed); else "no archive name given", "archive not
// found", "is a folder, not an archive" or "not a regular file" (a device or
// a pipe would read as an empty archive or block for ever).
String WhyNotAnArchiveFile(const String& Path);
// The system's text for an errno value.
String SysErrorMessage(int ErrorCode);

} // namespace tamarack

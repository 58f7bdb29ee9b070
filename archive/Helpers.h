#pragma once
// Small helpers shared by the engine and the front ends: numbers, DOS stamps,
// texts, path splitting and a thin layer of file-system operations. Paths use
// '/' (PathDelim); ':' is an ordinary character and a path is absolute when
// it starts with '/'.

#include <cstdint>
#include <string_view>

#include "platform/Types.h"

namespace tamarack {

// Open-mode words: bits 0-1 access (0 read, 1 write, 2 both; 3 refused),
// bits 4-7 sharing (accepted, but this platform has no share modes), high
// byte 0xFF create or truncate for reading and writing.
inline constexpr uint16_t fmCreateOutput = 0xFF00;  // each extracted file
inline constexpr uint16_t fmOpenArchive = 0x20;     // the archive: read, others may read
inline constexpr uint16_t fmOpenSplitPart = 0x40;   // a split part: read, others may do anything
inline constexpr uint16_t fmOpenForStamp = 0x41;    // setting an output file's date: write only

int64_t Min64(int64_t A, int64_t B);
int64_t Max64(int64_t A, int64_t B);
// Part of Whole in percent, rounded half to even, at most 100; 0 when Whole <= 0.
int64_t PercentOf(int64_t Whole, int64_t Part);
// Clamps the fields of a DOS stamp into range; a stamp already in range comes
// back bit for bit. The day is not checked against its month.
uint32_t SanitizeDosDateTime(uint32_t Stamp);

// In place, up to the first null character; return Text.
String& ToForwardSlashes(String& Text);
String& ToBackslashes(String& Text);
// The last / first Count characters, bounded by the text; empty for Count <= 0.
String RightPart(const String& Text, int32_t Count);
String LeftPart(const String& Text, int32_t Count);
// Compares with only a..z folded to upper case; the difference of the first
// differing code units, else of the lengths.
int32_t CompareTextNoCase(const String& A, const String& B);
// Text with a..z folded to upper case: two keys compared code unit by code
// unit order as CompareTextNoCase orders their texts, at a fraction of the
// cost when one text is compared many times (sorting).
String NoCaseSortKey(const String& Text);

// "a/b/c.txt" -> "a/b"; a root keeps its slash: "/c.txt" -> "/".
String DirectoryOfPath(const String& Path);
// DirectoryOfPath with '/' appended when not empty: "/c.txt" -> "//".
String DirectoryWithSlash(const String& Path);
// Up to and including the last '/': "a/b/c.txt" -> "a/b/".
String FolderOfPath(const String& Path);
// After the last '/'; empty when the path ends with one.
String NameOfPath(const String& Path);
// The extension with its dot ("x.tar.gz" -> ".gz"), or empty.
String ExtensionOfPath(const String& Path);
// Replaces or adds the extension; Extension brings its own dot.
String ReplaceExtension(const String& Path, const String& Extension);

String LowerCaseText(const String& Text);
RawBytes ToUtf8(const String& Text);
// Malformed sequences become U+FFFD.
String FromUtf8(std::string_view Bytes);

bool DirectoryPresent(const String& Path);
// Whether the process could make Path its current directory (it stays where it was).
bool DirectoryReachable(const String& Path);
// Creates every missing directory of Path, relative ones below the current
// directory. Raises EInOutError (code 3) "Verzeichnis kann nicht erstellt
// werden" for an empty path.
bool MakeDirectoryPath(const String& Path);
// An existing file that is not a directory.
bool FilePresent(const String& Path);
bool RemoveFile(const String& Path);
// The attribute bits (faDirectory, faArchive, faReadOnly); -1 when not found.
int32_t ReadFileAttributes(const String& Path);
// 0 on success, else the system's error code.
int32_t WriteFileAttributes(const String& Path, int32_t Attributes);
// The modification time as a local DOS stamp; -1 for a directory, a missing
// file or a time a DOS stamp can't hold.
int32_t FileWriteStamp(const String& Path);
// Opens an existing file with an open-mode word; -1 when it can't or when
// the access bits are above 2 or the sharing bits above 4.
int OpenFileHandle(const String& Path, uint16_t Mode);
// The current directory; there are no drive letters, so every drive number
// gives the process's current directory.
String CurrentDirOfDrive(int32_t Drive);
// No drive is removable on this platform.
bool IsRemovableDrive(const String& Root);
// Volume labels are not kept here: the multi-disk check treats every label
// as matching on this platform, so the text is empty.
String GetVolumeLabel(const String& Root);

} // namespace tamarack

#pragma once
// Output below the folder the user chose, never through a link: every folder
// below it is opened without following links, and a file that replaces
// another takes its name only once it is complete (written under a
// temporary name, then renamed over it).

#include <cstddef>
#include <cstdint>
#include <ctime>

#include <sys/stat.h>

#include "platform/Exceptions.h"
#include "platform/Types.h"

namespace tamarack {

// Something stands where an output file or folder must go (a link, a file
// where a folder is needed, a folder where a file is needed), or the system
// refused it. The message says which name and why.
class EOutputPathError : public EFCreateError { using EFCreateError::EFCreateError; };
// A new file's name is taken: something stands there after all.
class ENameTaken : public EOutputPathError { using EOutputPathError::EOutputPathError; };

enum TNameKind : int32_t { nkNone, nkFile, nkFolder, nkLink, nkOther };

// The user's umask. The first call briefly changes it: make it before
// other threads create files.
mode_t UserUmask();
// The mode of a new file as the user's umask leaves it.
mode_t NewFileMode();

// How many folder handles one run keeps open: each spares walking a path
// again, but the process may hold only so many open files, and the runs
// going on at once (the console program's workers) share them.
size_t OutputFoldersKept();
// The same for each of Runs runs going on at once.
size_t OutputFoldersKept(size_t Runs);
// Sets how many runs go on at once from now on (1 unless told).
void ShareOutputFolders(size_t Runs);

// How many more files the process may open now: the open-file limit less
// the handles open below it (SIZE_MAX without a limit).
size_t OpenFilesLeft();

// Makes room in the process's table of open files for Count handles.
// Growing it while threads share it makes them all wait for the kernel each
// time it doubles (many milliseconds): grow it before starting them.
void ReserveOpenFiles(size_t Count);

// An open folder to write into.
class TOutputFolder {
public:
    // Opens Base (its own links followed: the user chose it; empty means
    // the current folder), then each '/'-separated component of Below,
    // creating the missing ones when Create. Raises EOutputPathError when a
    // component is a link or no folder, or cannot be opened or made.
    TOutputFolder(const String& Base, const String& Below, bool Create);
    // The folder Name (one component) inside Parent, the same way.
    TOutputFolder(const TOutputFolder& Parent, const String& Name, bool Create);
    ~TOutputFolder();
    TOutputFolder(const TOutputFolder&) = delete;
    TOutputFolder& operator=(const TOutputFolder&) = delete;

    int Handle() const { return FHandle; }
    // What Name is in this folder, a link not followed; Status receives its
    // details when there is something.
    TNameKind KindOf(const String& Name, struct stat* Status = nullptr) const;
    // Sets the folder's own mode (never a link's target); 0 or errno.
    int SetMode(mode_t Mode) const;
    // Makes Name a symbolic link to Target, replacing what is there unless
    // it is a folder; raises EOutputPathError.
    void PlaceLink(const String& Name, const String& Target) const;

private:
    int FHandle = -1;
};

// A new file in a folder. One that replaces a file is written under a
// temporary name, readable by its owner only, until it is put in place: the
// old file stays whole until then. Where nothing stood, the file is made
// under its own name, as there is nothing to lose, which saves the rename.
// Either way it is removed again unless it is put in place.
class TPendingFile {
public:
    // Created exclusively; Mode is the complete file's. Raises ENameTaken
    // when Replaces is false and something stands at FinalName, and
    // EOutputPathError when the file cannot be made.
    TPendingFile(const TOutputFolder& Folder, const String& FinalName, bool Replaces, mode_t Mode);
    // Removes the file unless it was put in place.
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    int Handle() const { return FHandle; }
    // Gives the complete file its mode and modification time (-1: keep
    // now), forces it to disk when Flush, and renames it over the final
    // name when it replaces a file. Raises EOutputPathError when the
    // rename fails.
    void PutInPlace(time_t Modified, bool Flush);

private:
    const TOutputFolder& FFolder;
    String FFinalName;
    // The name the file is written under: temporary or its own.
    std::string FWrittenName;
    bool FReplaces;
    mode_t FMode;
    // Whether creating gave the file its mode already.
    bool FModeSet = false;
    int FHandle = -1;
    bool FInPlace = false;
};

} // namespace tamarack

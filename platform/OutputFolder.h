#pragma once
// Output below the folder the user chose, never through a link: every folder
// below it is opened without following links, and a file takes its name
// only once it is complete.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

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

// How a folder inside another is reached.
enum TFolderReach : int32_t {
    frOpen,        // only where it exists
    frOpenOrMake,  // made where it is missing
    frMakeOrOpen,  // most likely missing: made first, opened when it was there after all
};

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
    TOutputFolder(const TOutputFolder& Parent, const String& Name, TFolderReach Reach);
    ~TOutputFolder();
    TOutputFolder(const TOutputFolder&) = delete;
    TOutputFolder& operator=(const TOutputFolder&) = delete;

    int Handle() const { return FHandle; }
    // Whether the extraction that writes into it made the folder: this
    // object (the last folder of its path), or one before it, as its owner
    // notes.
    bool Made() const { return FMade; }
    void NoteMade() { FMade = true; }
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
    bool FMade = false;
};

// A new file in a folder, unnamed until it is put in place (where the file
// system has no unnamed files: under a temporary name, readable by its
// owner only), so that no half file ever stands under its final name, and
// a file it replaces stays whole until then. Dropped unless put in place.
class TPendingFile {
public:
    // Mode is the complete file's; Replaces tells whether it is to replace
    // what stands at FinalName. Raises EOutputPathError when the file cannot
    // be made.
    TPendingFile(const TOutputFolder& Folder, const String& FinalName, bool Replaces, mode_t Mode);
    // Removes the file unless it was put in place.
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    int Handle() const { return FHandle; }
    // Gives the complete file its mode and modification time (-1: keep
    // now), forces it to disk when Flush, and gives it its final name:
    // renamed over the file it replaces, or linked where nothing stands.
    // Raises ENameTaken when something stands at the name of a new file,
    // EOutputPathError when naming it fails.
    void PutInPlace(time_t Modified, bool Flush);
    // After PutInPlace found the name of a new file taken: gives the
    // complete file Name in Folder (of the same file system) instead,
    // replacing what stands there when Replaces. Raises as PutInPlace.
    void PutInPlaceAs(const TOutputFolder& Folder, const String& Name, bool Replaces);

private:
    // Opens FHandle as a new file under a free temporary name, which it answers.
    std::string CreateUnderTemporaryName(mode_t Permissions);
    // Gives the complete file Name in Folder; see PutInPlaceAs.
    void TakeName(const TOutputFolder& Folder, const std::string& Name, bool Replaces);
    // Gives the file Name in the folder Dir where nothing stands there,
    // or renames it over what stands there; 0 or errno (EEXIST: Name is taken).
    int TakeFreeName(int Dir, const std::string& Name) const;
    int ReplaceName(int Dir, const std::string& Name) const;
    // Gives the unnamed file Name in the folder Dir; 0 or errno.
    int LinkUnnamedAs(int Dir, const std::string& Name) const;

    const TOutputFolder& FFolder;
    std::string FFinalName;
    // The temporary name the file stands under; empty while it has none.
    std::string FWrittenName;
    bool FReplaces;
    mode_t FMode;
    // Whether creating gave the file its mode already.
    bool FModeSet = false;
    int FHandle = -1;
    bool FInPlace = false;
};

} // namespace tamarack

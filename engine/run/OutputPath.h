#pragma once
// Engine-internal: turns stored paths into paths that stay below the
// destination folder.

#include <vector>

#include "platform/Types.h"

namespace tamarack {

class TZipEntry;

// The stored folder as a relative folder ending in '/', or empty. Both
// slashes separate; empty, '.' and '..' components are dropped, so the
// result can neither start at the root nor climb out of where it is put.
String SafeRelativeFolder(const String& StoredFolder);

// The stored file name as one safe component: empty when it is '.' or '..'
// (the path then names its folder, which can't be created as a file).
String SafeFileName(const String& StoredName);

// Where Entry's output goes below the destination: its stored folder made
// safe, less the first of StrippedFolders it starts with (case aside), then
// its safe name; no folder unless RecreateDirs. Ends in '/' for a folder
// entry.
String EntryPathBelowDestination(const TZipEntry& Entry, bool RecreateDirs,
                                 const std::vector<String>& StrippedFolders);

// Whether a symbolic link made in the folder LinkFolder (relative to the
// destination, '/'-separated) with Target stays inside the destination
// wherever it is followed: Target is relative, climbs with '..' only at its
// start and no higher than the destination, and names no NUL. A '..' after
// a name could climb out through another link, so it is refused too.
bool LinkStaysInside(const String& LinkFolder, const String& Target);

} // namespace tamarack

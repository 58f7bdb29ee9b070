#pragma once
// Engine-internal: turns stored paths into paths that stay below the
// destination folder.

#include "platform/Types.h"

namespace tamarack {

// The stored folder as a relative folder ending in '/', or empty. Both
// slashes separate; empty, '.' and '..' components are dropped, so the
// result can neither start at the root nor climb out of where it is put.
String SafeRelativeFolder(const String& StoredFolder);

// The stored file name as one safe component: empty when it is '.' or '..'
// (the path then names its folder, which can't be created as a file).
String SafeFileName(const String& StoredName);

} // namespace tamarack

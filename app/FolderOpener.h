#pragma once
// Shows a folder in the desktop's file manager. The way it is opened can
// be replaced, so that a test sees which folder would have been shown.

#include <functional>

#include <QString>

namespace tamarack {

// True when a program took the folder.
using TFolderOpener = std::function<bool(const QString& Folder)>;

// Opens Folder with the opener in use.
bool OpenFolder(const QString& Folder);

// Puts Opener in place of the desktop's; an empty one brings the desktop's back.
void SetFolderOpener(TFolderOpener Opener);

} // namespace tamarack

#pragma once
// Opens a local folder in the desktop's file manager, or a file with the
// desktop's program for its type. The way it is opened can be replaced,
// so that a test sees what would have been opened.

#include <functional>

#include <QString>

namespace tamarack {

// True when a program took the path.
using TDesktopOpener = std::function<bool(const QString& Path)>;

// Opens Path with the opener in use.
bool OpenWithDesktop(const QString& Path);

// Puts Opener in place of the desktop's; an empty one brings the desktop's back.
void SetDesktopOpener(TDesktopOpener Opener);

} // namespace tamarack

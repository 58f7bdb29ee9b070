#pragma once
// Extracts an archive into a folder the way "Hier entpacken" does: its
// content gets a name of its own there (OutputName) and never goes into
// anything that existed before. With several entries a new folder is made
// for them; a single top-level folder or file is extracted into a fresh
// hidden folder beside it first and then moved to its free name, so a
// name that is taken, or becomes taken meanwhile, is never written into.

#include <QString>

namespace tamarack {

class TOttar;

// Zip's events are the caller's; its archive name, destination and
// selection are set here. Answers the path the content got. What was
// extracted before an error or a cancel is moved to its place as well (a
// new folder left empty is removed), then the error travels on.
QString ExtractInPlace(TOttar& Zip, const QString& Archive, const QString& Folder);

} // namespace tamarack

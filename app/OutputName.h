#pragma once
// Where "Hier entpacken" puts an archive: a new folder named after the
// archive, or, when everything in it lies under one top-level folder or it
// holds a single file, that folder or file itself. Pure: the caller says
// which names are taken.

#include <functional>

#include <QString>
#include <QStringList>

namespace tamarack {

struct TArchiveLayout {
    enum TKind { lkManyEntries, lkSingleFolder, lkSingleFile };
    TKind Kind = lkManyEntries;
    // The single folder's or file's name; empty for many entries.
    QString TopName;
};

// From the entries' stored names ("dir/", "dir/file.txt"), as the engine
// writes them: "." and ".." components and empty ones do not count.
TArchiveLayout LayoutOf(const QStringList& EntryNames);

// The archive's file name without its extension ("a.zip" -> "a"; raw
// volumes "a.zip.001" -> "a").
QString FolderNameFor(const QString& ArchiveFileName);

// Name, or the first of "Name (2)", "Name (3)" … that Taken does not claim;
// a file keeps its extension last ("x (2).txt").
QString FreeName(const QString& Name, bool IsFolder, const std::function<bool(const QString&)>& Taken);

// The name the archive's content gets in its folder.
QString OutputName(const QString& ArchiveFileName, const TArchiveLayout& Layout,
                   const std::function<bool(const QString&)>& Taken);

} // namespace tamarack

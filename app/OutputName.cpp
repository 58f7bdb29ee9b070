/*
 * Decides where an archive's content goes when it is extracted beside the archive. LayoutOf reads
 * the stored names after the same normalisation the engine applies (KeptComponents), OutputName
 * turns the resulting layout into a top-level name, and FreeName numbers that name until the
 * caller's Taken predicate no longer claims it. Nothing here touches the file system; every
 * existence check comes through Taken.
 */
#include "app/OutputName.h"

#include <algorithm>

namespace tamarack {

namespace {

// The components the engine keeps of a stored name; Folder tells whether
// the name stands for a folder ("dir/").
QStringList KeptComponents(QString Name, bool& Folder)
{
    // Backslashes count as separators, so "dir\a.txt" and "dir/a.txt" share the top "dir"; the
    // trailing-slash test runs after the replacement.
    Name.replace(u'\\', u'/');
    Folder = Name.endsWith(u'/');
    QStringList kept;
    for (const QString& component : Name.split(u'/', Qt::SkipEmptyParts))
        if (component != QStringLiteral(".") && component != QStringLiteral(".."))
            kept.append(component);
    return kept;
}

} // namespace

TArchiveLayout LayoutOf(const QStringList& EntryNames)
{
    QString top;
    bool topIsFolder = false;
    int counted = 0;
    for (const QString& name : EntryNames) {
        bool folder = false;
        const QStringList components = KeptComponents(name, folder);
        if (components.isEmpty())
            continue;
        // The first counted name sets top, and any later name with another first component means
        // many entries: "a/x", "a/y" keep top "a", while adding "b/z" returns the default layout.
        if (counted++ > 0 && components.constFirst() != top)
            return {};
        top = components.constFirst();
        // Any folder entry or any name with more than one component makes the top a folder, even
        // when it is the only name: "a/x" alone gives lkSingleFolder "a".
        topIsFolder = topIsFolder || folder || components.size() > 1;
    }
    if (counted == 0)
        return {};
    if (topIsFolder)
        return {TArchiveLayout::lkSingleFolder, top};
    // The same file name twice is not one file.
    if (counted == 1)
        return {TArchiveLayout::lkSingleFile, top};
    return {};
}

QString FolderNameFor(const QString& ArchiveFileName)
{
    const qsizetype dot = ArchiveFileName.lastIndexOf(u'.');
    // ".zip" alone has no name before its extension.
    if (dot <= 0)
        return ArchiveFileName;
    const QString name = ArchiveFileName.left(dot);
    // The first of an archive's raw volumes: "NAME.zip.001".
    const QString extension = ArchiveFileName.mid(dot + 1);
    // Only an all-digit extension counts as a volume number, and ".zip" must leave a name of its
    // own: "a.zip.001" gives "a", while ".zip.001" keeps ".zip".
    const bool volumeNumber =
        !extension.isEmpty() && std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.isDigit(); });
    if (volumeNumber && name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) && name.size() > 4)
        return name.left(name.size() - 4);
    return name;
}

QString FreeName(const QString& Name, bool IsFolder, const std::function<bool(const QString&)>& Taken)
{
    if (!Taken(Name))
        return Name;
    QString stem = Name;
    QString extension;
    const qsizetype dot = Name.lastIndexOf(u'.');
    // Folders and names whose only dot comes first keep the whole name as stem: ".bashrc" becomes
    // ".bashrc (2)".
    if (!IsFolder && dot > 0) {
        stem = Name.left(dot);
        extension = Name.mid(dot);
    }
    // Numbering starts at 2 and runs until Taken gives up a name; there is no upper bound.
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(extension);
        if (!Taken(candidate))
            return candidate;
    }
}

QString OutputName(const QString& ArchiveFileName, const TArchiveLayout& Layout,
                   const std::function<bool(const QString&)>& Taken)
{
    switch (Layout.Kind) {
    case TArchiveLayout::lkSingleFolder: return FreeName(Layout.TopName, true, Taken);
    case TArchiveLayout::lkSingleFile: return FreeName(Layout.TopName, false, Taken);
    case TArchiveLayout::lkManyEntries: break;
    }
    return FreeName(FolderNameFor(ArchiveFileName), true, Taken);
}

} // namespace tamarack

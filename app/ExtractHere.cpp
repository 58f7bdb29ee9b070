/*
 * Extracts an archive so that its content lands under a name nothing used before. ExtractInPlace
 * reads the directory, and LayoutOf decides how to extract it: into a newly made folder named by
 * OutputName, or into a hidden mkdtemp folder whose single top item is then moved out.
 * ClaimFreeName finds the free names, retrying with every name that turned out to be taken. The
 * moves go through MoveWithoutReplacing, so nothing that exists is overwritten.
 */
#include "app/ExtractHere.h"

#include "app/Globals.h"
#include "app/OutputName.h"
#include "engine/Ottar.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace tamarack {

namespace {

// lstat rather than stat: a symbolic link, even a dangling one, counts as something standing at
// Path.
bool Exists(const QString& Path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(Path).constData(), &status) == 0;
}

[[noreturn]] void Fail(const QString& Text, const QString& Path, int Error)
{
    throw EFCreateError(ToString(Text.arg(Path, ToQString(SysErrorMessage(Error)))));
}

// Renames From to To unless something stands at To: false then.
bool MoveWithoutReplacing(const QString& From, const QString& To)
{
    const QByteArray from = QFile::encodeName(From);
    const QByteArray to = QFile::encodeName(To);
    // RENAME_NOREPLACE makes the check and the move one step, so nothing that appears at To in
    // between is replaced.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // EINVAL is taken to mean the flag is unsupported here; any other error ends the extraction
    // with an EFCreateError.
    if (errno != EINVAL)
        Fail(QStringLiteral("„%1“ kann nicht verschoben werden: %2"), From, errno);
    // A file system without that flag. A hard link is made only where
    // nothing stands; a folder can replace nothing but an empty folder.
    struct stat status {};
    if (::lstat(from.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        if (Exists(To))
            return false;
        if (::rename(from.constData(), to.constData()) != 0)
            Fail(QStringLiteral("„%1“ kann nicht verschoben werden: %2"), From, errno);
        return true;
    }
    // linkat fails with EEXIST rather than replacing, so the new name is claimed in one step;
    // dropping the old name afterwards leaves the file only under To.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) != 0) {
        if (errno == EEXIST)
            return false;
        Fail(QStringLiteral("„%1“ kann nicht verschoben werden: %2"), From, errno);
    }
    ::unlink(from.constData());
    return true;
}

// Gives the content its free name in Folder through Claim, which answers
// false when the name was taken after all; then the next one is tried.
QString ClaimFreeName(const QString& Folder, const QString& ArchiveName, const TArchiveLayout& Layout,
                      const std::function<bool(const QString&)>& Claim)
{
    // Names whose claim failed count as taken in later rounds, so each round asks OutputName for a
    // different name.
    QSet<QString> lost;
    for (;;) {
        const QString name = OutputName(ArchiveName, Layout, [&](const QString& Name) {
            return lost.contains(Name) || Exists(Folder + u'/' + Name);
        });
        const QString path = Folder + u'/' + name;
        if (Claim(path))
            return path;
        lost.insert(name);
    }
}

QString MakeNewFolder(const QString& Folder, const QString& ArchiveName)
{
    return ClaimFreeName(Folder, ArchiveName, TArchiveLayout{}, [](const QString& Path) {
        if (::mkdir(QFile::encodeName(Path).constData(), 0777) == 0)
            return true;
        if (errno != EEXIST)
            Fail(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2"), Path, errno);
        return false;
    });
}

QString MakeHiddenFolder(const QString& Folder)
{
    // mkdtemp fills in the six X's with a unique suffix and creates the folder; the leading dot
    // keeps it hidden in file managers.
    QByteArray pattern = QFile::encodeName(Folder + QStringLiteral("/.tamarack-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail(QStringLiteral("Im Ordner „%1“ kann nichts angelegt werden: %2"), Folder, errno);
    return QFile::decodeName(pattern);
}

QString MoveToFreeName(const QString& From, const QString& Folder, const QString& ArchiveName,
                       const TArchiveLayout& Layout)
{
    return ClaimFreeName(Folder, ArchiveName, Layout,
                         [&From](const QString& Path) { return MoveWithoutReplacing(From, Path); });
}

} // namespace

QString ExtractInPlace(TOttar& Zip, const QString& Archive, const QString& Destination)
{
    const QString folder = QDir::cleanPath(Destination);
    const String archive = ToString(Archive);
    const String notAnArchive = WhyNotAnArchiveFile(archive);
    if (!notAnArchive.empty())
        throw EFOpenError(archive + u": " + notAnArchive);
    Zip.SetZipName(archive);
    Zip.ReadZip();
    QStringList names;
    for (int32_t i = 0; i < Zip.Count(); ++i)
        names.append(ToQString(Zip.EntryFullName(i)));
    const TArchiveLayout layout = LayoutOf(names);
    const QString archiveName = QFileInfo(Archive).fileName();
    // Only a layout with many entries gets a new folder of its own; a single top-level file or
    // folder is staged and moved out afterwards.
    const bool staged = layout.Kind != TArchiveLayout::lkManyEntries;
    const QString destination = staged ? MakeHiddenFolder(folder) : MakeNewFolder(folder, archiveName);

    QString placed = destination;
    auto place = [&] {
        if (!staged) {
            // A new folder that nothing was extracted into, for example after an early cancel, is
            // removed.
            if (QDir(destination).isEmpty())
                ::rmdir(QFile::encodeName(destination).constData());
            return;
        }
        const QString item = destination + u'/' + layout.TopName;
        if (Exists(item))
            placed = MoveToFreeName(item, folder, archiveName, layout);
        // Whatever else came out stays in sight, under the archive's name.
        if (::rmdir(QFile::encodeName(destination).constData()) != 0)
            placed = MoveToFreeName(destination, folder, archiveName, TArchiveLayout{});
    };
    Zip.SetDestDir(ToString(destination));
    Zip.SetRecreateDirs(true);
    Zip.SetDoAll(true);
    try {
        Zip.UnZip();
    } catch (...) {
        place();
        throw;
    }
    place();
    return placed;
}

} // namespace tamarack

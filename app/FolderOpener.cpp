/*
 * Opens a folder through the replacement opener when one is set, otherwise through the desktop's
 * handler for the local path.
 */
#include "app/FolderOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace tamarack {

namespace {

TFolderOpener& Replacement()
{
    static TFolderOpener opener;
    return opener;
}

} // namespace

bool OpenFolder(const QString& Folder)
{
    if (Replacement())
        return Replacement()(Folder);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
}

void SetFolderOpener(TFolderOpener Opener)
{
    Replacement() = std::move(Opener);
}

} // namespace tamarack

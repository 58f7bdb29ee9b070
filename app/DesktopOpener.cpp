/*
 * Holds one process-wide replacement opener in a function-local static. OpenWithDesktop calls it
 * when it is set, and otherwise hands the path to QDesktopServices as a local file URL.
 */
#include "app/DesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace tamarack {

namespace {

TDesktopOpener& Replacement()
{
    static TDesktopOpener opener;
    return opener;
}

} // namespace

bool OpenWithDesktop(const QString& Path)
{
    if (Replacement())
        return Replacement()(Path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

void SetDesktopOpener(TDesktopOpener Opener)
{
    Replacement() = std::move(Opener);
}

} // namespace tamarack

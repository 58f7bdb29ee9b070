/*
 * Opens one archive entry with the desktop's program. It extracts that entry alone into a private
 * temporary folder and then hands the extracted file to OpenWithDesktop. The temporary folder is
 * made on first use and lives as long as the opener; QTemporaryDir removes it by default when it
 * is destroyed. Each open gets its own numbered subfolder, so a file extracted earlier is not
 * overwritten. The archive's selection is swapped for the single entry during the run and put back
 * afterwards, also when the run throws.
 */
#include "app/EntryOpener.h"

#include "app/DesktopOpener.h"
#include "app/Globals.h"
#include "app/ResultWindow.h"
#include "app/RunSession.h"
#include "engine/Ottar.h"
#include "platform/Exceptions.h"
#include "platform/ScopeExit.h"

#include <vector>

#include <QDir>
#include <QTemporaryDir>

namespace tamarack {

TEntryOpener::TEntryOpener(TOttar& Zip, TRunSession& Session, QWidget* Window)
    : FZip(Zip), FSession(Session), FWindow(Window)
{
}

TEntryOpener::~TEntryOpener() = default;

void TEntryOpener::Open(int32_t Index)
{
    if (!FFolder) {
        // Made for the user alone (mode 0700).
        FFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tamarack-XXXXXX"));
        // On failure the invalid object is dropped, so the next call tries to make the folder
        // again instead of reusing a broken one.
        if (!FFolder->isValid()) {
            const QString reason = FFolder->errorString();
            FFolder.reset();
            throw EFCreateError(ToString(QStringLiteral("Kein temporärer Ordner zum Öffnen: %1").arg(reason)));
        }
    }
    // Subfolders are numbered 1, 2, 3 and so on for each opener; the first open extracts into
    // "<temp folder>/1".
    const QString folder = FFolder->filePath(QString::number(++FOpened));

    std::vector<int32_t> chosen;
    for (int32_t i = 0; i < FZip.Count(); ++i)
        if (FZip.EntrySelected(i))
            chosen.push_back(i);
    // The restore is registered before the selection changes, so the user's choice comes back even
    // if the extraction throws.
    TScopeExit restore([&] {
        FZip.ClearSelected();
        for (const int32_t i : chosen)
            FZip.SetEntrySelected(i, true);
    });
    FZip.ClearSelected();
    FZip.SetEntrySelected(Index, true);
    FZip.SetDestDir(ToString(folder));
    // Without recreated folders, the entry lands directly in the numbered subfolder, whatever its
    // path inside the archive.
    FZip.SetRecreateDirs(false);
    FSession.Run(rkExtract, ToQString(FZip.ZipName()), [this] { FZip.UnZipSelected(); });
    // When the run is not complete, the run's report is shown instead and nothing is opened.
    if (!FSession.Report().Complete()) {
        ShowRunResult(FWindow, FSession.Report());
        return;
    }
    const QString file = FSession.LastOutput();
    if (!OpenWithDesktop(file))
        ShowError(FWindow, QStringLiteral("Kein Programm kann „%1“ öffnen.").arg(file));
}

} // namespace tamarack

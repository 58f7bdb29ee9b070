#pragma once
// The small window of "Hier entpacken" and "Entpacken nach …": archive
// after archive, each put in place by ExtractInPlace, with the archive's
// name, the entry under way, a bar and Abbrechen. Afterwards the result
// window, only when something failed.

#include <memory>
#include <vector>

#include <QStringList>

#include "app/BaseForm.h"
#include "engine/Ottar.h"
#include "app/RunSession.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tamarack {

class TFrmProgress : public TBaseForm {
    Q_OBJECT
public:
    // Folder: where every archive goes; empty puts each beside itself.
    TFrmProgress(const QStringList& Archives, const QString& Folder, QWidget* AOwner = nullptr);
    ~TFrmProgress() override;

    // Shows the window and extracts every archive until done or cancelled;
    // then the result window, when an archive was not extracted whole.
    void Run();
    // The worst of the archives' exit codes, as the console program gives them.
    int ExitCode() const { return FExitCode; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    // Escape cancels the run.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void BtnCancelClick();
    // One archive, into Folder; how it went joins the others.
    void ExtractArchive(const QString& Archive, const QString& Folder);

    QLabel* LblArchive = nullptr;
    QLabel* LblEntry = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* BtnCancel = nullptr;
    std::unique_ptr<TOttar> ZIP;
    TRunSession FSession{*ZIP, this};

    QStringList FArchives;
    QString FFolder;
    bool FRunning = false;
    bool FCancelRequested = false;
    int FExitCode = 0;
    // The archives not extracted whole.
    std::vector<TRunReport> FIncomplete;
};

// "--extract-here ARCHIVE..." (AskForFolder false) or "--extract-to
// ARCHIVE..." (asks for one folder first, starting at the first archive's):
// the progress window over Archives. Answers the exit code.
int ExtractFromFileManager(const QStringList& Archives, bool AskForFolder);

} // namespace tamarack

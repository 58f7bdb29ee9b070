#pragma once
// The main window: archive and destination (typed, picked or dropped, both
// with histories), the entry selection, "Verzeichnisse wiederherstellen",
// and the extraction with its progress bar and the entry under way, which
// "&Abbrechen" or Escape stops; the test of the archive. A run ends with
// the success message only when every entry of it was extracted, else
// with the result window. Started with an archive and a destination it
// extracts at once and closes, unless something was not extracted.

#include <functional>
#include <memory>

#include <QSize>
#include <QStringList>

#include "app/BaseForm.h"
#include "app/EntryOpener.h"
#include "app/EntrySelection.h"
#include "app/RunSession.h"
#include "engine/Ottar.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QToolButton;

namespace tamarack {

class TUrlLbl;

class TFrmMain : public TBaseForm {
    Q_OBJECT
public:
    // Arguments: the command line after the program's name.
    explicit TFrmMain(const QStringList& Arguments, QWidget* AOwner = nullptr);
    ~TFrmMain() override;

    // Enables or disables everything that would start another run.
    void SetControlsEnabled(bool Enabled);
    // Shows the message of an error that ended an action, in German.
    void ApplicationEvents1Exception(const std::exception& Error);
    // How the last extraction ended, as the console program's exit code
    // for the same run; 0 before any.
    int ExitCode() const { return FExitCode; }

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void FormCreate();
    void LoadSettings();
    void SaveSettings();
    void HandleCommandLine();

    void BtnZIPClick();
    void BtnDstClick();
    void BtnUnZIPClick();
    void BtnCheckClick();
    void BtnFileListClick();
    void BtnInfoClick();
    void BtnHelpClick();
    void LblUrlClick();
    void CbxZIPExit(QComboBox* Box);
    void CbxZIPChange(const QString& Text);
    void ZIPTotalPercentDone(int32_t Percent);

    // The extraction; raises what ends it before the run. True when every
    // entry of the run was extracted; false also when a path was still
    // missing after its dialog or the user cancelled.
    bool Extract();
    // Without recreated folders two entries of the run may land on one
    // name: asks whether to keep the folders this time. False for Abbrechen.
    bool AskToKeepFolders(bool& RecreateDirs);
    // Whether entry Index belongs to the run about to start.
    bool InRun(int32_t Index) const;
    // Adds the folder entries to the run: those stored without files are
    // made only so.
    void SelectStoredFolders();
    // The run itself, after its entries are chosen; tells how it went.
    void RunExtraction();
    // The test of the archive; raises what ends it before the run.
    void Check();
    // While Busy, the extraction button is the one that stops the run and
    // everything else that would start one is disabled; the hourglass shows.
    void SetBusy(bool Busy);
    void ShowStatus(const QString& Text);
    // Whether the archive box names an archive, after the archive dialog
    // when it was empty.
    bool ArchiveNamed();
    // The selection dialog; raises what ends it.
    void ChooseEntries();
    // Names the archive of the archive box in the component; a name that
    // is no regular file raises EFOpenError before anything is read.
    void NameArchive();
    // Runs Action; an error it raises goes to the error box, and its exit
    // code to Outcome when given. False after an error.
    bool Guarded(const std::function<void()>& Action, int* Outcome = nullptr);
    // After a run that was cancelled because the window was closed.
    void FinishPendingClose();

    QLabel* Label1 = nullptr;
    QComboBox* CbxZIP = nullptr;
    QToolButton* BtnZIP = nullptr;
    QToolButton* BtnFileList = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* CbxDst = nullptr;
    QToolButton* BtnDst = nullptr;
    QCheckBox* ChkRecreateDirs = nullptr;
    QToolButton* BtnInfo = nullptr;
    QToolButton* BtnUnZIP = nullptr;
    QToolButton* BtnCheck = nullptr;
    TUrlLbl* LblUrl = nullptr;
    QToolButton* BtnHelp = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* LblStatus = nullptr;
    std::unique_ptr<TOttar> ZIP;
    TEntrySelection FSelection;
    TRunSession FSession{*ZIP, this};
    TEntryOpener FEntryOpener{*ZIP, FSession, this};

    QStringList FArguments;
    // The lock file standing in for the named mutex; held until the process ends.
    int FMutex = -1;
    QSize FDlgFolderSize;
    // Where the archive dialog starts when the archive box is empty.
    QString FLastArchiveFolder;
    // "Zielordner nach dem Entpacken öffnen".
    bool FOpenFolderAfterRun = false;
    bool FCommandLineHandled = false;
    bool FCloseRequested = false;
    int FExitCode = 0;
    // The archive the current action is about, named with its errors.
    QString FArchiveInUse;
};

} // namespace tamarack

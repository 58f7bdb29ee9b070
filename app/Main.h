#pragma once
// The main window: archive and destination (typed, picked or dropped, both
// with histories), the entry selection, "Verzeichnisse wiederherstellen",
// and the extraction with its progress bar. Started with an archive and a
// destination it extracts at once and closes.

#include <functional>
#include <memory>
#include <string>

#include <QSize>
#include <QStringList>

#include "app/BaseForm.h"
#include "app/EntrySelection.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QToolButton;

namespace tamarack {

class TOttar;
class TUrlLbl;

class TFrmMain : public TBaseForm {
    Q_OBJECT
public:
    // Arguments: the command line after the program's name.
    explicit TFrmMain(const QStringList& Arguments, QWidget* AOwner = nullptr);
    ~TFrmMain() override;

    // Enables or disables everything that would start another run.
    void SetControlsEnabled(bool Enabled);
    // Shows the message of an error that ended an action.
    void ApplicationEvents1Exception(const std::exception& Error);

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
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
    void BtnFileListClick();
    void BtnInfoClick();
    void BtnHelpClick();
    void LblUrlClick();
    void CbxZIPExit(QComboBox* Box);
    void CbxZIPChange(const QString& Text);
    void ZIPTotalPercentDone(int32_t Percent);
    void ZIPBadPassword(int32_t FileIndex, std::string& NewPassword);

    // The extraction; raises what ends it. False when a path was still
    // missing after its dialog.
    bool Extract();
    // The selection dialog; raises what ends it.
    void ChooseEntries();
    // Names the archive of the archive box in the component; a name that
    // is no regular file raises EFOpenError before anything is read.
    void NameArchive();
    // Runs Action; an error it raises goes to the error box. False after an error.
    bool Guarded(const std::function<void()>& Action);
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
    TUrlLbl* LblUrl = nullptr;
    QToolButton* BtnHelp = nullptr;
    QProgressBar* Progress = nullptr;
    std::unique_ptr<TOttar> ZIP;
    TEntrySelection FSelection;

    QStringList FArguments;
    // The lock file standing in for the named mutex; held until the process ends.
    int FMutex = -1;
    QSize FDlgFolderSize;
    bool FCommandLineHandled = false;
    bool FCloseRequested = false;
};

} // namespace tamarack

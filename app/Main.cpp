/*
 * The main window names an archive and a destination folder in two history boxes, then extracts or
 * checks the archive through the component ZIP, with FSession running the work and collecting its
 * report. FSelection holds the entries picked in the file list and hands them to ZIP before a run.
 * During a run the unzip button turns into a cancel button; closing the window then only cancels,
 * and FinishPendingClose closes it once the run has unwound. Every user action goes through
 * Guarded, which turns an exception into an error box and an exit code. Settings are read when the
 * window is built and written when it closes.
 */
#include "app/Main.h"

#include "app/Controls.h"
#include "app/Dialogs.h"
#include "app/EngineTexts.h"
#include "app/FileList.h"
#include "app/DesktopOpener.h"
#include "app/Globals.h"
#include "app/Info.h"
#include "app/ResultWindow.h"
#include "app/Settings.h"
#include "app/UrlLbl.h"
#include "archive/Helpers.h"
#include "engine/RunVerdict.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ScopeExit.h"

#include <algorithm>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

namespace tamarack {

namespace {

// The client area as laid out; ClientHeight adds the status line below the progress bar.
constexpr int DesignWidth = 313;
constexpr int DesignHeight = 164;
// The line under the progress bar that names the entry under way.
constexpr int StatusHeight = 18;
constexpr int ClientHeight = DesignHeight + StatusHeight;
// The folder dialog's own size, until the user gives it another.
const QSize FolderDialogSize(620, 440);
// Pairs of description and pattern, separated by '|'.
const QString ArchiveFilter = QStringLiteral("ZIP-Archiv (*.zip)|*.zip|Alle Dateien (*.*)|*.*");

// NoInsert stops Enter from adding items on its own, because CbxZIPExit files texts into the
// history; with no completer, a typed path is not filled in from older entries.
QComboBox* NewHistoryBox(QWidget* Parent, const QString& Name, int Y)
{
    auto* box = new QComboBox(Parent);
    box->setObjectName(Name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(15);
    box->setCompleter(nullptr);
    box->setGeometry(8, Y, 247, 22);
    return box;
}

// The one local file a drag carries; empty for anything else.
QString DraggedFile(const QMimeData* Data)
{
    // Rejects a drag with no data, with several URLs or with a non-local one; a local folder is
    // rejected as well.
    if (Data == nullptr || !Data->hasUrls() || Data->urls().size() != 1 ||
        !Data->urls().constFirst().isLocalFile())
        return QString();
    const QString path = Data->urls().constFirst().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// FSelection is built on the component ZIP points to, so ZIP must be created first; members are
// initialised in the order of their declaration.
TFrmMain::TFrmMain(const QStringList& Arguments, QWidget* AOwner)
    : TBaseForm(AOwner), ZIP(std::make_unique<TOttar>(nullptr)), FSelection(*ZIP), FArguments(Arguments)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(DesignWidth, ClientHeight);
    // The maximum height keeps the window from growing taller: it can only be widened, and the
    // anchors below stretch the controls with it.
    setMinimumSize(272, ClientHeight);
    setMaximumHeight(ClientHeight + 2);
    setAcceptDrops(true);

    Label1 = NewLabel(this, QStringLiteral("Label1"), 8, 4, QStringLiteral("&ZIP-Archiv"));
    CbxZIP = NewHistoryBox(this, QStringLiteral("CbxZIP"), 17);
    BtnZIP =
        NewImageButton(this, QStringLiteral("BtnZIP"), QRect(259, 16, 23, 22),
                       style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("ZIP-Archiv wählen"));
    BtnFileList = NewImageButton(this, QStringLiteral("BtnFileList"), QRect(282, 16, 23, 22),
                                 style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                 QStringLiteral("Dateiauswahl treffen"));
    Label2 = NewLabel(this, QStringLiteral("Label2"), 8, 47, QStringLiteral("Ziel&verzeichnis"));
    CbxDst = NewHistoryBox(this, QStringLiteral("CbxDst"), 60);
    BtnDst = NewImageButton(this, QStringLiteral("BtnDst"), QRect(259, 59, 23, 22),
                            style()->standardIcon(QStyle::SP_DirIcon), QStringLiteral("Zielverzeichnis wählen"));
    ChkRecreateDirs = new QCheckBox(QStringLiteral("Verzeichnisse &wiederherstellen"), this);
    ChkRecreateDirs->setObjectName(QStringLiteral("ChkRecreateDirs"));
    // Wider where the desktop's font needs it: a cut-off option reads as another one.
    ChkRecreateDirs->setGeometry(8, 85, std::max(179, ChkRecreateDirs->sizeHint().width()), 17);
    BtnInfo = NewImageButton(this, QStringLiteral("BtnInfo"), QRect(282, 92, 23, 22),
                             style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("Info"));
    BtnUnZIP = NewImageButton(this, QStringLiteral("BtnUnZIP"), QRect(9, 114, 86, 22),
                              style()->standardIcon(QStyle::SP_ArrowDown),
                              QStringLiteral("Ausgewählte Dateien entpacken"));
    BtnUnZIP->setText(QStringLiteral("&Entpacken"));
    BtnUnZIP->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnCheck = NewImageButton(this, QStringLiteral("BtnCheck"), QRect(99, 114, 23, 22),
                              style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Archiv prüfen"));
    LblUrl = NewUrlLabel(this, QStringLiteral("LblUrl"), 151, 119, MakerWebAddress);
    BtnHelp = NewImageButton(this, QStringLiteral("BtnHelp"), QRect(282, 114, 23, 22),
                             style()->standardIcon(QStyle::SP_MessageBoxQuestion), QStringLiteral("Hilfe"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setGeometry(0, DesignHeight - 17, DesignWidth, 17);
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    LblStatus = new QLabel(this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setGeometry(4, DesignHeight + 1, DesignWidth - 8, StatusHeight - 2);

    // Both history boxes stretch with the width, the buttons and the link stay at the right edge,
    // and the progress bar and status line stay at the bottom.
    for (QWidget* control : std::initializer_list<QWidget*>{CbxZIP, CbxDst})
        Anchors.Add(control, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    for (QWidget* control : std::initializer_list<QWidget*>{BtnZIP, BtnFileList, BtnDst, BtnInfo, LblUrl, BtnHelp})
        Anchors.Add(control, Qt::TopEdge | Qt::RightEdge);
    Anchors.Add(Progress, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    Anchors.Add(LblStatus, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    Label1->setBuddy(CbxZIP);
    Label2->setBuddy(CbxDst);
    // The picture buttons have no caption to carry a mnemonic.
    for (auto [button, key] : {std::pair{BtnZIP, Qt::Key_A}, std::pair{BtnFileList, Qt::Key_D},
                               std::pair{BtnDst, Qt::Key_O}, std::pair{BtnInfo, Qt::Key_I},
                               std::pair{BtnCheck, Qt::Key_P}}) {
        // Alt plus the key clicks the button; the accessible description names that shortcut in
        // the platform's own notation.
        button->setShortcut(QKeySequence(Qt::ALT | key));
        button->setAccessibleDescription(
            QStringLiteral("Tastenkürzel %1").arg(button->shortcut().toString(QKeySequence::NativeText)));
    }
    BtnHelp->setAccessibleDescription(QStringLiteral("Tastenkürzel F1"));
    // Chains the tab order from the archive box through the buttons in the given order.
    QWidget* previous = CbxZIP;
    for (QWidget* next : std::initializer_list<QWidget*>{BtnZIP, BtnFileList, CbxDst, BtnDst, ChkRecreateDirs, BtnUnZIP,
                                                         BtnCheck, BtnInfo, BtnHelp}) {
        setTabOrder(previous, next);
        previous = next;
    }

    // Loads the settings before the callbacks below are set and the signals connected, so filling
    // the boxes triggers none of them.
    FormCreate();

    FSession.OnProgress = [this](int32_t Percent) { ZIPTotalPercentDone(Percent); };
    // Shows, for example, "3 von 10 Dateien: a/b.txt" while the run works on the third of ten
    // entries.
    FSession.OnEntry = [this](const QString& Entry, int32_t Number, int32_t ToDo) {
        ShowStatus(QStringLiteral("%1 von %2 Dateien: %3").arg(Number).arg(ToDo).arg(Entry));
    };
    connect(BtnZIP, &QToolButton::clicked, this, &TFrmMain::BtnZIPClick);
    connect(BtnDst, &QToolButton::clicked, this, &TFrmMain::BtnDstClick);
    connect(BtnUnZIP, &QToolButton::clicked, this, &TFrmMain::BtnUnZIPClick);
    connect(BtnCheck, &QToolButton::clicked, this, &TFrmMain::BtnCheckClick);
    connect(BtnFileList, &QToolButton::clicked, this, &TFrmMain::BtnFileListClick);
    connect(BtnInfo, &QToolButton::clicked, this, &TFrmMain::BtnInfoClick);
    connect(BtnHelp, &QToolButton::clicked, this, &TFrmMain::BtnHelpClick);
    connect(LblUrl, &TUrlLbl::clicked, this, &TFrmMain::LblUrlClick);
    // Leaving an editor by focus or Enter files its text into that box's history; both boxes share
    // CbxZIPExit.
    connect(CbxZIP->lineEdit(), &QLineEdit::editingFinished, this, [this] { CbxZIPExit(CbxZIP); });
    connect(CbxDst->lineEdit(), &QLineEdit::editingFinished, this, [this] { CbxZIPExit(CbxDst); });
    // Any change to the archive text, typed or set by code, drops the current selection.
    connect(CbxZIP, &QComboBox::editTextChanged, this, &TFrmMain::CbxZIPChange);
}

TFrmMain::~TFrmMain()
{
    // The controls go after this part of the window; what they signal then must not reach it.
    for (QObject* control : findChildren<QObject*>())
        disconnect(control, nullptr, this, nullptr);
}

// BtnHelp and LblUrl are not in this list, so help and the web link stay usable during a run.
void TFrmMain::SetControlsEnabled(bool Enabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{CbxZIP, BtnZIP, CbxDst, BtnDst, BtnUnZIP, BtnInfo,
                                                            BtnFileList, ChkRecreateDirs, BtnCheck})
        control->setEnabled(Enabled);
}

void TFrmMain::SetBusy(bool Busy)
{
    // The override cursor is a stack, so every SetBusy(true) needs its SetBusy(false); Extract and
    // Check pair them with a TScopeExit that also runs on an exception.
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    SetControlsEnabled(!Busy);
    // Stays enabled, because during a run it is the cancel button.
    BtnUnZIP->setEnabled(true);
    BtnUnZIP->setText(Busy ? QStringLiteral("&Abbrechen") : QStringLiteral("&Entpacken"));
    BtnUnZIP->setToolTip(Busy ? QStringLiteral("Entpacken abbrechen") : QStringLiteral("Ausgewählte Dateien entpacken"));
    BtnUnZIP->setIcon(style()->standardIcon(Busy ? QStyle::SP_BrowserStop : QStyle::SP_ArrowDown));
}

void TFrmMain::ApplicationEvents1Exception(const std::exception& Error)
{
    const QString text = GermanErrorText(Error);
    // The archive path goes in front of the message unless the message already contains it, for
    // example "x.zip: " followed by the text.
    const bool named = FArchiveInUse.isEmpty() || text.contains(FArchiveInUse);
    ShowError(this, named ? text : FArchiveInUse + QStringLiteral(": ") + text);
}

void TFrmMain::showEvent(QShowEvent* Event)
{
    TBaseForm::showEvent(Event);
    // A window is shown again after being minimised; the flag makes the command line run only
    // once.
    if (FCommandLineHandled)
        return;
    FCommandLineHandled = true;
    // Once the window is on the screen and the event loop runs.
    QMetaObject::invokeMethod(this, &TFrmMain::HandleCommandLine, Qt::QueuedConnection);
}

void TFrmMain::closeEvent(QCloseEvent* Event)
{
    // FinishPendingClose, reached through Guarded after the run, closes the window once ZIP is no
    // longer busy.
    if (ZIP->Busy()) {
        // The run unwinds first; the window closes when it has.
        FCloseRequested = true;
        ZIP->CancelTheOperation();
        Event->ignore();
        return;
    }
    // An error while saving the settings shows in a box, and the window still closes.
    Guarded([this] { SaveSettings(); });
    TBaseForm::closeEvent(Event);
}

void TFrmMain::keyPressEvent(QKeyEvent* Event)
{
    // Escape cancels only while a run is busy; otherwise it gets the base handling.
    if (Event->key() == Qt::Key_Escape && ZIP->Busy()) {
        ZIP->CancelTheOperation();
        return;
    }
    TBaseForm::keyPressEvent(Event);
}

void TFrmMain::dragEnterEvent(QDragEnterEvent* Event)
{
    // Accepts drags only while the archive box is enabled, that is, outside a run.
    if (CbxZIP->isEnabled() && !DraggedFile(Event->mimeData()).isEmpty())
        Event->acceptProposedAction();
}

void TFrmMain::dropEvent(QDropEvent* Event)
{
    const QString path = DraggedFile(Event->mimeData());
    // Checked again on drop, since a run may have started after the drag entered.
    if (!CbxZIP->isEnabled() || path.isEmpty())
        return;
    Event->acceptProposedAction();
    // A dropped file goes the same way as a typed one, into the history.
    CbxZIP->setEditText(path);
    CbxZIPExit(CbxZIP);
}

void TFrmMain::FormCreate()
{
    // Another instance runs like the first: the lock only marks that one runs.
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeFolder.isEmpty()) {
        // The descriptor stays open so that the lock lasts for the program's lifetime; O_CLOEXEC
        // keeps it from programs started later. If the open fails, FMutex is negative and no lock
        // is tried.
        FMutex = ::open(QString(runtimeFolder + QStringLiteral("/Tamarack.lock")).toLocal8Bit().constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FMutex >= 0)
            (void)::flock(FMutex, LOCK_EX | LOCK_NB);
    }
    setWindowTitle(QStringLiteral("Tamarack %1").arg(ReadVersionString(QStringLiteral("ProductVersion"))));
    // The settings folder is made before LoadSettings reads from it.
    SettingsFileName = ResolveSettingsPath(NormalSettingsPath());
    const String folder = FolderOfPath(ToString(SettingsFileName));
    if (!DirectoryPresent(folder))
        MakeDirectoryPath(folder);
    LoadSettings();
}

void TFrmMain::LoadSettings()
{
    const TIniFile settings(SettingsFileName);
    LoadWindowPlacement(*this, settings);
    // Each read falls back to the current value or to the given default when the key is missing.
    ChkRecreateDirs->setChecked(
        settings.ReadBool(QStringLiteral("Options"), ChkRecreateDirs->objectName(), ChkRecreateDirs->isChecked()));
    FDlgFolderSize.setHeight(settings.ReadInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormHeight"),
                                                  FolderDialogSize.height()));
    FDlgFolderSize.setWidth(
        settings.ReadInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormWidth"), FolderDialogSize.width()));
    FOpenFolderAfterRun = settings.ReadBool(QStringLiteral("Options"), QStringLiteral("OpenDestination"), false);
    FLastArchiveFolder = settings.ReadString(QStringLiteral("Options"), QStringLiteral("LastArchiveFolder"), QString());
    ReadHistory(*CbxZIP, settings, QStringLiteral("CbxZip"));
    ReadHistory(*CbxDst, settings, QStringLiteral("CbxDst"));
    // The archive box starts empty although its history is loaded; the destination comes back as
    // it was last used.
    CbxZIP->setEditText(QString());
    CbxDst->setEditText(settings.ReadString(QStringLiteral("Options"), QStringLiteral("LastDestination"), QString()));
}

void TFrmMain::SaveSettings()
{
    // Uses the same sections and keys as LoadSettings, including the spelling "CbxZip"; a key
    // renamed on only one side loses the setting.
    TIniFile settings(SettingsFileName);
    settings.BeginUpdate();
    SaveWindowPlacement(*this, settings);
    settings.WriteBool(QStringLiteral("Options"), ChkRecreateDirs->objectName(), ChkRecreateDirs->isChecked());
    settings.WriteInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormWidth"), FDlgFolderSize.width());
    settings.WriteInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormHeight"), FDlgFolderSize.height());
    settings.WriteBool(QStringLiteral("Options"), QStringLiteral("OpenDestination"), FOpenFolderAfterRun);
    settings.WriteString(QStringLiteral("Options"), QStringLiteral("LastArchiveFolder"), FLastArchiveFolder);
    settings.WriteString(QStringLiteral("Options"), QStringLiteral("LastDestination"), CbxDst->currentText());
    WriteHistory(*CbxZIP, settings, QStringLiteral("CbxZip"));
    WriteHistory(*CbxDst, settings, QStringLiteral("CbxDst"));
    settings.EndUpdate();
}

void TFrmMain::HandleCommandLine()
{
    // value() gives an empty string for a missing argument: the archive comes first, the
    // destination second.
    const QString archive = FArguments.value(0);
    const QString destination = FArguments.value(1);
    if (archive.isEmpty())
        return;
    CbxZIP->setEditText(archive);
    CbxZIPExit(CbxZIP);
    // An archive alone is only filled in; with a destination too, extraction starts at once.
    if (destination.isEmpty())
        return;
    CbxDst->setEditText(destination);
    CbxZIPExit(CbxDst);
    // After an error, or when not everything was extracted, the window stays
    // open with both paths for another try.
    bool extracted = false;
    // Closes only when no exception left the run, every entry was extracted and the window is
    // still visible; FExitCode keeps the outcome.
    if (Guarded([this, &extracted] { extracted = Extract(); }, &FExitCode) && extracted && isVisible())
        close();
}

void TFrmMain::BtnZIPClick()
{
    QString fileName = CbxZIP->currentText();
    // An empty box starts where the last archive lay.
    if (fileName.isEmpty() && !FLastArchiveFolder.isEmpty())
        fileName = FLastArchiveFolder + u'/';
    // When ChooseFile returns false, the box is left as it was.
    if (!ChooseFile(this, QStringLiteral("ZIP-Archiv wählen"), ArchiveFilter, QStringLiteral("zip"), fileName))
        return;
    CbxZIP->setEditText(fileName);
    CbxZIPExit(CbxZIP);
}

void TFrmMain::BtnDstClick()
{
    QString folder = CbxDst->currentText();
    if (folder.isEmpty())
        folder = ToQString(FolderOfPath(ToString(CbxZIP->currentText())));
    // FDlgFolderSize goes with the call, and SaveSettings stores whatever size it holds at
    // closing.
    if (!ChooseFolder(this, QStringLiteral("Zielverzeichnis wählen"), folder, FDlgFolderSize))
        return;
    CbxDst->setEditText(folder);
    CbxZIPExit(CbxDst);
}

void TFrmMain::BtnUnZIPClick()
{
    // During a run this is "&Abbrechen": the run stops at its next chunk.
    if (ZIP->Busy()) {
        ZIP->CancelTheOperation();
        return;
    }
    // The exit code is set here only when an exception ends the action; Extract sets it otherwise.
    Guarded([this] { Extract(); }, &FExitCode);
}

void TFrmMain::BtnCheckClick()
{
    // Only extraction sets the exit code; a failed check shows its box and leaves the code
    // unchanged.
    Guarded([this] { Check(); });
}

bool TFrmMain::Extract()
{
    // An empty box opens its chooser, and still being empty afterwards ends the action with false;
    // a filled box is filed into its history.
    for (auto [box, choose] :
         {std::pair{CbxZIP, &TFrmMain::BtnZIPClick}, std::pair{CbxDst, &TFrmMain::BtnDstClick}}) {
        if (box->currentText().isEmpty()) {
            (this->*choose)();
            if (box->currentText().isEmpty())
                return false;
        } else {
            CbxZIPExit(box);
        }
    }

    // The TScopeExit restores the controls and resets the progress bar however Extract ends, an
    // exception from NameArchive included.
    SetBusy(true);
    TScopeExit restore([this] {
        SetBusy(false);
        Progress->setValue(0);
    });

    // The destination is made by the run, once it writes something.
    NameArchive();
    ZIP->SetDestDir(ToString(CbxDst->currentText()));
    // When no entry is selected, the user is told so and nothing runs.
    if (!FSelection.HandOver()) {
        TNormalCursor cursor;
        ShowInformation(this, QStringLiteral("Keine Dateien ausgewählt."));
        return false;
    }
    // With folders recreated, the folder entries are selected too, so empty folders are made as
    // well.
    if (ChkRecreateDirs->isChecked())
        SelectStoredFolders();
    bool recreateDirs = ChkRecreateDirs->isChecked();
    // Answering Cancel to the name-clash question ends the action with ecInterrupted.
    if (!recreateDirs && !AskToKeepFolders(recreateDirs)) {
        FExitCode = ecInterrupted;
        return false;
    }
    // A run takes the choice, however it ends.
    FSelection.Forget();
    ZIP->SetRecreateDirs(recreateDirs);
    RunExtraction();
    // True only for a complete run, so the command line closes the window only after every entry
    // was extracted.
    return FSession.Report().Complete();
}

bool TFrmMain::AskToKeepFolders(bool& RecreateDirs)
{
    // Maps each file name to its first selected entry. A later entry with the same name but
    // another path, such as a/x.txt and b/x.txt, raises the question; the same path twice does
    // not.
    std::unordered_map<String, int32_t> byName;
    for (int32_t i = 0; i < ZIP->Count(); ++i) {
        const String name = NameOfPath(ZIP->EntryFileName(i));
        // Folder entries, whose name part is empty, and unselected entries cannot clash.
        if (name.empty() || !InRun(i))
            continue;
        const auto [first, added] = byName.emplace(name, i);
        if (added || ZIP->EntryPathName(first->second) == ZIP->EntryPathName(i))
            continue;
        TNormalCursor cursor;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Gleiche Dateinamen"),
                        QStringLiteral("Mehrere ausgewählte Dateien tragen denselben Namen, etwa „%1“. Ohne ihre "
                                       "Verzeichnisse würden sie einander überschreiben.\n\n"
                                       "Sollen die Verzeichnisse für dieses Entpacken wiederhergestellt werden?")
                            .arg(ToQString(name)),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Yes);
        WidenForTitle(box);
        // Asked once, at the first clash. Yes sets RecreateDirs, No extracts without folders, and
        // Cancel or closing the box returns false.
        const int answer = box.exec();
        if (answer == QMessageBox::Yes)
            RecreateDirs = true;
        return answer == QMessageBox::Yes || answer == QMessageBox::No;
    }
    return true;
}

bool TFrmMain::InRun(int32_t Index) const
{
    return ZIP->EntrySelected(Index);
}

void TFrmMain::SelectStoredFolders()
{
    // Entries with an empty name part are the folder entries.
    for (int32_t i = 0; i < ZIP->Count(); ++i)
        if (NameOfPath(ZIP->EntryFileName(i)).empty())
            ZIP->SetEntrySelected(i, true);
}

void TFrmMain::RunExtraction()
{
    ShowStatus(QString());
    // What ends a run before it began (the archive unreadable) is an error of the action.
    FSession.Run(rkExtract, FArchiveInUse, [this] { ZIP->UnZipSelected(); });
    const TRunReport& report = FSession.Report();
    FExitCode = report.ExitCode();
    ShowStatus(QStringLiteral("%1 von %2 Dateien entpackt").arg(report.ExtractedCount()).arg(report.ToDo()));
    // A run cancelled by closing the window ends without a word.
    if (FCloseRequested)
        return;
    TNormalCursor cursor;
    const QString destination = QDir(CbxDst->currentText()).absolutePath();
    // An incomplete run shows the result window and leaves the folder unopened; a complete one
    // opens the folder when the setting asks for it, then reports success.
    if (!report.Complete()) {
        ShowRunResult(this, report, destination);
        return;
    }
    if (FOpenFolderAfterRun && !OpenWithDesktop(destination))
        ShowError(this, QStringLiteral("Kein Programm kann den Ordner „%1“ zeigen.").arg(destination));
    ShowRunSuccess(this, destination, FOpenFolderAfterRun);
}

void TFrmMain::Check()
{
    // ArchiveNamed may open the chooser; still no archive means no check.
    if (!ArchiveNamed())
        return;
    CbxZIPExit(CbxZIP);
    SetBusy(true);
    TScopeExit restore([this] {
        SetBusy(false);
        Progress->setValue(0);
    });
    NameArchive();
    ShowStatus(QString());
    FSession.Run(rkCheck, FArchiveInUse, [this] { ZIP->CheckArchive(); });
    const TRunReport& report = FSession.Report();
    // ExtractedCount stands for the entries checked here.
    ShowStatus(QStringLiteral("%1 von %2 Dateien geprüft").arg(report.ExtractedCount()).arg(report.ToDo()));
    if (FCloseRequested)
        return;
    TNormalCursor cursor;
    ShowRunResult(this, report);
}

void TFrmMain::ShowStatus(const QString& Text)
{
    // Eliding in the middle keeps both the start of a long path and the file name visible.
    LblStatus->setText(LblStatus->fontMetrics().elidedText(Text, Qt::ElideMiddle, LblStatus->width()));
}

bool TFrmMain::ArchiveNamed()
{
    if (CbxZIP->currentText().isEmpty())
        BtnZIPClick();
    return !CbxZIP->currentText().isEmpty();
}

void TFrmMain::BtnFileListClick()
{
    Guarded([this] { ChooseEntries(); });
}

void TFrmMain::NameArchive()
{
    FArchiveInUse = CbxZIP->currentText();
    // The archive's folder is remembered as the start for the next file dialog.
    FLastArchiveFolder = QFileInfo(FArchiveInUse).absolutePath();
    const String archive = ToString(FArchiveInUse);
    const String notAnArchive = WhyNotAnArchiveFile(archive);
    // Thrown before ZIP gets the name, so a file that is no archive never reaches it.
    if (!notAnArchive.empty())
        throw EFOpenError(archive + u": " + notAnArchive);
    ZIP->SetZipName(archive);
}

void TFrmMain::ChooseEntries()
{
    TFrmFileList dialog(this);
    if (!ArchiveNamed())
        return;
    {
        // The directory read lets events through: nothing may start another run meanwhile.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SetControlsEnabled(false);
        TScopeExit restore([this] {
            QApplication::restoreOverrideCursor();
            SetControlsEnabled(true);
        });
        NameArchive();
        // Reads the archive's list of entries, which the file-list rows are then built from.
        ZIP->ReadZip();
        dialog.SetRows(FSelection.ListRows());
    }
    // An entry opened from the list goes through Guarded, so its error shows in a box while the
    // list stays open.
    dialog.OnOpenEntry = [this](int32_t Index) { Guarded([this, Index] { FEntryOpener.Open(Index); }); };
    // Only an accepted dialog replaces the selection; Cancel keeps the earlier one.
    if (dialog.exec() == QDialog::Accepted)
        FSelection.Choose(dialog.MarkedEntries());
    dialog.FormDestroy();
}

void TFrmMain::BtnInfoClick()
{
    TFrmInfo dialog(this);
    dialog.exec();
}

void TFrmMain::BtnHelpClick()
{
    ShowHelp(this);
}

void TFrmMain::LblUrlClick()
{
    OpenDocument(LblUrl->text());
}

void TFrmMain::CbxZIPExit(QComboBox* Box)
{
    // MatchFixedString compares without case, so "A.zip" and "a.zip" count as one entry; new texts
    // go to the top.
    const QString text = Box->currentText();
    if (text.isEmpty() || Box->findText(text, Qt::MatchFixedString) >= 0)
        return;
    Box->insertItem(0, text);
    // Inserting may select the new item; the text the user sees stays.
    Box->setEditText(text);
}

void TFrmMain::CbxZIPChange(const QString&)
{
    // A selection never outlives its archive.
    FSelection.Forget();
}

void TFrmMain::ZIPTotalPercentDone(int32_t Percent)
{
    Progress->setValue(Percent);
}

bool TFrmMain::Guarded(const std::function<void()>& Action, int* Outcome)
{
    // Returns true when Action threw nothing. Outcome, when given, gets the exit code for the
    // exception.
    bool succeeded = false;
    try {
        Action();
        succeeded = true;
    } catch (const std::exception& error) {
        if (Outcome != nullptr)
            *Outcome = ExitCodeFor(error);
        // A run cancelled by closing the window ends without a word.
        if (!FCloseRequested)
            ApplicationEvents1Exception(error);
    }
    // Cleared whatever happened, so a later error outside a run is not prefixed with a stale
    // archive path.
    FArchiveInUse.clear();
    FinishPendingClose();
    return succeeded;
}

void TFrmMain::FinishPendingClose()
{
    // Does nothing without a close request or while ZIP is still busy. The flag is reset before
    // close(), so closeEvent takes its normal path and saves the settings.
    if (!FCloseRequested || ZIP->Busy())
        return;
    FCloseRequested = false;
    close();
}

} // namespace tamarack

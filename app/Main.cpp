#include "app/Main.h"

#include "app/Controls.h"
#include "app/Dialogs.h"
#include "app/FileList.h"
#include "app/Globals.h"
#include "app/Info.h"
#include "app/Settings.h"
#include "app/UrlLbl.h"
#include "archive/Helpers.h"
#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ScopeExit.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

namespace tamarack {

namespace {

constexpr int DesignWidth = 313;
constexpr int DesignHeight = 164;
// The folder dialog's own size, until the user gives it another.
const QSize FolderDialogSize(620, 440);
const QString ArchiveFilter = QStringLiteral("ZIP-Archiv (*.zip)|*.zip|Alle Dateien (*.*)|*.*");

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
    if (Data == nullptr || !Data->hasUrls() || Data->urls().size() != 1 ||
        !Data->urls().constFirst().isLocalFile())
        return QString();
    const QString path = Data->urls().constFirst().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

TFrmMain::TFrmMain(const QStringList& Arguments, QWidget* AOwner)
    : TBaseForm(AOwner), ZIP(std::make_unique<TOttar>(nullptr)), FArguments(Arguments)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(DesignWidth, DesignHeight);
    setMinimumSize(272, DesignHeight);
    setMaximumHeight(DesignHeight + 2);
    setAcceptDrops(true);

    Label1 = NewLabel(this, QStringLiteral("Label1"), 8, 4, QStringLiteral("ZIP-Archiv"));
    CbxZIP = NewHistoryBox(this, QStringLiteral("CbxZIP"), 17);
    BtnZIP =
        NewImageButton(this, QStringLiteral("BtnZIP"), QRect(259, 16, 23, 22),
                       style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("ZIP-Archiv wählen"));
    BtnFileList = NewImageButton(this, QStringLiteral("BtnFileList"), QRect(282, 16, 23, 22),
                                 style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                 QStringLiteral("Dateiauswahl treffen"));
    Label2 = NewLabel(this, QStringLiteral("Label2"), 8, 47, QStringLiteral("Zielverzeichnis"));
    CbxDst = NewHistoryBox(this, QStringLiteral("CbxDst"), 60);
    BtnDst = NewImageButton(this, QStringLiteral("BtnDst"), QRect(259, 59, 23, 22),
                            style()->standardIcon(QStyle::SP_DirIcon), QStringLiteral("Zielverzeichnis wählen"));
    ChkRecreateDirs = new QCheckBox(QStringLiteral("Verzeichnisse wiederherstellen"), this);
    ChkRecreateDirs->setObjectName(QStringLiteral("ChkRecreateDirs"));
    // Wider where the desktop's font needs it: a cut-off option reads as another one.
    ChkRecreateDirs->setGeometry(8, 85, std::max(179, ChkRecreateDirs->sizeHint().width()), 17);
    BtnInfo = NewImageButton(this, QStringLiteral("BtnInfo"), QRect(282, 92, 23, 22),
                             style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("Info"));
    BtnUnZIP = NewImageButton(this, QStringLiteral("BtnUnZIP"), QRect(9, 114, 86, 22),
                              style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Dateiauswahl"));
    BtnUnZIP->setText(QStringLiteral("&Entpacken"));
    BtnUnZIP->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    LblUrl = NewUrlLabel(this, QStringLiteral("LblUrl"), 151, 119, MakerWebAddress);
    BtnHelp = NewImageButton(this, QStringLiteral("BtnHelp"), QRect(282, 114, 23, 22),
                             style()->standardIcon(QStyle::SP_MessageBoxQuestion), QStringLiteral("Hilfe"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setGeometry(0, DesignHeight - 17, DesignWidth, 17);
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);

    for (QWidget* control : std::initializer_list<QWidget*>{CbxZIP, CbxDst})
        Anchors.Add(control, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    for (QWidget* control : std::initializer_list<QWidget*>{BtnZIP, BtnFileList, BtnDst, BtnInfo, LblUrl, BtnHelp})
        Anchors.Add(control, Qt::TopEdge | Qt::RightEdge);
    Anchors.Add(Progress, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    setTabOrder(CbxZIP, CbxDst);
    setTabOrder(CbxDst, ChkRecreateDirs);

    FormCreate();

    ZIP->OnTotalPercentDone = [this](TObject*, int32_t Percent) { ZIPTotalPercentDone(Percent); };
    ZIP->OnBadPassword = [this](TObject*, int32_t FileIndex, RawBytes& NewPassword) {
        ZIPBadPassword(FileIndex, NewPassword);
    };
    connect(BtnZIP, &QToolButton::clicked, this, &TFrmMain::BtnZIPClick);
    connect(BtnDst, &QToolButton::clicked, this, &TFrmMain::BtnDstClick);
    connect(BtnUnZIP, &QToolButton::clicked, this, &TFrmMain::BtnUnZIPClick);
    connect(BtnFileList, &QToolButton::clicked, this, &TFrmMain::BtnFileListClick);
    connect(BtnInfo, &QToolButton::clicked, this, &TFrmMain::BtnInfoClick);
    connect(BtnHelp, &QToolButton::clicked, this, &TFrmMain::BtnHelpClick);
    connect(LblUrl, &TUrlLbl::clicked, this, &TFrmMain::LblUrlClick);
    connect(CbxZIP->lineEdit(), &QLineEdit::editingFinished, this, [this] { CbxZIPExit(CbxZIP); });
    connect(CbxDst->lineEdit(), &QLineEdit::editingFinished, this, [this] { CbxZIPExit(CbxDst); });
    connect(CbxZIP, &QComboBox::editTextChanged, this, &TFrmMain::CbxZIPChange);
}

TFrmMain::~TFrmMain()
{
    // The controls go after this part of the window; what they signal then must not reach it.
    for (QObject* control : findChildren<QObject*>())
        disconnect(control, nullptr, this, nullptr);
}

void TFrmMain::SetControlsEnabled(bool Enabled)
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{CbxZIP, BtnZIP, CbxDst, BtnDst, BtnUnZIP, BtnInfo, BtnFileList})
        control->setEnabled(Enabled);
}

void TFrmMain::ApplicationEvents1Exception(const std::exception& Error)
{
    if (dynamic_cast<const EEmptyArchiveFile*>(&Error)) {
        ShowError(this, QStringLiteral("Leere Datei, kein ZIP-Archiv."));
        return;
    }
    const auto* own = dynamic_cast<const Exception*>(&Error);
    ShowError(this, own != nullptr ? ToQString(own->Message()) : QString::fromUtf8(Error.what()));
}

void TFrmMain::showEvent(QShowEvent* Event)
{
    TBaseForm::showEvent(Event);
    if (FCommandLineHandled)
        return;
    FCommandLineHandled = true;
    // Once the window is on the screen and the event loop runs.
    QMetaObject::invokeMethod(this, &TFrmMain::HandleCommandLine, Qt::QueuedConnection);
}

void TFrmMain::closeEvent(QCloseEvent* Event)
{
    if (ZIP->Busy()) {
        // The run unwinds first; the window closes when it has.
        FCloseRequested = true;
        ZIP->CancelTheOperation();
        Event->ignore();
        return;
    }
    Guarded([this] { SaveSettings(); });
    TBaseForm::closeEvent(Event);
}

void TFrmMain::dragEnterEvent(QDragEnterEvent* Event)
{
    if (CbxZIP->isEnabled() && !DraggedFile(Event->mimeData()).isEmpty())
        Event->acceptProposedAction();
}

void TFrmMain::dropEvent(QDropEvent* Event)
{
    const QString path = DraggedFile(Event->mimeData());
    if (!CbxZIP->isEnabled() || path.isEmpty())
        return;
    Event->acceptProposedAction();
    CbxZIP->setEditText(path);
    CbxZIPExit(CbxZIP);
}

void TFrmMain::FormCreate()
{
    // Another instance runs like the first: the lock only marks that one runs.
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeFolder.isEmpty()) {
        FMutex = ::open(QString(runtimeFolder + QStringLiteral("/Tamarack.lock")).toLocal8Bit().constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FMutex >= 0)
            (void)::flock(FMutex, LOCK_EX | LOCK_NB);
    }
    setWindowTitle(QStringLiteral("Tamarack %1").arg(ReadVersionString(QStringLiteral("ProductVersion"))));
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
    ChkRecreateDirs->setChecked(
        settings.ReadBool(QStringLiteral("Options"), ChkRecreateDirs->objectName(), ChkRecreateDirs->isChecked()));
    FDlgFolderSize.setHeight(settings.ReadInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormHeight"),
                                                  FolderDialogSize.height()));
    FDlgFolderSize.setWidth(
        settings.ReadInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormWidth"), FolderDialogSize.width()));
    ReadHistory(*CbxZIP, settings, QStringLiteral("CbxZip"));
    ReadHistory(*CbxDst, settings, QStringLiteral("CbxDst"));
    CbxZIP->setEditText(QString());
    CbxDst->setEditText(QString());
}

void TFrmMain::SaveSettings()
{
    TIniFile settings(SettingsFileName);
    SaveWindowPlacement(*this, settings);
    settings.WriteBool(QStringLiteral("Options"), ChkRecreateDirs->objectName(), ChkRecreateDirs->isChecked());
    settings.WriteInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormWidth"), FDlgFolderSize.width());
    settings.WriteInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormHeight"), FDlgFolderSize.height());
    WriteHistory(*CbxZIP, settings, QStringLiteral("CbxZip"));
    WriteHistory(*CbxDst, settings, QStringLiteral("CbxDst"));
}

void TFrmMain::HandleCommandLine()
{
    const QString archive = FArguments.value(0);
    const QString destination = FArguments.value(1);
    if (archive.isEmpty())
        return;
    CbxZIP->setEditText(archive);
    CbxZIPExit(CbxZIP);
    if (destination.isEmpty())
        return;
    CbxDst->setEditText(destination);
    CbxZIPExit(CbxDst);
    // After an error the window stays open with both paths for another try.
    bool extracted = false;
    if (Guarded([this, &extracted] { extracted = Extract(); }) && extracted && isVisible())
        close();
}

void TFrmMain::BtnZIPClick()
{
    QString fileName = CbxZIP->currentText();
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
    if (!ChooseFolder(this, QStringLiteral("Zielverzeichnis wählen"), folder, FDlgFolderSize))
        return;
    CbxDst->setEditText(folder);
    CbxZIPExit(CbxDst);
}

void TFrmMain::BtnUnZIPClick()
{
    Guarded([this] { Extract(); });
}

bool TFrmMain::Extract()
{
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
    ZIP->SetRecreateDirs(ChkRecreateDirs->isChecked());

    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool waitCursor = true;
    SetControlsEnabled(false);
    TScopeExit restore([this, &waitCursor] {
        if (waitCursor)
            QApplication::restoreOverrideCursor();
        SetControlsEnabled(true);
        Progress->setValue(0);
    });

    const String destination = ToString(CbxDst->currentText());
    MakeDirectoryPath(destination);
    NameArchive();
    ZIP->SetDestDir(destination);
    if (ZIP->FilesList().Count() == 0) {
        ZIP->ReadZip();
        for (int32_t i = 0; i < ZIP->Count(); ++i) {
            const String fileName = ZIP->EntryFileName(i);
            if (!NameOfPath(fileName).empty())
                ZIP->FilesList().Add(ZIP->EntryPathName(i) + fileName);
        }
    }
    ZIP->UnZip();
    QApplication::restoreOverrideCursor();
    waitCursor = false;
    if (!FCloseRequested)
        ShowInformation(this, QStringLiteral("Dateien erfolgreich entpackt!"));
    return true;
}

void TFrmMain::BtnFileListClick()
{
    Guarded([this] { ChooseEntries(); });
}

void TFrmMain::NameArchive()
{
    const String archive = ToString(CbxZIP->currentText());
    const String notAnArchive = WhyNotAnArchiveFile(archive);
    if (!notAnArchive.empty())
        throw EFOpenError(archive + u": " + notAnArchive);
    ZIP->SetZipName(archive);
}

void TFrmMain::ChooseEntries()
{
    TFrmFileList dialog(this);
    if (CbxZIP->currentText().isEmpty()) {
        BtnZIPClick();
        if (CbxZIP->currentText().isEmpty())
            return;
    }
    {
        // The directory read lets events through: nothing may start another run meanwhile.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SetControlsEnabled(false);
        TScopeExit restore([this] {
            QApplication::restoreOverrideCursor();
            SetControlsEnabled(true);
        });
        NameArchive();
        ZIP->ReadZip();
        const TStringList& selection = ZIP->FilesList();
        for (int32_t i = 0; i < ZIP->Count(); ++i) {
            const String fileName = ZIP->EntryFileName(i);
            if (NameOfPath(fileName).empty())
                continue;
            const bool checked = selection.Count() == 0 || selection.IndexOf(ZIP->EntryFullName(i)) >= 0;
            dialog.AddRow(ToQString(fileName), ToQString(ZIP->EntryPathName(i)), ZIP->EntryDateTime(i),
                          ZIP->EntryUncompressedSize(i), checked);
        }
    }
    if (dialog.exec() == QDialog::Accepted) {
        ZIP->FilesList().Clear();
        for (const QString& name : dialog.CheckedFullNames())
            ZIP->FilesList().Add(ToString(name));
    }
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
    ZIP->FilesList().Clear();
}

void TFrmMain::ZIPTotalPercentDone(int32_t Percent)
{
    Progress->setValue(Percent);
}

void TFrmMain::ZIPBadPassword(int32_t FileIndex, RawBytes& NewPassword)
{
    AskPassword(this, ToQString(ZIP->EntryFullName(FileIndex)), NewPassword);
}

bool TFrmMain::Guarded(const std::function<void()>& Action)
{
    bool succeeded = false;
    try {
        Action();
        succeeded = true;
    } catch (const std::exception& error) {
        // A run cancelled by closing the window ends without a word.
        if (!FCloseRequested)
            ApplicationEvents1Exception(error);
    }
    FinishPendingClose();
    return succeeded;
}

void TFrmMain::FinishPendingClose()
{
    if (!FCloseRequested || ZIP->Busy())
        return;
    FCloseRequested = false;
    close();
}

} // namespace tamarack

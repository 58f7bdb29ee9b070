/*
 * Runs the file manager's extract commands in a small progress window. ExtractFromFileManager may
 * ask for a folder first; then TFrmProgress::Run goes through the archives and hands each to
 * FSession.Run, which calls ExtractInPlace on the shared ZIP component. The session's callbacks
 * move the bar and the entry line. Cancelling sets FCancelRequested, which stops the loop before
 * the next archive, and asks the component to stop the archive under way. Reports of archives not
 * extracted whole are gathered and shown together at the end.
 */
#include "app/ExtractProgress.h"

#include "app/Dialogs.h"
#include "app/ExtractHere.h"
#include "app/Globals.h"
#include "app/ResultWindow.h"
#include "engine/RunVerdict.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamarack {

namespace {

constexpr int WindowWidth = 420;

// The folder each archive goes into: Folder, or else beside itself.
QString FolderFor(const QString& Archive, const QString& Folder)
{
    return Folder.isEmpty() ? QFileInfo(Archive).absolutePath() : Folder;
}

} // namespace

TFrmProgress::TFrmProgress(const QStringList& Archives, const QString& Folder, QWidget* AOwner)
    : TBaseForm(AOwner), ZIP(std::make_unique<TOttar>(nullptr)), FArchives(Archives), FFolder(Folder)
{
    setObjectName(QStringLiteral("FrmProgress"));
    setWindowTitle(QStringLiteral("Tamarack – Entpacken"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    LblArchive = new QLabel(this);
    LblArchive->setObjectName(QStringLiteral("LblArchive"));
    QFont bold = LblArchive->font();
    bold.setBold(true);
    LblArchive->setFont(bold);
    LblEntry = new QLabel(this);
    LblEntry->setObjectName(QStringLiteral("LblEntry"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    BtnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblArchive);
    layout->addWidget(LblEntry);
    layout->addWidget(Progress);
    layout->addLayout(buttons);
    setFixedWidth(WindowWidth);
    // The name line keeps its height while it is empty.
    LblEntry->setMinimumHeight(LblEntry->fontMetrics().height());

    // Percent goes straight to the bar, whose range is 0 to 100.
    FSession.OnProgress = [this](int32_t Percent) { Progress->setValue(Percent); };
    FSession.OnEntry = [this](const QString& Entry, int32_t, int32_t) {
        // Long entry paths are shortened in the middle to the label's width, so both the start and
        // the file name stay visible.
        LblEntry->setText(LblEntry->fontMetrics().elidedText(Entry, Qt::ElideMiddle, LblEntry->width()));
    };
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmProgress::BtnCancelClick);
}

TFrmProgress::~TFrmProgress() = default;

void TFrmProgress::Run()
{
    show();
    FRunning = true;
    // The cancel flag is checked only between archives; the archive under way is stopped through
    // the component instead.
    for (qsizetype i = 0; i < FArchives.size() && !FCancelRequested; ++i) {
        const QString name = QFileInfo(FArchives[i]).fileName();
        LblArchive->setText(FArchives.size() == 1
                                ? QStringLiteral("„%1“ wird entpackt").arg(name)
                                : QStringLiteral("„%1“ wird entpackt (%2 von %3)").arg(name).arg(i + 1).arg(FArchives.size()));
        LblEntry->clear();
        Progress->setValue(0);
        ExtractArchive(FArchives[i], FolderFor(FArchives[i], FFolder));
    }
    FRunning = false;
    hide();
    // Abbrechen alone is no failure to be told of.
    const bool failed = std::any_of(FIncomplete.begin(), FIncomplete.end(),
                                    [](const TRunReport& Report) { return !Report.Cancelled(); });
    if (!failed)
        return;
    // "Ordner öffnen" where every archive went into one folder.
    QString folder = FolderFor(FArchives.value(0), FFolder);
    // Any archive whose folder differs clears the shared folder, so the result window then offers
    // no folder to open.
    for (const QString& archive : std::as_const(FArchives))
        if (FolderFor(archive, FFolder) != folder)
            folder.clear();
    ShowArchivesResult(nullptr, FIncomplete, folder);
}

void TFrmProgress::ExtractArchive(const QString& Archive, const QString& Folder)
{
    const QString path = QFileInfo(Archive).absoluteFilePath();
    TRunReport report = FSession.Report();
    try {
        FSession.Run(rkExtract, path, [&] { ExtractInPlace(*ZIP, path, Folder); });
        report = FSession.Report();
    } catch (const std::exception& error) {
        // The archive could not be read: nothing of it was begun.
        report = FSession.Report();
        // The error is written into the report, which then decides the exit code and whether the
        // archive is listed as incomplete.
        report.Ended(error);
    }
    // Exit codes only grow: the window's code is the highest that any archive gave.
    FExitCode = std::max<int>(FExitCode, report.ExitCode());
    if (!report.Complete())
        FIncomplete.push_back(report);
}

void TFrmProgress::BtnCancelClick()
{
    FCancelRequested = true;
    BtnCancel->setEnabled(false);
    ZIP->CancelTheOperation();
}

void TFrmProgress::closeEvent(QCloseEvent* Event)
{
    // While archives are being extracted, closing the window means cancelling, and the window
    // stays open until Run hides it.
    if (FRunning) {
        BtnCancelClick();
        Event->ignore();
        return;
    }
    TBaseForm::closeEvent(Event);
}

void TFrmProgress::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape && FRunning) {
        BtnCancelClick();
        return;
    }
    TBaseForm::keyPressEvent(Event);
}

int ExtractFromFileManager(const QStringList& Archives, bool AskForFolder)
{
    QString folder;
    if (AskForFolder) {
        // The chooser starts at the first archive's folder; cancelling it ends with ecInterrupted
        // before any window appears.
        folder = QFileInfo(Archives.value(0)).absolutePath();
        QSize size;
        if (!ChooseFolder(nullptr, QStringLiteral("Zielverzeichnis wählen"), folder, size))
            return ecInterrupted;
    }
    TFrmProgress window(Archives, folder);
    window.Run();
    return window.ExitCode();
}

} // namespace tamarack

#include "app/ExtractProgress.h"

#include "app/ExtractHere.h"
#include "app/Globals.h"
#include "engine/Ottar.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamarack {

namespace {

constexpr int WindowWidth = 420;
// The entry's name is refreshed several times a second, not once per tiny entry.
constexpr qint64 EntryInterval = 100;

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

    ZIP->OnTotalPercentDone = [this](TObject*, int32_t Percent) { Progress->setValue(Percent); };
    ZIP->OnStartUnZip = [this](TObject*, int32_t FileIndex, String&, bool&) { ZIPStartUnZip(FileIndex); };
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmProgress::BtnCancelClick);
}

TFrmProgress::~TFrmProgress() = default;

void TFrmProgress::Run()
{
    show();
    FRunning = true;
    for (qsizetype i = 0; i < FArchives.size() && !FCancelRequested; ++i) {
        const QString name = QFileInfo(FArchives[i]).fileName();
        LblArchive->setText(FArchives.size() == 1
                                ? QStringLiteral("„%1“ wird entpackt").arg(name)
                                : QStringLiteral("„%1“ wird entpackt (%2 von %3)").arg(name).arg(i + 1).arg(FArchives.size()));
        LblEntry->clear();
        Progress->setValue(0);
        ExtractArchive(FArchives[i]);
    }
    FRunning = false;
    hide();
    for (const QString& error : std::as_const(FErrors))
        ShowError(nullptr, error);
}

void TFrmProgress::ExtractArchive(const QString& Archive)
{
    const QFileInfo archive(Archive);
    const QString folder = FFolder.isEmpty() ? archive.absolutePath() : FFolder;
    FEntryClock.invalidate();
    try {
        ExtractInPlace(*ZIP, archive.absoluteFilePath(), folder);
    } catch (const std::exception& error) {
        // Abbrechen is no error to be told of.
        if (FCancelRequested)
            return;
        const auto* own = dynamic_cast<const Exception*>(&error);
        const QString text = own != nullptr ? ToQString(own->Message()) : QString::fromUtf8(error.what());
        FErrors.append(QStringLiteral("„%1“: %2").arg(archive.fileName(), text));
    }
}

void TFrmProgress::ZIPStartUnZip(int32_t FileIndex)
{
    if (FEntryClock.isValid() && FEntryClock.elapsed() < EntryInterval)
        return;
    FEntryClock.start();
    const QString name = ToQString(ZIP->EntryFullName(FileIndex));
    LblEntry->setText(LblEntry->fontMetrics().elidedText(name, Qt::ElideMiddle, LblEntry->width()));
}

void TFrmProgress::BtnCancelClick()
{
    FCancelRequested = true;
    BtnCancel->setEnabled(false);
    ZIP->CancelTheOperation();
}

void TFrmProgress::closeEvent(QCloseEvent* Event)
{
    if (FRunning) {
        BtnCancelClick();
        Event->ignore();
        return;
    }
    TBaseForm::closeEvent(Event);
}

void TFrmProgress::reject()
{
    if (FRunning)
        BtnCancelClick();
    else
        TBaseForm::reject();
}

} // namespace tamarack

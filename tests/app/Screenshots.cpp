// Pictures of the windows for the README, taken from the real windows
// driven as a user would: scripts/screenshots.sh runs this under a virtual
// X server. Usage: app_screenshots ARCHIVE OUTPUT-FOLDER
#include "app/ExtractProgress.h"
#include "app/Globals.h"
#include "app/Main.h"
#include "app/Pictures.h"
#include "app/QtUserInterface.h"
#include "tests/ZipWriter.h"

#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

namespace {

// Saves the next modal windows as Pictures, one each, and closes each
// (which answers a question with no).
void GrabNextModals(QStringList Pictures, QPointer<QDialog> Last = nullptr)
{
    if (Pictures.isEmpty())
        return;
    QTimer::singleShot(400, [Pictures, Last]() mutable {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog == Last) {
            GrabNextModals(Pictures, Last);
            return;
        }
        dialog->grab().save(Pictures.takeFirst());
        dialog->reject();
        GrabNextModals(Pictures, dialog);
    });
}

// Holiday pictures, one of which is damaged and one cut short.
void WriteDamagedArchive(const QString& Path)
{
    using namespace tamarack;
    TZipWriter zip;
    zip.Entries.push_back(DeflatedEntry("Strand.jpg", std::string(40000, 's')));
    TZipEntryRecipe crc = StoredEntry("Hafen.jpg", std::string(30000, 'h'));
    crc.Crc = 0x1234abcd;
    zip.Entries.push_back(crc);
    TZipEntryRecipe broken = DeflatedEntry("Berge.jpg", std::string(50000, 'b'));
    broken.Data.assign(broken.Data.size(), '\xff');
    zip.Entries.push_back(broken);
    zip.Entries.push_back(StoredEntry("Notizen.txt", "Sonne, Meer und Berge."));
    zip.WriteToFile(Path.toStdString());
}

void Press(QWidget& Window, const char* Button)
{
    Window.findChild<QToolButton*>(QString::fromLatin1(Button))->click();
}

// Three films, large enough that a run can be caught halfway.
QString WriteFilmsArchive(const QString& DemoFolder)
{
    using namespace tamarack;
    const QString films = DemoFolder + QStringLiteral("/Urlaub-2024-Filme.zip");
    TZipWriter zip;
    for (const char* name : {"Filme/Ankunft.mp4", "Filme/Strand.mp4", "Filme/Abschied.mp4"})
        zip.Entries.push_back(StoredEntry(name, std::string(24 << 20, 'f')));
    zip.WriteToFile(films.toStdString());
    return films;
}

// Calls Action once, when Window's progress bar first reaches Percent.
void AtPercent(QWidget& Window, int Percent, std::function<void()> Action)
{
    auto* bar = Window.findChild<QProgressBar*>(QStringLiteral("Progress"));
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(bar, &QProgressBar::valueChanged, &Window, [=](int Value) {
        if (Value < Percent)
            return;
        QObject::disconnect(*connection);
        Action();
    });
}

// The window of "Hier entpacken" over two archives, caught halfway through
// the first, then cancelled.
void TakeExtractHerePicture(const QString& Films, const QString& SecondArchive, const QString& Picture)
{
    using namespace tamarack;
    TFrmProgress window({Films, SecondArchive}, QString());
    AtPercent(window, 45, [&] {
        window.grab().save(Picture);
        window.findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
    });
    window.Run();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tamarack;
    QApplication application(argc, argv);
    if (argc != 3) {
        qCritical("Usage: app_screenshots ARCHIVE OUTPUT-FOLDER");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    // Shown under a neutral name rather than where the sources lie.
    const QString demoFolder = QDir::tempPath() + QStringLiteral("/Beispiele");
    const QString archive = demoFolder + QStringLiteral("/Urlaub-2024.zip");
    QDir().mkpath(demoFolder);
    QFile::remove(archive);
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), archive)) {
        qCritical("Cannot copy the archive to %s", qPrintable(archive));
        return 1;
    }
    QApplication::setWindowIcon(ProgramIcon());
    // The pointer out of the way, so no link shows its hover colour.
    QCursor::setPos(QPoint(0, 767));
    // Dates as a German user's desktop writes them.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTranslator qtTexts;
    InstallGermanQtTexts(qtTexts);
    TQtUserInterface userInterface;
    SetUserInterface(&userInterface);
    // Fresh settings: the pictures show the windows at their layout size.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    TFrmMain window({archive});
    window.show();
    QTimer::singleShot(500, [&] {
        window.findChild<QComboBox*>(QStringLiteral("CbxDst"))
            ->setEditText(demoFolder + QStringLiteral("/Urlaub-2024"));
        window.grab().save(output.filePath(QStringLiteral("main-window.png")));
        GrabNextModals({output.filePath(QStringLiteral("file-list.png"))});
        Press(window, "BtnFileList");
        GrabNextModals({output.filePath(QStringLiteral("info.png"))});
        Press(window, "BtnInfo");
        const QString films = WriteFilmsArchive(demoFolder);
        TakeExtractHerePicture(films, archive, output.filePath(QStringLiteral("extract-here.png")));

        // A run over a damaged archive into a folder where one file stands already.
        const QString damaged = demoFolder + QStringLiteral("/Fotos.zip");
        const QString target = demoFolder + QStringLiteral("/Fotos");
        WriteDamagedArchive(damaged);
        QDir().mkpath(target);
        QFile notes(target + QStringLiteral("/Notizen.txt"));
        if (notes.open(QIODevice::WriteOnly))
            notes.write("Meine Notizen\n");
        notes.close();
        window.findChild<QComboBox*>(QStringLiteral("CbxZIP"))->setEditText(damaged);
        window.findChild<QComboBox*>(QStringLiteral("CbxDst"))->setEditText(target);
        GrabNextModals({output.filePath(QStringLiteral("overwrite-question.png")),
                        output.filePath(QStringLiteral("result-window.png"))});
        Press(window, "BtnUnZIP");

        // The films, cut short by Abbrechen.
        window.findChild<QComboBox*>(QStringLiteral("CbxZIP"))->setEditText(films);
        window.findChild<QComboBox*>(QStringLiteral("CbxDst"))->setEditText(demoFolder + QStringLiteral("/Urlaubsfilme"));
        AtPercent(window, 45, [&] {
            window.grab().save(output.filePath(QStringLiteral("main-window-running.png")));
            GrabNextModals({output.filePath(QStringLiteral("result-cancelled.png"))});
            Press(window, "BtnUnZIP");
        });
        Press(window, "BtnUnZIP");
        window.close();
    });
    const int result = QApplication::exec();
    SetUserInterface(nullptr);
    QDir(demoFolder).removeRecursively();
    return result;
}

#include "app/Main.h"

#include "AppTestSupport.h"
#include "app/Dialogs.h"
#include "tests/ZipWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace tamarack {

namespace {

// The files of stored.zip, all in one folder when its folders are not recreated.
const std::set<std::string> StoredZipFlat = {"exact-32768.bin", "exact-32769.bin", "table.csv", "guide.txt",
                                             "logo.bin",        "empty.txt",       "readme.txt"};

// Every path below Folder, relative, folders ending in '/'.
std::set<std::string> TreeOf(const std::filesystem::path& Folder)
{
    std::set<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) {
        std::string path = std::filesystem::relative(entry.path(), Folder).string();
        tree.insert(entry.is_directory() ? path + '/' : path);
    }
    return tree;
}

template <class T>
T* Control(const QWidget& Window, const char* Name)
{
    T* control = Window.findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(control, nullptr) << Name;
    return control;
}

void Click(const QWidget& Window, const char* Name)
{
    QTest::mouseClick(Control<QToolButton>(Window, Name), Qt::LeftButton);
}

// Rows of the selection dialog as "path+name" with a leading '+' when checked.
QStringList Rows(const QDialog& Dialog)
{
    QStringList rows;
    const auto* list = Dialog.findChild<QTreeWidget*>(QStringLiteral("ListView"));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        rows.append((item->checkState(0) == Qt::Checked ? QStringLiteral("+") : QStringLiteral("-")) +
                    item->text(2) + item->text(1));
    }
    return rows;
}

int UncheckedCount(const QStringList& Rows)
{
    return int(std::count_if(Rows.begin(), Rows.end(), [](const QString& row) { return row.startsWith(u'-'); }));
}

QStringList CheckedRows(const QStringList& Rows)
{
    QStringList checked;
    for (const QString& row : Rows)
        if (row.startsWith(u'+'))
            checked.append(row.mid(1));
    checked.sort();
    return checked;
}

// Shows Window and waits until it has the focus, so that leaving a box is seen.
void ShowActive(QWidget& Window)
{
    Window.show();
    QApplication::setActiveWindow(&Window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
}

// Checks only the rows whose name is in Names, then presses OK.
void ChooseOnly(QDialog& Dialog, const QStringList& Names)
{
    auto* list = Dialog.findChild<QTreeWidget*>(QStringLiteral("ListView"));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        item->setCheckState(0, Names.contains(item->text(1)) ? Qt::Checked : Qt::Unchecked);
    }
    QTest::mouseClick(Dialog.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
}

class MainWindow : public TAppTest {
protected:
    TTempDir Work;
    const QString Archive = FixturePath("stored.zip");
    const QString Success = QStringLiteral("Informationen: Dateien erfolgreich entpackt!");
};

} // namespace

TEST_F(MainWindow, CommandLineExtractsShowsSuccessAndCloses)
{
    const QString destination = QPathOf(Work, "out");
    TIniFile(SettingsFileName)
        .WriteString(QStringLiteral("CbxZip"), QStringLiteral("0"), QStringLiteral("/old.zip"));
    TModalWatcher watcher;
    {
        TFrmMain window({Archive, destination});
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
        EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->itemText(0), Archive);
        EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->itemText(1), QStringLiteral("/old.zip"));
        EXPECT_EQ(Control<QComboBox>(window, "CbxDst")->itemText(0), destination);
    }
    EXPECT_EQ(watcher.Seen, QStringList{Success});
    EXPECT_EQ(TreeOf(Work.Path() / "out"), StoredZipFlat);
    const TIniFile settings(SettingsFileName);
    EXPECT_EQ(settings.ReadString(QStringLiteral("CbxZip"), QStringLiteral("0"), QString()), Archive);
    EXPECT_EQ(settings.ReadString(QStringLiteral("CbxDst"), QStringLiteral("0"), QString()), destination);
}

TEST_F(MainWindow, FirstStartUsesTheLayoutAndWritesTheSettingsOnExit)
{
    {
        TFrmMain window({});
        window.show();
        EXPECT_EQ(QRect(window.pos(), window.size()), QRect(0, 0, 313, 164));
        EXPECT_FALSE(Control<QCheckBox>(window, "ChkRecreateDirs")->isChecked());
        EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->count(), 0);
        Control<QCheckBox>(window, "ChkRecreateDirs")->setChecked(true);
        window.close();
    }
    const TIniFile settings(SettingsFileName);
    for (const char* key : {"Left", "Top", "Width", "Height", "WindowState"})
        EXPECT_NE(settings.ReadString(QStringLiteral("FrmMain"), QString::fromLatin1(key), QStringLiteral("~")),
                  QStringLiteral("~"))
            << key;
    EXPECT_TRUE(settings.ReadBool(QStringLiteral("Options"), QStringLiteral("ChkRecreateDirs"), false));
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormWidth"), 0), 620);

    TFrmMain again({});
    EXPECT_TRUE(Control<QCheckBox>(again, "ChkRecreateDirs")->isChecked());
}

TEST_F(MainWindow, CommandLineWithOnlyAnArchiveKeepsTheWindowOpen)
{
    TModalWatcher watcher;
    TFrmMain window({Archive});
    window.show();
    QTest::qWait(100);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->currentText(), Archive);
    EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->count(), 1);
    EXPECT_EQ(Control<QComboBox>(window, "CbxDst")->currentText(), QString());
    EXPECT_TRUE(watcher.Seen.isEmpty());
}

TEST_F(MainWindow, DamagedArchiveShowsTheErrorAndRestoresTheWindow)
{
    const QString damaged = FixturePath("bad-directory.zip");
    TModalWatcher watcher;
    TFrmMain window({damaged, QPathOf(Work, "out")});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Seen.isEmpty(); }, 20000));
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible()) << "after an error the window stays open for another try";
    ASSERT_EQ(watcher.Seen.size(), 1);
    EXPECT_TRUE(watcher.Seen[0].startsWith(QStringLiteral("Fehler: "))) << watcher.Seen[0].toStdString();
    EXPECT_NE(watcher.Seen[0], QStringLiteral("Fehler: "));
    EXPECT_TRUE(Control<QToolButton>(window, "BtnUnZIP")->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(window, "CbxZIP")->isEnabled());
    EXPECT_EQ(Control<QProgressBar>(window, "Progress")->value(), 0);
    EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->currentText(), damaged);
}

TEST_F(MainWindow, EmptyFileIsRefusedInGerman)
{
    const QString empty = QPathOf(Work, "leer.zip");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    TModalWatcher watcher;
    TFrmMain window({empty, QPathOf(Work, "out")});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Seen.isEmpty(); }, 20000));
    EXPECT_EQ(watcher.Seen, QStringList{QStringLiteral("Fehler: Leere Datei, kein ZIP-Archiv.")});
}

// A pipe would block the window for ever, a device read as an empty archive.
TEST_F(MainWindow, ArchiveThatIsNoRegularFileIsRefusedBeforeReading)
{
    const QString fifo = QPathOf(Work, "pipe.zip");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    TModalWatcher watcher;
    TFrmMain window({fifo, QPathOf(Work, "out")});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Seen.isEmpty(); }, 20000));
    EXPECT_EQ(watcher.Seen, QStringList{QStringLiteral("Fehler: ") + fifo + QStringLiteral(": not a regular file")});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindow, ExtractWithEmptyArchiveBoxAsksAndEndsSilentlyWhenCancelled)
{
    TModalWatcher watcher;
    TFrmMain window({});
    window.show();
    Click(window, "BtnUnZIP");
    EXPECT_EQ(watcher.Seen, QStringList{QStringLiteral("dialog: ZIP-Archiv wählen")});
}

TEST_F(MainWindow, SelectionIsKeptReusedAndCleared)
{
    TModalWatcher watcher;
    TFrmMain window({});
    ShowActive(window);
    auto* archiveBox = Control<QComboBox>(window, "CbxZIP");
    archiveBox->setEditText(Archive);
    Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));

    QStringList shown;
    watcher.OnDialog = [&](QDialog& dialog) {
        shown = Rows(dialog);
        ChooseOnly(dialog, {QStringLiteral("readme.txt"), QStringLiteral("table.csv")});
    };
    Click(window, "BtnFileList");
    EXPECT_EQ(shown.size(), 7) << "one row per file, folders left out";
    EXPECT_EQ(UncheckedCount(shown), 0) << "no selection yet: every row checked";

    // Reopened: the earlier choice, in archive order; Cancel keeps it.
    watcher.OnDialog = [&](QDialog& dialog) {
        shown = Rows(dialog);
        dialog.reject();
    };
    Click(window, "BtnFileList");
    EXPECT_EQ(CheckedRows(shown), (QStringList{QStringLiteral("data/table.csv"), QStringLiteral("readme.txt")}));

    // Leaving the box applies the history but keeps the selection.
    archiveBox->setFocus();
    Control<QCheckBox>(window, "ChkRecreateDirs")->setFocus();
    Click(window, "BtnFileList");
    EXPECT_EQ(CheckedRows(shown).size(), 2);

    // Typing into the archive box drops it, even when the text comes back.
    archiveBox->setFocus();
    QTest::keyClick(archiveBox, Qt::Key_End);
    QTest::keyClicks(archiveBox, QStringLiteral("x"));
    QTest::keyClick(archiveBox, Qt::Key_Backspace);
    Click(window, "BtnFileList");
    EXPECT_EQ(UncheckedCount(shown), 0);

    // A choice extracts only what was chosen; afterwards everything is checked again.
    watcher.OnDialog = [&](QDialog& dialog) { ChooseOnly(dialog, {QStringLiteral("readme.txt")}); };
    Click(window, "BtnFileList");
    Click(window, "BtnUnZIP");
    EXPECT_EQ(TreeOf(Work.Path() / "out"), std::set<std::string>{"readme.txt"});
    watcher.OnDialog = [&](QDialog& dialog) {
        shown = Rows(dialog);
        dialog.reject();
    };
    Click(window, "BtnFileList");
    EXPECT_EQ(UncheckedCount(shown), 0);
    EXPECT_EQ(watcher.Seen.filter(QStringLiteral("Informationen")), QStringList{Success});
}

TEST_F(MainWindow, DirectoryOnlyArchiveExtractsNothingAndStillReportsSuccess)
{
    TModalWatcher watcher;
    TFrmMain window({});
    window.show();
    Control<QComboBox>(window, "CbxZIP")->setEditText(FixturePath("dirs-only.zip"));
    Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));
    Control<QCheckBox>(window, "ChkRecreateDirs")->setChecked(true);
    QStringList shown{QStringLiteral("not opened")};
    watcher.OnDialog = [&](QDialog& dialog) {
        shown = Rows(dialog);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    };
    Click(window, "BtnFileList");
    EXPECT_TRUE(shown.isEmpty());
    Click(window, "BtnUnZIP");
    EXPECT_TRUE(TreeOf(Work.Path() / "out").empty());
    EXPECT_EQ(watcher.Seen.filter(QStringLiteral("Informationen")), QStringList{Success});
}

TEST_F(MainWindow, OverwriteQuestionIsAskedInGermanButtons)
{
    TZipWriter zip;
    zip.Entries.push_back(StoredEntry("note.txt", "from the archive"));
    zip.WriteToFile(Work.Path() / "note.zip");
    std::filesystem::create_directories(Work.Path() / "out");
    std::ofstream(Work.Path() / "out" / "note.txt") << "mine";

    TModalWatcher watcher;
    QStringList buttons;
    watcher.OnMessageBox = [&](QMessageBox& box) {
        if (box.windowTitle() != QStringLiteral("File Exists Alert"))
            return QMessageBox::Ok;
        for (QAbstractButton* button : box.buttons())
            buttons.append(button->text().remove(u'&'));
        return QMessageBox::No;
    };
    TFrmMain window({});
    window.show();
    Control<QComboBox>(window, "CbxZIP")->setEditText(QPathOf(Work, "note.zip"));
    Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));
    Click(window, "BtnUnZIP");
    EXPECT_EQ(watcher.Seen.value(0), QStringLiteral("File Exists Alert: Replace existing file note.txt?"));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
    std::ifstream kept(Work.Path() / "out" / "note.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}

TEST_F(MainWindow, WideningStretchesTheBoxesAndMovesTheRightHandButtons)
{
    TFrmMain window({});
    window.show();
    window.resize(413, 164);
    EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->geometry(), QRect(8, 17, 347, 22));
    EXPECT_EQ(Control<QToolButton>(window, "BtnHelp")->geometry(), QRect(382, 114, 23, 22));
    EXPECT_EQ(Control<QToolButton>(window, "BtnUnZIP")->geometry(), QRect(9, 114, 86, 22));
    EXPECT_EQ(Control<QProgressBar>(window, "Progress")->geometry(), QRect(0, 147, 413, 17));
    window.resize(100, 300);
    EXPECT_EQ(window.size(), QSize(272, 166)) << "only the width can change, down to its limit";
}

TEST_F(MainWindow, HistoriesIgnoreLetterCase)
{
    TFrmMain window({});
    ShowActive(window);
    auto* box = Control<QComboBox>(window, "CbxDst");
    for (const QString& text :
         {QStringLiteral("/tmp/Ziel"), QStringLiteral("/TMP/ziel"), QStringLiteral("/tmp/other")}) {
        box->setFocus();
        box->setEditText(text);
        Control<QCheckBox>(window, "ChkRecreateDirs")->setFocus();
    }
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("/tmp/other"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("/tmp/Ziel"));
}

TEST_F(MainWindow, ClosingDuringExtractionCancelsCleanly)
{
    TZipWriter zip;
    zip.Entries.push_back(StoredEntry("big.bin", std::string(8 << 20, 'x')));
    zip.WriteToFile(Work.Path() / "big.zip");
    TModalWatcher watcher;
    bool closed = false;
    {
        TFrmMain window({});
        window.show();
        Control<QComboBox>(window, "CbxZIP")->setEditText(QPathOf(Work, "big.zip"));
        Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));
        QStringList enabledWhileRunning;
        // Runs at the engine's first pass through the event loop.
        QTimer::singleShot(0, &window, [&] {
            for (const char* name : {"CbxZIP", "BtnZIP", "CbxDst", "BtnDst", "BtnUnZIP", "BtnInfo", "BtnFileList",
                                     "BtnHelp", "ChkRecreateDirs"})
                if (window.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled())
                    enabledWhileRunning.append(QString::fromLatin1(name));
            window.close();
        });
        Click(window, "BtnUnZIP");
        closed = !window.isVisible();
        EXPECT_EQ(enabledWhileRunning,
                  (QStringList{QStringLiteral("BtnHelp"), QStringLiteral("ChkRecreateDirs")}));
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(watcher.Seen.isEmpty()) << watcher.Seen.join(u'\n').toStdString();
    EXPECT_TRUE(TreeOf(Work.Path() / "out").empty()) << "the cut-short file is gone";
    EXPECT_TRUE(QFileInfo::exists(SettingsFileName));
}

TEST_F(MainWindow, DroppedArchiveFillsTheArchiveBox)
{
    TFrmMain window({});
    window.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Archive)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->currentText(), Archive);

    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(QPathOf(Work))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    QApplication::sendEvent(&window, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "a folder is no archive";
}

TEST_F(MainWindow, PasswordQuestionGivesTheTypedPasswordOrNothing)
{
    TModalWatcher watcher;
    watcher.OnDialog = [](QDialog& dialog) {
        auto* input = dialog.findChild<QLineEdit*>();
        EXPECT_EQ(input->echoMode(), QLineEdit::Password);
        QTest::keyClicks(input, QStringLiteral("Geheim!"));
        dialog.accept();
    };
    std::string password = "old";
    EXPECT_TRUE(AskPassword(nullptr, QStringLiteral("docs/guide.txt"), password));
    EXPECT_EQ(password, "Geheim!");
    watcher.OnDialog = [](QDialog& dialog) { dialog.reject(); };
    EXPECT_FALSE(AskPassword(nullptr, QStringLiteral("docs/guide.txt"), password));
    EXPECT_EQ(password, "Geheim!") << "a cancelled question gives the same password back";
    EXPECT_EQ(watcher.Seen, (QStringList{QStringLiteral("dialog: Kennwort"), QStringLiteral("dialog: Kennwort")}));
}

} // namespace tamarack

/*
 * Drives the main unpacking window end to end: command-line runs, the settings file, the file
 * selection dialog, overwrite and password questions, cancelling, testing an archive, keyboard
 * access, layout, drag and drop, and the result window. Each test builds a TFrmMain from an
 * argument list and fills the archive and destination boxes. It clicks tool buttons by object name
 * and answers modal windows through TModalWatcher's OnDialog and OnMessageBox callbacks, then
 * reads what appeared from its Seen list. Outcomes are checked on disk with TreeOf below a fresh
 * temporary folder, and in the settings file through TIniFile. In the selection dialog's list
 * model, column 0 holds the check mark, column 1 the name and column 2 the folder path.
 */
#include "app/Main.h"

#include "AppTestSupport.h"
#include "app/Dialogs.h"
#include "app/DesktopOpener.h"
#include "platform/ScopeExit.h"
#include "platform/DateTime.h"
#include "tests/ZipWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace tamarack {

namespace {

// The files of stored.zip, all in one folder when its folders are not recreated.
const std::set<std::string> StoredZipFlat = {"exact-32768.bin", "exact-32769.bin", "table.csv", "guide.txt",
                                             "logo.bin",        "empty.txt",       "readme.txt"};

// Every path below Folder, relative, folders ending in '/'.
std::set<std::string> TreeOf(const std::filesystem::path& Folder)
{
    // Paths are relative, so expected sets don't depend on where Work lies. The trailing '/' lets
    // an empty folder show up in the set. The iterator throws when Folder does not exist, so
    // several tests check exists before calling this.
    std::set<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) {
        std::string path = std::filesystem::relative(entry.path(), Folder).string();
        tree.insert(entry.is_directory() ? path + '/' : path);
    }
    return tree;
}

// A missing control is reported as a failure, but the null pointer is still returned and callers
// use it directly.
template <class T>
T* Control(const QWidget& Window, const char* Name)
{
    T* control = Window.findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(control, nullptr) << Name;
    return control;
}

// Only QToolButtons are clicked this way; a name of another type finds nothing.
void Click(const QWidget& Window, const char* Name)
{
    QTest::mouseClick(Control<QToolButton>(Window, Name), Qt::LeftButton);
}

// Rows of the selection dialog as "path+name" with a leading '+' when checked.
QStringList Rows(const QDialog& Dialog)
{
    // Each row is a check sign, then the folder path from column 2, then the name from column 1. A
    // checked table.csv in data/ gives "+data/table.csv".
    QStringList rows;
    const QAbstractItemModel& model = *Dialog.findChild<QTreeView*>(QStringLiteral("ListView"))->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        // The check state arrives as a variant holding the enum, so it is compared as an int.
        const bool checked = model.index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        rows.append((checked ? QStringLiteral("+") : QStringLiteral("-")) + model.index(row, 2).data().toString() +
                    model.index(row, 1).data().toString());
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
    // Sorting makes the result independent of the row order the dialog showed, for example after
    // the user sorted the view.
    checked.sort();
    return checked;
}

// Shows Window and waits until it has the focus, so that leaving a box is seen.
void ShowActive(QWidget& Window)
{
    // Without an active window no focus-out events are delivered, so leaving a combo box would not
    // commit its text to the history under test.
    Window.show();
    QApplication::setActiveWindow(&Window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
}

// Checks only the rows whose name is in Names, then presses OK.
void ChooseOnly(QDialog& Dialog, const QStringList& Names)
{
    // Every row's mark is set, not only the named ones, so earlier marks are cleared. Matching
    // uses the bare name in column 1, so one name in two folders would check both.
    QAbstractItemModel& model = *Dialog.findChild<QTreeView*>(QStringLiteral("ListView"))->model();
    for (int row = 0; row < model.rowCount(); ++row)
        model.setData(model.index(row, 0), Names.contains(model.index(row, 1).data().toString()) ? Qt::Checked : Qt::Unchecked,
                      Qt::CheckStateRole);
    // Button1 is the dialog's OK button; clicking it ends the modal dialog with the new choice.
    QTest::mouseClick(Dialog.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
}

class MainWindow : public TAppTest {
protected:
    // A fresh temporary folder for each test, so output from one test never meets another.
    TTempDir Work;
    const QString Archive = FixturePath("stored.zip");
    // The message the watcher records after a complete successful run.
    const QString Success = QStringLiteral("Informationen: Dateien erfolgreich entpackt!");
};

} // namespace

TEST_F(MainWindow, CommandLineExtractsShowsSuccessAndCloses)
{
    const QString destination = QPathOf(Work, "out");
    // One older archive is stored in the history first, so the test can see the new archive go in
    // front and the old one move to the second place.
    TIniFile(SettingsFileName)
        .WriteString(QStringLiteral("CbxZip"), QStringLiteral("0"), QStringLiteral("/old.zip"));
    TModalWatcher watcher;
    {
        // With both an archive and a destination, the window extracts by itself and then closes.
        // The block scope destroys it before the settings are read back.
        TFrmMain window({Archive, destination});
        window.show();
        // The 20 second bound keeps a hanging run from blocking the whole suite.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
        EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->itemText(0), Archive);
        EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->itemText(1), QStringLiteral("/old.zip"));
        EXPECT_EQ(Control<QComboBox>(window, "CbxDst")->itemText(0), destination);
    }
    EXPECT_EQ(watcher.Seen, QStringList{Success});
    // The flat set is expected because ChkRecreateDirs is off when nothing has been stored.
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
        // With no stored settings, the window takes its designed position and size.
        EXPECT_EQ(QRect(window.pos(), window.size()), QRect(0, 0, 313, 182)) << "the layout and the status line";
        EXPECT_FALSE(Control<QCheckBox>(window, "ChkRecreateDirs")->isChecked());
        EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->count(), 0);
        Control<QCheckBox>(window, "ChkRecreateDirs")->setChecked(true);
        window.close();
    }
    const TIniFile settings(SettingsFileName);
    // "~" as the default tells a missing key apart from any stored value.
    for (const char* key : {"Left", "Top", "Width", "Height", "WindowState"})
        EXPECT_NE(settings.ReadString(QStringLiteral("FrmMain"), QString::fromLatin1(key), QStringLiteral("~")),
                  QStringLiteral("~"))
            << key;
    EXPECT_TRUE(settings.ReadBool(QStringLiteral("Options"), QStringLiteral("ChkRecreateDirs"), false));
    // A width for the folder dialog is written on exit even though that dialog was never opened in
    // this run.
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("DlgFolder"), QStringLiteral("FormWidth"), 0), 620);

    // A second window reads what the first wrote when it closed, including the ticked check box.
    TFrmMain again({});
    EXPECT_TRUE(Control<QCheckBox>(again, "ChkRecreateDirs")->isChecked());
}

TEST_F(MainWindow, CommandLineWithOnlyAnArchiveKeepsTheWindowOpen)
{
    TModalWatcher watcher;
    // With only an archive argument, the box is filled but no run starts, so no message appears.
    TFrmMain window({Archive});
    window.show();
    // The short wait gives a wrongly started automatic run time to hide the window or raise a
    // message.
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
    // The test waits for the first message rather than for the window to close, because after an
    // error the window stays open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Seen.isEmpty(); }, 20000));
    // Lets the window restore its controls after the message has been answered.
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible()) << "after an error the window stays open for another try";
    ASSERT_EQ(watcher.Seen.size(), 1);
    EXPECT_TRUE(watcher.Seen[0].startsWith(QStringLiteral("Fehler: "))) << watcher.Seen[0].toStdString();
    // The error must carry a reason after the prefix, not the bare prefix alone.
    EXPECT_NE(watcher.Seen[0], QStringLiteral("Fehler: "));
    EXPECT_TRUE(Control<QToolButton>(window, "BtnUnZIP")->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(window, "CbxZIP")->isEnabled());
    EXPECT_EQ(Control<QProgressBar>(window, "Progress")->value(), 0);
    EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->currentText(), damaged);
}

// A pipe would block the window for ever, a device read as an empty archive.
TEST_F(MainWindow, ArchiveThatIsNoRegularFileIsRefusedBeforeReading)
{
    const QString fifo = QPathOf(Work, "pipe.zip");
    // mkfifo creates a named pipe; opening it for reading would wait for a writer, so the file
    // type has to be checked before the archive is opened.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    TModalWatcher watcher;
    TFrmMain window({fifo, QPathOf(Work, "out")});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Seen.isEmpty(); }, 20000));
    EXPECT_EQ(watcher.Seen,
              QStringList{QStringLiteral("Fehler: ") + fifo + QStringLiteral(": keine gewöhnliche Datei")});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindow, ExtractWithEmptyArchiveBoxAsksAndEndsSilentlyWhenCancelled)
{
    TModalWatcher watcher;
    TFrmMain window({});
    window.show();
    // With the archive box empty, Entpacken opens the archive chooser instead of running; the
    // chooser is the only window that appears.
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
        // First opening: record the rows as shown, then keep only two files checked and press OK.
        shown = Rows(dialog);
        ChooseOnly(dialog, {QStringLiteral("readme.txt"), QStringLiteral("table.csv")});
    };
    Click(window, "BtnFileList");
    // Seven rows matches the seven files in StoredZipFlat.
    EXPECT_EQ(shown.size(), 7) << "one row per file, folders left out";
    EXPECT_EQ(UncheckedCount(shown), 0) << "no selection yet: every row checked";

    // Reopened: the earlier choice, in archive order; Cancel keeps it.
    watcher.OnDialog = [&](QDialog& dialog) {
        shown = Rows(dialog);
        dialog.reject();
    };
    Click(window, "BtnFileList");
    // CheckedRows gives path plus name and sorts them, so table.csv shows up with its folder
    // data/.
    EXPECT_EQ(CheckedRows(shown), (QStringList{QStringLiteral("data/table.csv"), QStringLiteral("readme.txt")}));

    // Leaving the box applies the history but keeps the selection.
    archiveBox->setFocus();
    // Moving the focus from the archive box to the check box is the "leaving" that commits the
    // box's text to its history.
    Control<QCheckBox>(window, "ChkRecreateDirs")->setFocus();
    Click(window, "BtnFileList");
    EXPECT_EQ(CheckedRows(shown).size(), 2);

    // Typing into the archive box drops it, even when the text comes back.
    archiveBox->setFocus();
    QTest::keyClick(archiveBox, Qt::Key_End);
    QTest::keyClicks(archiveBox, QStringLiteral("x"));
    // End, then "x", then Backspace restores the same text, but it still counts as typing and must
    // drop the selection.
    QTest::keyClick(archiveBox, Qt::Key_Backspace);
    Click(window, "BtnFileList");
    EXPECT_EQ(UncheckedCount(shown), 0);

    // A choice extracts only what was chosen; afterwards everything is checked again.
    watcher.OnDialog = [&](QDialog& dialog) { ChooseOnly(dialog, {QStringLiteral("readme.txt")}); };
    Click(window, "BtnFileList");
    // The run finishes before Click returns, which the disk check right after it relies on.
    Click(window, "BtnUnZIP");
    // Only readme.txt is written, and at the top level, because folders are not recreated here.
    EXPECT_EQ(TreeOf(Work.Path() / "out"), std::set<std::string>{"readme.txt"});
    watcher.OnDialog = [&](QDialog& dialog) {
        shown = Rows(dialog);
        dialog.reject();
    };
    Click(window, "BtnFileList");
    EXPECT_EQ(UncheckedCount(shown), 0);
    // filter keeps only the informational messages, so exactly one success message must have
    // appeared across the test.
    EXPECT_EQ(watcher.Seen.filter(QStringLiteral("Informationen")), QStringList{Success});
}

TEST_F(MainWindow, FoldersStoredWithoutFilesAreCreatedOnlyWhenFoldersAreRecreated)
{
    // Both settings of the check box are tried, each with its own destination, so folders from one
    // run cannot count for the other.
    for (const bool recreate : {true, false}) {
        SCOPED_TRACE(recreate);
        const std::string folder = recreate ? "with" : "without";
        TModalWatcher watcher;
        TFrmMain window({});
        window.show();
        Control<QComboBox>(window, "CbxZIP")->setEditText(FixturePath("dirs-only.zip"));
        Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, folder));
        Control<QCheckBox>(window, "ChkRecreateDirs")->setChecked(recreate);
        Click(window, "BtnUnZIP");
        EXPECT_EQ(watcher.Seen.filter(QStringLiteral("Informationen")), QStringList{Success});
        if (recreate)
            EXPECT_FALSE(TreeOf(Work.Path() / folder).empty());
        else
            EXPECT_FALSE(std::filesystem::exists(Work.Path() / folder)) << "nothing written, no folder made";
    }
}

// The run takes the marked entries themselves: a name with wildcards in it
// selects no other entry, also after the list was sorted.
TEST_F(MainWindow, MarkedEntriesRunByIndexNeverAsMasks)
{
    TZipWriter zip;
    // Names holding '*' and '?' next to a capitalised variant. If the choice were used as a
    // pattern, "bericht*.txt" would also pick the others.
    for (const char* name : {"bericht-2025.txt", "bericht*.txt", "Bericht1.txt", "bericht?.txt"})
        zip.Entries.push_back(StoredEntry(name, name));
    zip.WriteToFile(Work.Path() / "berichte.zip");
    TModalWatcher watcher;
    TFrmMain window({});
    window.show();
    Control<QComboBox>(window, "CbxZIP")->setEditText(QPathOf(Work, "berichte.zip"));
    Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));
    watcher.OnDialog = [&](QDialog& dialog) {
        // Sorting by name in descending order moves the rows, so a run that went by row position
        // in the unsorted list would pick another entry.
        dialog.findChild<QTreeView*>(QStringLiteral("ListView"))->sortByColumn(1, Qt::DescendingOrder);
        ChooseOnly(dialog, {QStringLiteral("bericht*.txt")});
    };
    Click(window, "BtnFileList");
    Click(window, "BtnUnZIP");
    EXPECT_EQ(TreeOf(Work.Path() / "out"), std::set<std::string>{"bericht*.txt"});
    std::ifstream extracted(Work.Path() / "out" / "bericht*.txt");
    // Reads the whole file into one string.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(extracted), {}), "bericht*.txt");
}

TEST_F(MainWindow, NoMarkRunsNothing)
{
    struct TCase {
        const char* What;
        QString Archive;
        const char* Button;
    };
    // Two ways to end up with no marks: clearing them all with BtnMarkNone, or an archive of
    // folders only, where the list has no rows and OK is pressed.
    const TCase cases[] = {
        {"every mark cleared", FixturePath("stored.zip"), "BtnMarkNone"},
        {"no row to mark: only folders", FixturePath("dirs-only.zip"), "Button1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TModalWatcher watcher;
        TFrmMain window({});
        window.show();
        Control<QComboBox>(window, "CbxZIP")->setEditText(c.Archive);
        Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));
        Control<QCheckBox>(window, "ChkRecreateDirs")->setChecked(true);
        watcher.OnDialog = [&](QDialog& dialog) {
            // The named button is clicked first, then the dialog is accepted in case that click
            // did not close it.
            QTest::mouseClick(dialog.findChild<QAbstractButton*>(QString::fromLatin1(c.Button)), Qt::LeftButton);
            dialog.accept();
        };
        Click(window, "BtnFileList");
        Click(window, "BtnUnZIP");
        // A second run shows that the empty choice is still in force.
        Click(window, "BtnUnZIP");
        EXPECT_EQ(watcher.Seen.filter(QStringLiteral("Informationen")),
                  QStringList(2, QStringLiteral("Informationen: Keine Dateien ausgewählt.")))
            << "the empty choice stays until the archive changes";
        // A destination that was never created passes as well as an empty one.
        EXPECT_TRUE(!std::filesystem::exists(Work.Path() / "out") || TreeOf(Work.Path() / "out").empty());
        EXPECT_TRUE(Control<QToolButton>(window, "BtnUnZIP")->isEnabled());
    }
}

// Three files that stand already; the answers decide which are replaced,
// an answer for all ends the questions.
TEST_F(MainWindow, OverwriteQuestionShowsBothFilesAndItsAnswerForAllHolds)
{
    TZipWriter zip;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        zip.Entries.push_back(StoredEntry(name, "aus dem Archiv"));
    zip.WriteToFile(Work.Path() / "drei.zip");
    // Question n is answered by the n-th button in Answers. Replaced lists the letters of the
    // files that must hold the archive text afterwards.
    const struct {
        const char* Name;
        QStringList Answers;
        // "one by one" answers No, Yes, No and so replaces only b. "all" ends the questions at the
        // first answer. "none after the first" replaces a, then its answer for all skips b and c
        // after two questions.
        std::string Replaced;
    } cases[] = {
        {"one by one", {QStringLiteral("BtnNo"), QStringLiteral("BtnYes"), QStringLiteral("BtnNo")}, "b"},
        {"all", {QStringLiteral("BtnYesToAll")}, "abc"},
        {"none after the first", {QStringLiteral("BtnYes"), QStringLiteral("BtnNoToAll")}, "a"},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.Name);
        const std::filesystem::path out = Work.Path() / run.Name;
        std::filesystem::create_directories(out);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            std::ofstream(out / name) << "meins";
        TModalWatcher watcher;
        QStringList questions;
        bool normalCursor = true;
        watcher.OnDialog = [&](QDialog& dialog) {
            // Any other dialog, such as a result window, is accepted so the run can finish.
            if (dialog.objectName() != QStringLiteral("DlgOverwrite")) {
                dialog.accept();
                return;
            }
            questions.append(dialog.findChild<QLabel*>(QStringLiteral("LblQuestion"))->text());
            // The override cursor must be the plain arrow while the question waits.
            normalCursor &= QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
            dialog.findChild<QPushButton*>(run.Answers.value(questions.size() - 1))->click();
        };
        TFrmMain window({});
        window.show();
        Control<QComboBox>(window, "CbxZIP")->setEditText(QPathOf(Work, "drei.zip"));
        Control<QComboBox>(window, "CbxDst")->setEditText(ToQString(out.u16string()));
        Click(window, "BtnUnZIP");
        EXPECT_EQ(questions.size(), run.Answers.size());
        EXPECT_TRUE(normalCursor) << "no hourglass while the question waits";
        EXPECT_TRUE(questions.value(0).contains(ToQString((out / "a.txt").u16string()))) << questions.value(0);
        EXPECT_TRUE(questions.value(0).contains(QStringLiteral("Vorhandene Datei:\t5 Bytes, ")));
        TDateTime stamp = 0;
        // The archive's entries carry DefaultDosStamp; converted, it gives the date text the
        // question must show for the archive's file.
        ASSERT_TRUE(DosDateTimeToDateTime(DefaultDosStamp, stamp));
        EXPECT_TRUE(questions.value(0).contains(QStringLiteral("Datei im Archiv:\t14 Bytes, ") + DateTimeText(stamp)))
            << questions.value(0);
        std::string replaced;
        for (const char* name : {"a", "b", "c"}) {
            std::ifstream file(out / (std::string(name) + ".txt"));
            if (std::string(std::istreambuf_iterator<char>(file), {}) == "aus dem Archiv")
                replaced += name;
        }
        EXPECT_EQ(replaced, run.Replaced);
        // The exit code is 0 only when all three files were replaced, and 1 otherwise.
        EXPECT_EQ(window.ExitCode(), replaced.size() == 3 ? 0 : 1);
    }
}

// Prompts name the entry and say when the password was wrong; three tries
// per entry, and Abbrechen asks nothing more in this run.
TEST_F(MainWindow, PasswordsAreAskedAtMostThreeTimesAndCancelEndsTheQuestions)
{
    const struct {
        const char* Name;
        // A list holding one empty string means the first prompt is cancelled at once.
        QStringList Typed;  // empty: Abbrechen
        // "always wrong" expects nine prompts, three for each of the three encrypted entries that
        // the success case extracts.
        int Prompts;
        std::set<std::string> Extracted;
        // The expected exit code of the run.
        int ExitCode;
    } cases[] = {
        {"wrong, then right", {QStringLiteral("falsch"), QStringLiteral("Geheim!")}, 2,
         {"readme.txt", "guide.txt", "empty.txt"}, 0},
        {"always wrong", {}, 9, {}, 82},
        {"cancelled", {QString()}, 1, {}, 82},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.Name);
        TModalWatcher watcher;
        QStringList prompts;
        QStringList problems;
        watcher.OnDialog = [&](QDialog& dialog) {
            if (dialog.objectName() == QStringLiteral("FrmResult")) {
                // The result window lists one line for each entry that could not be extracted, so
                // the count of lines checks the failures.
                problems = dialog.findChild<QPlainTextEdit*>()->toPlainText().split(u'\n');
                dialog.accept();
                return;
            }
            auto* input = qobject_cast<QInputDialog*>(&dialog);
            if (input == nullptr) {
                dialog.accept();
                return;
            }
            prompts.append(input->labelText());
            // With no typed list, each prompt gets a new wrong password: "falsch1", "falsch2", and
            // so on. Otherwise prompt n takes Typed[n-1], and an empty entry means cancel.
            const QString typed = run.Typed.isEmpty() ? QStringLiteral("falsch%1").arg(prompts.size())
                                                      : run.Typed.value(prompts.size() - 1);
            if (typed.isEmpty()) {
                dialog.reject();
                return;
            }
            input->setTextValue(typed);
            dialog.accept();
        };
        TFrmMain window({});
        window.show();
        Control<QComboBox>(window, "CbxZIP")->setEditText(FixturePath("zipcrypto.zip"));
        Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, run.Name));
        Click(window, "BtnUnZIP");
        EXPECT_EQ(prompts.size(), run.Prompts) << prompts.join(u'|');
        // readme.txt is the first encrypted entry reached, so the first prompt names it.
        EXPECT_EQ(prompts.value(0), QStringLiteral("„readme.txt“ ist verschlüsselt.\nKennwort:"));
        if (prompts.size() > 1) {
            EXPECT_EQ(prompts.value(1), QStringLiteral("Falsches Kennwort für „readme.txt“.\nAnderes Kennwort:"));
        }
        std::set<std::string> extracted;
        // Collects file names at any depth, leaving folders out.
        if (std::filesystem::exists(Work.Path() / run.Name))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(Work.Path() / run.Name))
                if (entry.is_regular_file())
                    extracted.insert(entry.path().filename().string());
        EXPECT_EQ(extracted, run.Extracted);
        EXPECT_EQ(window.ExitCode(), run.ExitCode);
        // Three encrypted entries in all: every one not extracted must have a line in the result
        // window.
        EXPECT_EQ(problems.size(), int(3 - run.Extracted.size())) << problems.join(u'|');
    }
}

// Without recreated folders three README.txt would land on one name.
TEST_F(MainWindow, SameNamesWithoutFoldersAskWhetherToKeepTheFolders)
{
    TZipWriter zip;
    // Three entries share a name in different folders and one name is unique, so flattening the
    // folders makes them clash.
    for (const char* name : {"a/README.txt", "b/README.txt", "c/README.txt", "d/anders.txt"})
        zip.Entries.push_back(StoredEntry(name, name));
    zip.WriteToFile(Work.Path() / "readmes.zip");
    const struct {
        QMessageBox::StandardButton Answer;
        std::set<std::string> Tree;
        int OverwriteQuestions;
    } cases[] = {
        {QMessageBox::Yes, {"a/", "a/README.txt", "b/", "b/README.txt", "c/", "c/README.txt", "d/", "d/anders.txt"}, 0},
        {QMessageBox::No, {"README.txt", "anders.txt"}, 2},
        {QMessageBox::Cancel, {}, 0},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(int(run.Answer));
        const std::filesystem::path out = Work.Path() / std::to_string(int(run.Answer));
        TModalWatcher watcher;
        QStringList questions;
        watcher.OnMessageBox = [&](QMessageBox& box) {
            // Only the box titled "Gleiche Dateinamen" gets the case's answer; every other box is
            // answered with OK.
            if (box.windowTitle() == QStringLiteral("Gleiche Dateinamen")) {
                questions.append(box.text());
                return run.Answer;
            }
            return QMessageBox::Ok;
        };
        int overwriteQuestions = 0;
        watcher.OnDialog = [&](QDialog& dialog) {
            // The bool adds as 0 or 1, counting only overwrite questions; every dialog is
            // rejected.
            overwriteQuestions += dialog.objectName() == QStringLiteral("DlgOverwrite");
            dialog.reject();
        };
        TFrmMain window({});
        window.show();
        Control<QComboBox>(window, "CbxZIP")->setEditText(QPathOf(Work, "readmes.zip"));
        Control<QComboBox>(window, "CbxDst")->setEditText(ToQString(out.u16string()));
        Click(window, "BtnUnZIP");
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains(QStringLiteral("„README.txt“"))) << questions[0];
        EXPECT_EQ(std::filesystem::exists(out) ? TreeOf(out) : std::set<std::string>{}, run.Tree);
        EXPECT_EQ(overwriteQuestions, run.OverwriteQuestions);
        // The answer holds for this run only; the stored choice in the check box stays unchecked.
        EXPECT_FALSE(Control<QCheckBox>(window, "ChkRecreateDirs")->isChecked()) << "the default stays";
    }
}

// Every control by Tab in reading order; every caption and picture button
// with its own key; the picture buttons named for screen readers.
TEST_F(MainWindow, KeyboardReachesEveryControlWithoutClashingKeys)
{
    TFrmMain window({});
    ShowActive(window);
    QStringList order;
    QWidget* control = Control<QComboBox>(window, "CbxZIP");
    control->setFocus();
    // Ten presses of Tab over the ten controls; after the last, focus must be back at the start.
    for (int i = 0; i < 10; ++i) {
        order.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("CbxZIP"), QStringLiteral("BtnZIP"), QStringLiteral("BtnFileList"),
                                  QStringLiteral("CbxDst"), QStringLiteral("BtnDst"), QStringLiteral("ChkRecreateDirs"),
                                  QStringLiteral("BtnUnZIP"), QStringLiteral("BtnCheck"), QStringLiteral("BtnInfo"),
                                  QStringLiteral("BtnHelp")}));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("CbxZIP")) << "and round again";

    QStringList keys;
    // Every caption label except the URL and status labels must have a buddy, so that its Alt key
    // moves focus into a control.
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->objectName() != QStringLiteral("LblUrl") &&
            label->objectName() != QStringLiteral("LblStatus")) {
            EXPECT_NE(label->buddy(), nullptr) << label->objectName().toStdString();
            keys.append(QKeySequence::mnemonic(label->text()).toString());
        }
    keys.append(QKeySequence::mnemonic(Control<QCheckBox>(window, "ChkRecreateDirs")->text()).toString());
    for (const QToolButton* button : window.findChildren<QToolButton*>()) {
        EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus) << button->objectName().toStdString();
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
        if (button->objectName() == QStringLiteral("BtnHelp"))
            continue;  // F1
        // Picture buttons have no text, so their own shortcut is used as their key.
        keys.append(button->text().isEmpty() ? button->shortcut().toString()
                                             : QKeySequence::mnemonic(button->text()).toString());
    }
    // Nine keys: the captions, the check box and every tool button except BtnHelp.
    EXPECT_EQ(keys.size(), 9);
    EXPECT_EQ(keys.count(QString()), 0) << keys.join(u' ').toStdString();
    // Building a set removes duplicates, so a clash makes it smaller than the list.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << keys.join(u' ').toStdString();
    EXPECT_EQ(Control<QToolButton>(window, "BtnUnZIP")->toolTip(), QStringLiteral("Ausgewählte Dateien entpacken"));

    // Alt+V puts the cursor into the destination box.
    QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Control<QComboBox>(window, "CbxDst"));
}

TEST_F(MainWindow, MessageBoxesAreWideEnoughForTheirTitle)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Informationen"), QStringLiteral("OK"));
    const int narrow = box.sizeHint().width();
    WidenForTitle(box);
    // The box must reach at least the title's width plus 140 pixels, and be wider than before
    // WidenForTitle.
    EXPECT_GE(box.sizeHint().width(), box.fontMetrics().horizontalAdvance(box.windowTitle()) + 140);
    EXPECT_GT(box.sizeHint().width(), narrow);
}

TEST_F(MainWindow, StatusLineNamesTheEntryUnderWayAndTheCount)
{
    TZipWriter zip;
    // 400 entries of 7000 bytes each.
    for (int i = 0; i < 400; ++i)
        zip.Entries.push_back(StoredEntry("datei-" + std::to_string(i) + ".txt", std::string(7000, 'x')));
    zip.WriteToFile(Work.Path() / "viele.zip");
    // A file in the way holds the run at its first entry, however fast the machine.
    std::filesystem::create_directories(Work.Path() / "out");
    // The overwrite question for datei-0.txt is raised at the first entry, so the status can be
    // read mid-run at a known point.
    std::ofstream(Work.Path() / "out" / "datei-0.txt") << "alt";
    TFrmMain window({});
    auto* status = Control<QLabel>(window, "LblStatus");
    QString whileAsked;
    TModalWatcher watcher;
    watcher.OnDialog = [&](QDialog& dialog) {
        whileAsked = status->text();
        dialog.findChild<QPushButton*>(QStringLiteral("BtnYes"))->click();
    };
    window.show();
    Control<QComboBox>(window, "CbxZIP")->setEditText(QPathOf(Work, "viele.zip"));
    Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));
    Click(window, "BtnUnZIP");
    EXPECT_EQ(whileAsked, QStringLiteral("1 von 400 Dateien: datei-0.txt"));
    // After the run the line gives the final count without an entry name.
    EXPECT_EQ(status->text(), QStringLiteral("400 von 400 Dateien entpackt"));
}

TEST_F(MainWindow, WideningStretchesTheBoxesAndMovesTheRightHandButtons)
{
    TFrmMain window({});
    window.show();
    window.resize(413, 164);
    // At 413 pixels wide the boxes grow and the right-hand buttons move, while BtnUnZIP on the
    // left keeps its place.
    EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->geometry(), QRect(8, 17, 347, 22));
    EXPECT_EQ(Control<QToolButton>(window, "BtnHelp")->geometry(), QRect(382, 114, 23, 22));
    EXPECT_EQ(Control<QToolButton>(window, "BtnUnZIP")->geometry(), QRect(9, 114, 86, 22));
    EXPECT_EQ(Control<QProgressBar>(window, "Progress")->geometry(), QRect(0, 147, 413, 17));
    EXPECT_EQ(Control<QLabel>(window, "LblStatus")->geometry(), QRect(4, 165, 405, 16));
    window.resize(100, 300);
    // The height is fixed at 184 and the width cannot go below 272, so asking for 100 by 300 ends
    // at 272 by 184.
    EXPECT_EQ(window.size(), QSize(272, 184)) << "only the width can change, down to its limit";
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
        // Moving the focus away from the box commits each text to the history.
        Control<QCheckBox>(window, "ChkRecreateDirs")->setFocus();
    }
    // "/TMP/ziel" equals "/tmp/Ziel" when case is ignored, so no new item is added and the earlier
    // spelling is kept. The newest distinct text comes first.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("/tmp/other"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("/tmp/Ziel"));
}

TEST_F(MainWindow, ClosingDuringExtractionCancelsCleanly)
{
    TZipWriter zip;
    // One entry of 8 MiB (8 << 20 bytes), large enough that the run is still going when the timer
    // fires.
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
                                     "BtnHelp", "ChkRecreateDirs", "BtnCheck"})
                if (window.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled())
                    enabledWhileRunning.append(QString::fromLatin1(name));
            window.close();
        });
        Click(window, "BtnUnZIP");
        // Read while the window still exists; the checks on disk and messages come after it is
        // destroyed.
        closed = !window.isVisible();
        // Entpacken is Abbrechen meanwhile; the check box too waits until the run is over.
        EXPECT_EQ(enabledWhileRunning, (QStringList{QStringLiteral("BtnUnZIP"), QStringLiteral("BtnHelp")}));
    }
    EXPECT_TRUE(closed);
    // Closing must cancel the run without raising any message or result window.
    EXPECT_TRUE(watcher.Seen.isEmpty()) << watcher.Seen.join(u'\n').toStdString();
    EXPECT_TRUE(!std::filesystem::exists(Work.Path() / "out") || TreeOf(Work.Path() / "out").empty())
        << "the cut-short file is gone";
    // The settings file is still written when the window closes during a run.
    EXPECT_TRUE(QFileInfo::exists(SettingsFileName));
}

TEST_F(MainWindow, DroppedArchiveFillsTheArchiveBox)
{
    TFrmMain window({});
    window.show();
    QMimeData data;
    // The drop carries the archive as a local file URL.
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
    // Ignored before sending, so isAccepted afterwards reflects only the window's own decision.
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
    // An accepted dialog returns true and replaces the old password with what was typed.
    EXPECT_TRUE(AskPassword(nullptr, QStringLiteral("docs/guide.txt"), false, password));
    EXPECT_EQ(password, "Geheim!");
    watcher.OnDialog = [](QDialog& dialog) { dialog.reject(); };
    // A cancelled dialog returns false and leaves the password as it was.
    EXPECT_FALSE(AskPassword(nullptr, QStringLiteral("docs/guide.txt"), true, password));
    EXPECT_EQ(password, "Geheim!") << "a cancelled question gives the same password back";
    EXPECT_EQ(watcher.Seen, (QStringList{QStringLiteral("dialog: Kennwort"), QStringLiteral("dialog: Kennwort")}));
}

// "&Entpacken" is "&Abbrechen" while a run goes; it, or Escape, stops the
// run at the next chunk: the cut entry leaves nothing, the old file stays
// as it was, and the result window says so and names what was extracted.
TEST_F(MainWindow, AbbrechenStopsTheRunAndTheResultSaysAbgebrochen)
{
    TZipWriter zip;
    zip.Entries.push_back(StoredEntry("first.txt", "erste"));
    // The 8 MiB middle entry gives the progress bar time to move, so the cancel lands while it is
    // being written.
    zip.Entries.push_back(StoredEntry("big.bin", NoiseBytes(8 << 20)));
    zip.Entries.push_back(StoredEntry("last.txt", "letzte"));
    zip.WriteToFile(Work.Path() / "big.zip");
    const struct {
        const char* what;
        bool Escape;
    } ways[] = {{"Abbrechen", false}, {"Escape", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const std::filesystem::path out = Work.Path() / way.what;
        std::filesystem::create_directories(out);
        // An older big.bin is put in the way; the overwrite question is answered Yes, so the test
        // can check that cancelling keeps the old content.
        std::ofstream(out / "big.bin") << "old";
        TModalWatcher watcher;
        TResultSeen result;
        watcher.OnDialog = [&](QDialog& dialog) {
            if (dialog.objectName() == QStringLiteral("DlgOverwrite")) {
                dialog.findChild<QPushButton*>(QStringLiteral("BtnYes"))->click();
                return;
            }
            result = ReadResultWindow(dialog);
            dialog.accept();
        };
        TFrmMain window({});
        window.show();
        Control<QComboBox>(window, "CbxZIP")->setEditText(QPathOf(Work, "big.zip"));
        Control<QComboBox>(window, "CbxDst")->setEditText(ToQString(out.u16string()));
        auto* button = Control<QToolButton>(window, "BtnUnZIP");
        QString captionWhileRunning;
        QObject::connect(Control<QProgressBar>(window, "Progress"), &QProgressBar::valueChanged, button,
                         [&](int Percent) {
                             // Acts only on the first progress above zero: records the caption,
                             // then cancels by Escape or by a click on the same button.
                             if (Percent == 0 || !captionWhileRunning.isEmpty())
                                 return;
                             captionWhileRunning = button->text();
                             if (way.Escape)
                                 QTest::keyClick(&window, Qt::Key_Escape);
                             else
                                 QTest::mouseClick(button, Qt::LeftButton);
                         });
        Click(window, "BtnUnZIP");

        EXPECT_EQ(captionWhileRunning, QStringLiteral("&Abbrechen"));
        EXPECT_EQ(button->text(), QStringLiteral("&Entpacken"));
        // first.txt is done, the cut big.bin keeps its old content, and last.txt is never reached.
        EXPECT_EQ(TreeOf(out), (std::set<std::string>{"first.txt", "big.bin"}));
        EXPECT_EQ(FileContent(out / "big.bin"), "old");
        EXPECT_EQ(result.Title, QStringLiteral("Ergebnis des Entpackens"));
        EXPECT_TRUE(result.Summary.startsWith(QStringLiteral("Abgebrochen.\n1 von 3 Dateien entpackt."))) << result.Summary;
        ASSERT_GE(result.Lines.size(), 3) << result.Lines;
        // The first problem line names the entry that was cut off.
        EXPECT_TRUE(result.Lines.first().startsWith(QStringLiteral("big.bin: "))) << result.Lines;
        EXPECT_EQ(result.Lines.mid(result.Lines.size() - 2),
                  (QStringList{QStringLiteral("Bis zum Abbruch entpackt:"), QStringLiteral("first.txt")}));
        // The expected exit code for a cancelled run.
        EXPECT_EQ(window.ExitCode(), 80);
    }
}

// The success message and the result window offer "Ordner öffnen"; with
// "Zielordner nach dem Entpacken öffnen" ticked the folder opens after
// every complete run, and the settings file keeps the choice.
TEST_F(MainWindow, OrdnerOeffnenShowsTheDestination)
{
    QStringList opened;
    // Folder opening is replaced by a recorder that reports success; TScopeExit puts back the
    // default even when a check fails.
    SetDesktopOpener([&opened](const QString& Folder) {
        opened.append(Folder);
        return true;
    });
    TScopeExit restore([] { SetDesktopOpener(nullptr); });
    // Runs `tamarack ARCHIVE DEST` until the window closes or a result window was answered.
    auto run = [](TModalWatcher& Watcher, const QString& Archive, const QString& Destination) {
        TFrmMain window({Archive, Destination});
        window.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible() || !Watcher.Seen.isEmpty(); }, 20000));
        QTest::qWait(50);
    };

    {
        TModalWatcher watcher;
        watcher.OnMessageBox = [](QMessageBox& Box) {
            // Ticks the box's check box and clicks its "Ordner öffnen" button; the returned
            // NoButton leaves that click as the answer.
            Box.checkBox()->setChecked(true);
            Box.findChild<QPushButton*>(QStringLiteral("BtnOpenFolder"))->click();
            return QMessageBox::NoButton;
        };
        run(watcher, Archive, QPathOf(Work, "eins"));
        EXPECT_EQ(watcher.Seen, QStringList{Success});
        EXPECT_EQ(opened, QStringList{QPathOf(Work, "eins")});
    }
    // The ticked choice is stored under Options, so the next window opens the folder by itself.
    EXPECT_TRUE(TIniFile(SettingsFileName).ReadBool(QStringLiteral("Options"), QStringLiteral("OpenDestination"), false));

    opened.clear();
    {
        TModalWatcher watcher;
        run(watcher, Archive, QPathOf(Work, "zwei"));
        EXPECT_EQ(watcher.Seen, QStringList{Success});
        // The opener here ran without any answer, because the stored option applies to a complete
        // run.
        EXPECT_EQ(opened, QStringList{QPathOf(Work, "zwei")}) << "by itself, before the message";
    }

    opened.clear();
    TZipWriter damaged;
    TZipEntryRecipe crc = StoredEntry("crc.txt", "verfälscht");
    // A stored CRC that does not match the content, so the entry fails its check.
    crc.Crc = 0x12345678;
    damaged.Entries.push_back(crc);
    damaged.WriteToFile(Work.Path() / "kaputt.zip");
    {
        TModalWatcher watcher;
        watcher.OnDialog = [](QDialog& Dialog) {
            Dialog.findChild<QPushButton*>(QStringLiteral("BtnOpenFolder"))->click();
        };
        std::filesystem::create_directories(Work.Path() / "drei");
        run(watcher, QPathOf(Work, "kaputt.zip"), QPathOf(Work, "drei"));
        EXPECT_EQ(watcher.Seen, QStringList{QStringLiteral("dialog: Ergebnis des Entpackens")});
        // Even with the stored option set, a failed run opens the folder only through the result
        // window's button.
        EXPECT_EQ(opened, QStringList{QPathOf(Work, "drei")}) << "only when asked, after a failure";
    }
}

// The button beside Entpacken tests the archive: every entry decoded and
// checked, nothing written, the result window telling how it went.
TEST_F(MainWindow, PruefenTestsTheArchiveWritesNothingAndShowsTheResult)
{
    TZipWriter zip;
    zip.Entries.push_back(StoredEntry("gut.txt", "gut"));
    TZipEntryRecipe crc = StoredEntry("crc.txt", "verfälscht");
    crc.Crc = 0x12345678;
    zip.Entries.push_back(crc);
    zip.WriteToFile(Work.Path() / "kaputt.zip");
    // Each case gives the archive, a pattern for the summary and the number of problem lines.
    const struct {
        const char* what;
        QString Archive;
        // The \1 back-reference requires equal counts on both sides, such as "7 von 7 Dateien in
        // Ordnung.".
        QString Summary;  // a pattern
        int ProblemLines;
    } cases[] = {
        {"sound", Archive, QStringLiteral("^(\\d+) von \\1 Dateien in Ordnung\\.$"), 0},
        {"damaged", QPathOf(Work, "kaputt.zip"), QStringLiteral("^1 von 2 Dateien in Ordnung\\.\nNicht in Ordnung:$"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TModalWatcher watcher;
        TResultSeen result;
        int width = 0;
        watcher.OnDialog = [&](QDialog& Dialog) {
            result = ReadResultWindow(Dialog);
            width = Dialog.width();
            Dialog.accept();
        };
        TFrmMain window({});
        window.show();
        Control<QComboBox>(window, "CbxZIP")->setEditText(c.Archive);
        Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));
        Click(window, "BtnCheck");
        // The result window must be wide enough for its title plus 140 pixels.
        EXPECT_GE(width, window.fontMetrics().horizontalAdvance(QStringLiteral("Ergebnis des Prüfens")) + 140)
            << "the title is not cut";

        EXPECT_EQ(watcher.Seen, QStringList{QStringLiteral("dialog: Ergebnis des Prüfens")});
        EXPECT_TRUE(result.Summary.contains(QRegularExpression(c.Summary))) << result.Summary;
        EXPECT_EQ(result.Lines.size(), c.ProblemLines) << result.Lines;
        if (c.ProblemLines > 0) {
            EXPECT_TRUE(result.Lines.first().startsWith(QStringLiteral("crc.txt: CRC-Fehler"))) << result.Lines;
        }
        // Testing writes nothing, so the destination is never created.
        EXPECT_FALSE(std::filesystem::exists(Work.Path() / "out"));
        EXPECT_TRUE(Control<QToolButton>(window, "BtnCheck")->isEnabled());
    }
}

// Prüfen takes the folder entries too; the extraction after it, without
// folders, counts only its own files.
TEST_F(MainWindow, ExtractionAfterPruefenCountsItsOwnFiles)
{
    TZipWriter zip;
    // A folder entry, a file inside it and a file at the top level.
    zip.Entries.push_back(StoredEntry("Fotos/", ""));
    zip.Entries.push_back(StoredEntry("Fotos/a.txt", "hallo"));
    zip.Entries.push_back(StoredEntry("b.txt", "welt"));
    zip.WriteToFile(Work.Path() / "mappe.zip");
    TModalWatcher watcher;
    watcher.OnDialog = [](QDialog& Dialog) { Dialog.accept(); };
    watcher.OnMessageBox = [](QMessageBox&) { return QMessageBox::Ok; };
    TFrmMain window({});
    window.show();
    Control<QComboBox>(window, "CbxZIP")->setEditText(QPathOf(Work, "mappe.zip"));
    Control<QComboBox>(window, "CbxDst")->setEditText(QPathOf(Work, "out"));
    Control<QCheckBox>(window, "ChkRecreateDirs")->setChecked(false);
    Click(window, "BtnCheck");
    Click(window, "BtnUnZIP");
    // Testing counted three entries including the folder; the extraction without folders must
    // report its own count, 2 of 2.
    EXPECT_EQ(Control<QLabel>(window, "LblStatus")->text(), QStringLiteral("2 von 2 Dateien entpackt"));
}

// The archive dialog starts where the last archive lay, and the last
// destination is filled in at the next start.
TEST_F(MainWindow, RemembersTheLastArchiveFolderAndDestination)
{
    const QString destination = QPathOf(Work, "out");
    {
        TModalWatcher watcher;
        TFrmMain window({Archive, destination});
        window.show();
        // The command-line run stores the archive and destination, then closes by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
    }
    TModalWatcher watcher;
    QString dialogFolder;
    watcher.OnDialog = [&](QDialog& Dialog) {
        dialogFolder = qobject_cast<QFileDialog*>(&Dialog)->directory().absolutePath();
        Dialog.reject();
    };
    TFrmMain window({});
    window.show();
    // The archive box starts empty while the destination comes back from the settings.
    EXPECT_EQ(Control<QComboBox>(window, "CbxZIP")->currentText(), QString());
    EXPECT_EQ(Control<QComboBox>(window, "CbxDst")->currentText(), destination);
    Click(window, "BtnZIP");
    // canonicalFilePath on both sides resolves symbolic links, so a temporary folder reached
    // through a link still compares equal.
    EXPECT_EQ(QFileInfo(dialogFolder).canonicalFilePath(), QFileInfo(QFileInfo(Archive).absolutePath()).canonicalFilePath());
}

// A double-click in the file list opens that entry with the desktop's
// program, from a private temporary folder that goes with the program; the
// choice of the list is not touched by it.
TEST_F(MainWindow, DoubleClickOpensTheEntryFromAPrivateFolder)
{
    QStringList opened;
    SetDesktopOpener([&opened](const QString& Path) {
        opened.append(Path);
        return true;
    });
    TScopeExit restore([] { SetDesktopOpener(nullptr); });
    std::string content;
    QString folderMode;
    {
        TModalWatcher watcher;
        TFrmMain window({});
        ShowActive(window);
        Control<QComboBox>(window, "CbxZIP")->setEditText(Archive);
        QStringList rowsAfter;
        watcher.OnDialog = [&](QDialog& dialog) {
            // A choice is made first, so the test can check that opening an entry leaves it as it
            // was.
            ChooseOnly(dialog, {QStringLiteral("table.csv")});
        };
        Click(window, "BtnFileList");
        watcher.OnDialog = [&](QDialog& dialog) {
            auto* view = dialog.findChild<QTreeView*>(QStringLiteral("ListView"));
            const QAbstractItemModel& model = *view->model();
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex name = model.index(row, 1);
                if (name.data().toString() != QStringLiteral("readme.txt"))
                    continue;
                // A double-click as the platform delivers it: a press and release, then the second press.
                const QPoint at = view->visualRect(name).center();
                // A click followed by mouseDClick delivers the full sequence; per Qt's docs,
                // mouseDClick alone sends only the second press.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            }
            if (!opened.isEmpty()) {
                // Read inside the dialog, while the window and its temporary folder still exist.
                content = FileContent(opened.first().toStdString());
                const QFileInfo folder(QFileInfo(opened.first()).absolutePath() + QStringLiteral("/.."));
                // Qt's permission flags use one hex digit each for owner, user, group and others;
                // masking with 0x7777 and printing in hex gives a mode such as 7700.
                folderMode = QString::number(int(folder.permissions() & 0x7777), 16);
            }
            rowsAfter = Rows(dialog);
            dialog.reject();
        };
        Click(window, "BtnFileList");
        ASSERT_EQ(opened.size(), 1) << watcher.Seen;
        EXPECT_EQ(QFileInfo(opened.first()).fileName(), QStringLiteral("readme.txt"));
        // The first 16 bytes must match the start of the fixture's readme.txt, so the file holds
        // the entry's decoded content.
        EXPECT_EQ(content.substr(0, 16), "Huffman literal\n");
        // Double-clicking left the earlier choice of only table.csv unchanged.
        EXPECT_EQ(CheckedRows(rowsAfter), QStringList{QStringLiteral("data/table.csv")});
        EXPECT_TRUE(QFileInfo::exists(opened.first()));
    }
    // 7700 gives the owner full rights and group and others none.
    EXPECT_EQ(folderMode, QStringLiteral("7700")) << "the user's alone";
    // Once the window is destroyed, the private folder holding the opened file no longer exists.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(opened.first()).absolutePath())) << "gone with the program";
}

} // namespace tamarack

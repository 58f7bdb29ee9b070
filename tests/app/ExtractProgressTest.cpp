/*
 * Tests TFrmProgress, the window that extracts a list of archives one after another, either each
 * beside itself when the target is empty or all into one target folder. Each test writes archives
 * into a temporary folder, builds the window from their paths and the target, and calls Run. It
 * then checks the files on disk, the modal windows a TModalWatcher answered, and ExitCode. A
 * result window is expected only when something failed; WatchForResult copies its contents into
 * Result and closes it.
 */
#include "app/ExtractProgress.h"

#include "AppTestSupport.h"
#include "tests/ZipWriter.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <QInputDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace tamarack {

class ProgressWindow : public TAppTest {
protected:
    QString Q(const char* Name) const { return QPathOf(Work, Name); }
    const std::filesystem::path& Dir() const { return Work.Path(); }

    // Has one top folder "a-top" with a deflated file and a stored file in a subfolder, so it
    // extracts to "a-top".
    void WriteTopFolderArchive(const char* Name)
    {
        TZipWriter zip;
        zip.Entries.push_back(DirectoryEntry("a-top/"));
        zip.Entries.push_back(DeflatedEntry("a-top/x.txt", "x"));
        zip.Entries.push_back(StoredEntry("a-top/sub/y.txt", "y"));
        zip.WriteToFile(Dir() / Name);
    }
    // Two loose files, so the output folder takes the archive's name.
    void WriteLooseArchive(const char* Name)
    {
        TZipWriter zip;
        zip.Entries.push_back(StoredEntry("x.txt", "x"));
        zip.Entries.push_back(DeflatedEntry("y.txt", "y"));
        zip.WriteToFile(Dir() / Name);
    }
    // One good entry and one whose stored CRC is wrong.
    void WriteCrcDamagedArchive(const char* Name)
    {
        TZipWriter zip;
        zip.Entries.push_back(StoredEntry("gut.txt", "gut"));
        TZipEntryRecipe crc = StoredEntry("crc.txt", "verfälscht");
        crc.Crc = 0x12345678;
        zip.Entries.push_back(crc);
        zip.WriteToFile(Dir() / Name);
    }

    // Records the result window, if one comes, and closes it.
    void WatchForResult(TModalWatcher& Watcher)
    {
        // The watcher passes every dialog that is not a message box here, and each one is read as
        // a result window before it is accepted.
        Watcher.OnDialog = [this](QDialog& Dialog) {
            Result = ReadResultWindow(Dialog);
            Dialog.accept();
        };
    }

    TTempDir Work;
    TResultSeen Result;
};

TEST_F(ProgressWindow, TwoArchivesGoBesideThemselves)
{
    WriteTopFolderArchive("a.zip");
    WriteLooseArchive("b.zip");

    TModalWatcher watcher;
    // An empty target makes each archive extract beside itself.
    TFrmProgress window({Q("a.zip"), Q("b.zip")}, QString());
    window.Run();

    EXPECT_EQ(PathsBelow(Dir()), (std::set<std::string>{"a.zip", "b.zip", "a-top/", "a-top/x.txt", "a-top/sub/",
                                                    "a-top/sub/y.txt", "b/", "b/x.txt", "b/y.txt"}));
    // An empty list means no message box and no dialog came up, so no result window appears when
    // everything succeeds.
    EXPECT_EQ(watcher.Seen, QStringList());
    EXPECT_EQ(window.ExitCode(), 0);
    EXPECT_FALSE(window.isVisible());
}

// Both archives are named b.zip but sit in different folders, and both go into "out"; the second
// must see the first's "b" and use "b (2)".
TEST_F(ProgressWindow, IntoOneFolderArchivesOfOneNameDoNotCollide)
{
    std::filesystem::create_directories(Dir() / "one");
    std::filesystem::create_directories(Dir() / "two");
    std::filesystem::create_directories(Dir() / "out");
    WriteLooseArchive("one/b.zip");
    WriteLooseArchive("two/b.zip");

    TFrmProgress window({Q("one/b.zip"), Q("two/b.zip")}, Q("out"));
    window.Run();
    EXPECT_EQ(PathsBelow(Dir() / "out"),
              (std::set<std::string>{"b/", "b/x.txt", "b/y.txt", "b (2)/", "b (2)/x.txt", "b (2)/y.txt"}));
}

// Abbrechen, Escape and closing the window each stop the run at the next
// chunk: the cut entry leaves nothing, an old file stays, the next archive
// is not begun, and no window tells of it, since nothing failed.
TEST_F(ProgressWindow, EveryWayToStopKeepsTheOldFileAndLeavesNothing)
{
    // 8 << 20 gives 8,388,608 bytes in one stored entry, which is large enough that the progress
    // bar moves several times before the entry is finished, leaving room to stop halfway.
    TZipWriter big;
    big.Entries.push_back(StoredEntry("big.bin", NoiseBytes(8 << 20)));
    big.WriteToFile(Dir() / "big.zip");
    WriteLooseArchive("later.zip");
    // Because the archive holds a single big.bin, its output would be "big (2).bin"; the existing
    // file must keep "old".
    std::ofstream(Dir() / "big.bin") << "old";

    const struct {
        const char* what;
        std::function<void(TFrmProgress&)> Stop;
    } ways[] = {
        {"Abbrechen",
         [](TFrmProgress& Window) {
             QTest::mouseClick(Window.findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
         }},
        {"Escape", [](TFrmProgress& Window) { QTest::keyClick(&Window, Qt::Key_Escape); }},
        {"closing", [](TFrmProgress& Window) { Window.close(); }},
    };
    // Each way gets a fresh window and watcher. The disk checks are the same every time, so an
    // earlier run must not have left anything behind.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        TModalWatcher watcher;
        TFrmProgress window({Q("big.zip"), Q("later.zip")}, QString());
        auto* cancel = window.findChild<QPushButton*>(QStringLiteral("BtnCancel"));
        EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));
        // While the entry is half written.
        QObject::connect(window.findChild<QProgressBar*>(QStringLiteral("Progress")), &QProgressBar::valueChanged,
                         cancel, [&](int Percent) {
                             // A value above zero means part of the entry is already written. The
                             // enabled check stops Stop from being triggered again by later
                             // updates once the button has been disabled.
                             if (Percent > 0 && cancel->isEnabled())
                                 way.Stop(window);
                         });
        window.Run();

        // There is no "later/" folder, so the second archive was never started, and no "big
        // (2).bin".
        EXPECT_EQ(PathsBelow(Dir()), (std::set<std::string>{"big.zip", "later.zip", "big.bin"}));
        EXPECT_EQ(FileContent(Dir() / "big.bin"), "old");
        EXPECT_EQ(watcher.Seen, QStringList());
        // Every way of stopping must end with exit code 80.
        EXPECT_EQ(window.ExitCode(), 80);
    }
}

// A damaged archive among good ones: the good ones are extracted, one
// result window names the failed entry under its archive, and the exit
// code is the damaged archive's.
TEST_F(ProgressWindow, AFailingArchiveAmongGoodOnesIsToldAtTheEnd)
{
    // The damaged archive sits between two good ones, so extraction must go on after it.
    WriteTopFolderArchive("a.zip");
    WriteCrcDamagedArchive("kaputt.zip");
    WriteLooseArchive("b.zip");

    TModalWatcher watcher;
    WatchForResult(watcher);
    TFrmProgress window({Q("a.zip"), Q("kaputt.zip"), Q("b.zip")}, QString());
    window.Run();

    EXPECT_EQ(watcher.Seen, QStringList{QStringLiteral("dialog: Ergebnis des Entpackens")});
    EXPECT_EQ(Result.Summary, QStringLiteral("Nicht alle Archive wurden vollständig entpackt."));
    ASSERT_EQ(Result.Lines.size(), 2) << Result.Lines;
    // "1 von 2": gut.txt was extracted and crc.txt was not. The archive's line comes first,
    // followed by its failed entries.
    EXPECT_EQ(Result.Lines[0], QStringLiteral("„kaputt.zip“: 1 von 2 Dateien entpackt."));
    EXPECT_TRUE(Result.Lines[1].startsWith(QStringLiteral("crc.txt: CRC-Fehler"))) << Result.Lines[1];
    // The damaged archive's code, 2, is kept even though the good archives succeed.
    EXPECT_EQ(window.ExitCode(), 2);
    // The damaged entry is removed and the good one stays in "kaputt/", which is named after its
    // archive because it has loose entries.
    EXPECT_EQ(PathsBelow(Dir()), (std::set<std::string>{"a.zip", "kaputt.zip", "b.zip", "a-top/", "a-top/x.txt",
                                                    "a-top/sub/", "a-top/sub/y.txt", "b/", "b/x.txt", "b/y.txt",
                                                    "kaputt/", "kaputt/gut.txt"}));
}

// A file that is not a ZIP, a path that does not exist, and a damaged archive must each be named
// in the order given, and the good a.zip must still be extracted.
TEST_F(ProgressWindow, ArchivesThatCannotBeReadAreNamedAndGiveTheirExitCode)
{
    WriteTopFolderArchive("a.zip");
    std::ofstream(Dir() / "text.zip") << "no archive";
    WriteCrcDamagedArchive("kaputt.zip");

    TModalWatcher watcher;
    WatchForResult(watcher);
    TFrmProgress window({Q("a.zip"), Q("text.zip"), Q("missing.zip"), Q("kaputt.zip")}, QString());
    window.Run();

    EXPECT_EQ(watcher.Seen, QStringList{QStringLiteral("dialog: Ergebnis des Entpackens")});
    // Only archive lines start with „; entry lines such as "crc.txt: …" do not, so this filter
    // counts archives only.
    const QStringList archives = Result.Lines.filter(QRegularExpression(QStringLiteral("^„")));
    ASSERT_EQ(archives.size(), 3) << Result.Lines;
    EXPECT_TRUE(archives[0].startsWith(QStringLiteral("„text.zip“: "))) << archives[0];
    EXPECT_TRUE(archives[1].startsWith(QStringLiteral("„missing.zip“: "))) << archives[1];
    EXPECT_TRUE(archives[2].startsWith(QStringLiteral("„kaputt.zip“: "))) << archives[2];
    // Not a ZIP archive (9) is worse than a failed check (2).
    EXPECT_EQ(window.ExitCode(), 9);
    // a.zip comes first in the list and is extracted despite the failures that follow it.
    EXPECT_TRUE(std::filesystem::exists(Dir() / "a-top/x.txt"));
}

// The questions of a run are those of the main window: the password is
// asked by the entry's name, and Abbrechen skips the entry.
TEST_F(ProgressWindow, AskedPasswordNamesTheEntryAndAbbrechenSkipsIt)
{
    // The fixture is copied under a new name; its entry readme.txt is encrypted, as the expected
    // prompt shows.
    std::filesystem::copy_file(FixturePath("zipcrypto.zip").toStdString(), Dir() / "geheim.zip");
    TModalWatcher watcher;
    QStringList prompts;
    // Input dialogs are the password prompts; their label is recorded and rejecting them acts as
    // Abbrechen. Any other dialog is read as the result window before it is rejected.
    watcher.OnDialog = [&](QDialog& Dialog) {
        if (auto* input = qobject_cast<QInputDialog*>(&Dialog))
            prompts.append(input->labelText());
        else
            Result = ReadResultWindow(Dialog);
        Dialog.reject();
    };
    TFrmProgress window({Q("geheim.zip")}, QString());
    window.Run();

    // Exactly one prompt, which names the entry.
    EXPECT_EQ(prompts, QStringList{QStringLiteral("„readme.txt“ ist verschlüsselt.\nKennwort:")});
    EXPECT_TRUE(Result.Lines.contains(QStringLiteral("readme.txt: übersprungen, kein Kennwort eingegeben")))
        << Result.Lines;
    // A run whose only trouble is an entry skipped for lack of a password must end with exit code
    // 82.
    EXPECT_EQ(window.ExitCode(), 82);
}

} // namespace tamarack

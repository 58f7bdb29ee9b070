// The end of a run: the success message only when everything was extracted,
// else one result window naming each entry that was not; the exit code the
// console program gives for the same run; the engine's texts in German.
#include "app/EngineTexts.h"
#include "app/Main.h"

#include "AppTestSupport.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "tests/ZipWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

namespace tamarack {

namespace {

namespace fs = std::filesystem;

// One good entry, one whose stored CRC is wrong, one whose deflate data is broken.
void WriteDamagedArchive(const fs::path& Path)
{
    // Entries are written in push order, which is the order the result window's problem lines are
    // checked in: crc.txt first, kaputt.txt second.
    TZipWriter zip;
    zip.Entries.push_back(StoredEntry("gut.txt", "alles in Ordnung"));
    TZipEntryRecipe crc = StoredEntry("crc.txt", "verfälscht");
    // Only the stored CRC is overwritten; the data stays as given, so the extractor computes the
    // real CRC-32 and reports it next to 12345678.
    crc.Crc = 0x12345678;
    zip.Entries.push_back(crc);
    // Deflated first so the entry keeps deflate as its method; afterwards only its compressed
    // bytes are spoiled, keeping their count.
    TZipEntryRecipe broken = DeflatedEntry("kaputt.txt", std::string(5000, 'k'));
    // Block type 3 does not exist: the decoder stops at the first byte.
    broken.Data.assign(broken.Data.size(), '\xff');
    zip.Entries.push_back(broken);
    zip.WriteToFile(Path);
}

// What the program showed in one command-line run.
struct TRunSeen {
    // Copied from the watcher's record after the run, so it includes the result window itself;
    // tests compare it whole to show that no other window appeared.
    QStringList Windows;   // message boxes as "caption: text", other windows as "dialog: caption"
    QString Summary;       // of the result window
    QStringList Problems;  // its lines
    // Stays -1 when no result window was seen; 0 means the horizontal scroll bar has no range, so
    // every line fits.
    int ListOverflow = -1;  // how far the list scrolls sideways
    // The widest problem line, measured with the list's own font; stays 0 when there are no
    // problems.
    int LongestLine = 0;    // in pixels
    // True when the main window is still visible after the run; a complete run closes it, a run
    // with problems keeps it open.
    bool StayedOpen = false;
    int ExitCode = -1;
};

// Starts the window as `tamarack ARCHIVE DEST`; Answer handles every other dialog.
TRunSeen RunFromCommandLine(const QString& Archive, const QString& Destination,
                            const std::function<void(QDialog&)>& Answer = nullptr)
{
    TRunSeen seen;
    TModalWatcher watcher;
    // Each branch ends the dialog or hands it to Answer, so the run is not left waiting on a
    // window nobody answers.
    watcher.OnDialog = [&](QDialog& dialog) {
        // The result window is recognised by object name, not caption, and read before accept()
        // while its widgets still hold the run's texts.
        if (dialog.objectName() == QStringLiteral("FrmResult")) {
            seen.Summary = dialog.findChild<QLabel*>(QStringLiteral("LblSummary"))->text();
            const auto* list = dialog.findChild<QPlainTextEdit*>(QStringLiteral("LstProblems"));
            const QString problems = list->toPlainText();
            // An empty list stays an empty QStringList; splitting an empty string would give one
            // empty line and spoil the size checks.
            if (!problems.isEmpty())
                seen.Problems = problems.split(u'\n');
            // Read while the dialog is shown, so the range reflects the width the window was laid
            // out with.
            seen.ListOverflow = list->horizontalScrollBar()->maximum();
            for (const QString& line : seen.Problems)
                seen.LongestLine = std::max(seen.LongestLine, list->fontMetrics().horizontalAdvance(line));
            dialog.accept();
        } else if (Answer) {
            Answer(dialog);
        } else {
            // With no Answer, any other dialog is refused; it still shows up in Windows.
            dialog.reject();
        }
    };
    // The watcher exists before the window is built and shown, so dialogs the run opens straight
    // away are caught too.
    TFrmMain window({Archive, Destination});
    window.show();
    // The run is over once a window ended it, or the main window closed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Captions match by substring: "Ergebnis" for the result window, "Fehler" for the
            // error box; a complete run ends by closing the main window. On the 20 s timeout the
            // expectation fails but the run is still read.
            return !window.isVisible() || watcher.Seen.filter(QStringLiteral("Ergebnis")).size() > 0 ||
                   watcher.Seen.filter(QStringLiteral("Fehler")).size() > 0;
        },
        20000));
    // A short extra wait lets the events after the last dialog be processed before the record and
    // visibility are read.
    QTest::qWait(100);
    seen.Windows = watcher.Seen;
    seen.StayedOpen = window.isVisible();
    seen.ExitCode = window.ExitCode();
    return seen;
}

// The console program's exit code for the same run.
int ConsoleExitCode(const QString& Archive, const QString& Destination, const QStringList& Options = {})
{
    QProcess cli;
    // The console program's error output goes to the test's own log; standard output stays
    // captured and unread.
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Arguments read as x, then Options, then ARCHIVE -d DESTINATION.
    cli.start(QStringLiteral(TAMARACK_CLI), QStringList{QStringLiteral("x")} + Options +
                                                QStringList{Archive, QStringLiteral("-d"), Destination});
    // With input closed, any prompt the program makes reads end of input instead of waiting for a
    // reply.
    cli.closeWriteChannel();
    EXPECT_TRUE(cli.waitForFinished(20000));
    return cli.exitCode();
}

// The exact entry the watcher records for the result window, in its "dialog: caption" form.
const QString ResultWindow = QStringLiteral("dialog: Ergebnis des Entpackens");

class RunResult : public TAppTest {
protected:
    // Each test gets its own temporary folder; archives and destinations are built under it.
    TTempDir Work;
};

} // namespace

TEST_F(RunResult, DamagedEntriesAreNamedAndTheWindowStaysOpenWithTheExitCode)
{
    WriteDamagedArchive(Work.Path() / "drei.zip");
    const TRunSeen seen = RunFromCommandLine(QPathOf(Work, "drei.zip"), QPathOf(Work, "out"));
    EXPECT_EQ(seen.Windows, QStringList{ResultWindow}) << "one result window, no success message";
    // Only gut.txt of the three entries comes out, so the summary opens with "1 von 3".
    EXPECT_TRUE(seen.Summary.startsWith(QStringLiteral("1 von 3 Dateien entpackt."))) << seen.Summary;
    ASSERT_EQ(seen.Problems.size(), 2) << seen.Problems;
    // The computed CRC is printed as eight lowercase hex digits padded with zeros, e.g. 0xabc
    // becomes 00000abc.
    EXPECT_EQ(seen.Problems[0], QStringLiteral("crc.txt: CRC-Fehler (berechnet %1, gespeichert 12345678)")
                                    .arg(Crc32Of("verfälscht"), 8, 16, QChar(u'0')));
    EXPECT_TRUE(seen.Problems[1].startsWith(QStringLiteral("kaputt.txt: beschädigte Daten: ungültige deflate-Daten")))
        << seen.Problems[1];
    EXPECT_TRUE(seen.StayedOpen);
    EXPECT_EQ(seen.ExitCode, 2);
    // The console program runs on the same archive into a separate folder, so the window's files
    // do not change its outcome.
    EXPECT_EQ(seen.ExitCode, ConsoleExitCode(QPathOf(Work, "drei.zip"), QPathOf(Work, "cli")));
    EXPECT_TRUE(fs::exists(Work.Path() / "out" / "gut.txt"));
    // An entry failing its CRC check leaves no file behind, while the good entry is kept.
    EXPECT_FALSE(fs::exists(Work.Path() / "out" / "crc.txt"));
}

// A cause wider than the window's least width is read without scrolling.
TEST_F(RunResult, TheWindowIsWideEnoughForItsLongestLine)
{
    TZipWriter zip;
    TZipEntryRecipe broken = DeflatedEntry("ein-recht-langer-dateiname.txt", std::string(5000, 'k'));
    broken.Data.assign(broken.Data.size(), '\xff');
    zip.Entries.push_back(broken);
    zip.WriteToFile(Work.Path() / "lang.zip");
    const TRunSeen seen = RunFromCommandLine(QPathOf(Work, "lang.zip"), QPathOf(Work, "out"));
    ASSERT_EQ(seen.Problems.size(), 1);
    // Wider than the window used to be, narrower than the screen allows.
    EXPECT_GT(seen.LongestLine, 520);
    EXPECT_EQ(seen.ListOverflow, 0);
}

TEST_F(RunResult, SplitSetMissingAMiddlePartNamesTheEntryItEndedIn)
{
    // z03 is left out of the set, so extraction breaks off when it reaches that part.
    for (const char* part : {"split.z01", "split.z02", "split.z04", "split.z05", "split.zip"})
        fs::copy_file(ToString(FixturePath(part)), Work.Path() / part);
    const TRunSeen seen = RunFromCommandLine(QPathOf(Work, "split.zip"), QPathOf(Work, "out"));
    EXPECT_EQ(seen.Windows, QStringList{ResultWindow});
    EXPECT_TRUE(seen.Summary.contains(QStringLiteral("Das Entpacken wurde abgebrochen: "))) << seen.Summary;
    ASSERT_EQ(seen.Problems.size(), 1) << seen.Problems;
    // The problem is attributed to the entry being extracted when the part turned out missing.
    EXPECT_TRUE(seen.Problems[0].startsWith(QStringLiteral("part-b.txt: "))) << seen.Problems[0];
    EXPECT_TRUE(seen.Problems[0].contains(QStringLiteral("split.z03 fehlt"))) << seen.Problems[0];
    EXPECT_TRUE(seen.StayedOpen);
    EXPECT_EQ(seen.ExitCode, ConsoleExitCode(QPathOf(Work, "split.zip"), QPathOf(Work, "cli")));
    // No fixed code is asserted here, only that it is non-zero and equals the console program's.
    EXPECT_NE(seen.ExitCode, 0);
}

// Each run the console program reports with a code of its own; the window
// gives the same one and names the entries.
TEST_F(RunResult, ExitCodesMatchTheConsoleProgram)
{
    TZipWriter two;
    two.Entries.push_back(StoredEntry("a.txt", "aus dem Archiv"));
    two.Entries.push_back(StoredEntry("b.txt", "aus dem Archiv"));
    two.WriteToFile(Work.Path() / "zwei.zip");
    // A plain file named datei, so a destination beneath it cannot be created as a folder.
    std::ofstream(Work.Path() / "datei") << "keine Ordner";
    fs::create_directories(Work.Path() / "kept");
    std::ofstream(Work.Path() / "kept" / "a.txt") << "meins";
    // kept-cli gives the console run the same existing a.txt, untouched by the window run.
    fs::copy(Work.Path() / "kept", Work.Path() / "kept-cli");

    struct TCase {
        const char* Name;
        QString Archive;
        QString Destination;
        QString ConsoleDestination;
        QStringList ConsoleOptions;
        int ExitCode;
        QString Problem;
    };
    // Each case pairs a run with the exit code both programs must give and the start of its first
    // problem line: 50, 1 and 82.
    const TCase cases[] = {
        {"destination cannot be created", QPathOf(Work, "zwei.zip"), QPathOf(Work, "datei/out"),
         QPathOf(Work, "datei/cli"), {}, 50, QStringLiteral("a.txt: kann nicht angelegt werden: ")},
        {"existing file kept", QPathOf(Work, "zwei.zip"), QPathOf(Work, "kept"), QPathOf(Work, "kept-cli"),
         {QStringLiteral("-n")}, 1, QStringLiteral("a.txt: übersprungen, weil vorhanden")},
        {"no password given", FixturePath("zipcrypto.zip"), QPathOf(Work, "crypt"), QPathOf(Work, "crypt-cli"),
         {QStringLiteral("-P"), QString()}, 82, QStringLiteral("readme.txt: übersprungen, kein Kennwort eingegeben")},
    };
    for (const TCase& run : cases) {
        SCOPED_TRACE(run.Name);
        // Every question is answered no: keep the file, no password.
        const TRunSeen seen = RunFromCommandLine(run.Archive, run.Destination, [](QDialog& Dialog) {
            // Dialogs with a BtnNo button get No; any other dialog is rejected.
            if (auto* no = Dialog.findChild<QPushButton*>(QStringLiteral("BtnNo")))
                no->click();
            else
                Dialog.reject();
        });
        // Filtering for "Ergebnis" ignores the question dialogs also recorded; the result window
        // must appear exactly once and no success box at all.
        EXPECT_EQ(seen.Windows.filter(QStringLiteral("Ergebnis")), QStringList{ResultWindow});
        EXPECT_TRUE(seen.Windows.filter(QStringLiteral("erfolgreich")).isEmpty());
        // value(0) gives an empty string when there is no problem line, so the check fails rather
        // than indexing out of range.
        EXPECT_TRUE(seen.Problems.value(0).startsWith(run.Problem)) << seen.Problems;
        EXPECT_TRUE(seen.StayedOpen);
        EXPECT_EQ(seen.ExitCode, run.ExitCode);
        EXPECT_EQ(ConsoleExitCode(run.Archive, run.ConsoleDestination, run.ConsoleOptions), run.ExitCode);
    }
}

TEST_F(RunResult, CompleteRunShowsSuccessAndExitsZero)
{
    const TRunSeen seen = RunFromCommandLine(FixturePath("stored.zip"), QPathOf(Work, "out"));
    EXPECT_EQ(seen.Windows, QStringList{QStringLiteral("Informationen: Dateien erfolgreich entpackt!")});
    // After success the main window closes itself, unlike runs with problems.
    EXPECT_FALSE(seen.StayedOpen);
    EXPECT_EQ(seen.ExitCode, 0);
}

// An archive that cannot be read is an error of its own, in German and
// naming the file; no destination folder is left behind.
TEST_F(RunResult, UnreadableArchivesAreRefusedInGermanAndLeaveNoFolder)
{
    std::ofstream(Work.Path() / "text.zip") << "Dies ist kein Archiv, nur Text, der so heißt.\n";
    // A folder carrying a .zip name; fehlt.zip is never created at all.
    fs::create_directories(Work.Path() / "ordner.zip");
    // Flushing a fresh ofstream leaves a file of zero bytes.
    std::ofstream(Work.Path() / "leer.zip").flush();
    // Every case expects 9 except the fixture with a bad directory, which expects 3.
    const struct {
        QString Archive;
        QString Text;
        int ExitCode;
    } cases[] = {
        {QPathOf(Work, "text.zip"), GermanMessage(IncompleteZipMsg), 9},
        {QPathOf(Work, "fehlt.zip"), QStringLiteral("Archiv nicht gefunden"), 9},
        {QPathOf(Work, "ordner.zip"), QStringLiteral("ist ein Ordner, kein Archiv"), 9},
        {FixturePath("bad-directory.zip"), GermanMessage(NotAValidZipMsg), 3},
        {QPathOf(Work, "leer.zip"), QStringLiteral("Keine gültige ZIP-Datei (leere Datei, kein ZIP-Archiv)."), 9},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.Archive.toStdString());
        const TRunSeen seen = RunFromCommandLine(run.Archive, QPathOf(Work, "out"));
        ASSERT_EQ(seen.Windows.size(), 1);
        // A cause may follow the message, before its full stop.
        QString message = run.Text;
        // Strip a final full stop so a cause may follow, unless the text ends in ").": e.g.
        // "Text." is matched as "Text", while the empty-file text is matched whole.
        if (message.endsWith(u'.') && !message.endsWith(QStringLiteral(").")))
            message.chop(1);
        // The error box is recorded as "Fehler: " followed by the archive path, a colon and the
        // message.
        EXPECT_TRUE(seen.Windows[0].startsWith(QStringLiteral("Fehler: %1: %2").arg(run.Archive, message)))
            << seen.Windows[0];
        EXPECT_EQ(seen.ExitCode, run.ExitCode);
        EXPECT_TRUE(seen.StayedOpen);
        // Refusing the archive must happen before any destination folder is made.
        EXPECT_FALSE(fs::exists(Work.Path() / "out"));
    }
}

TEST(EngineTexts, EveryEngineMessageHasAGermanText)
{
    int messages = 0;
    // Ids below 1000 are scanned; an id with no English text is a gap and skipped.
    for (int32_t id = 0; id < 1000; ++id) {
        const String english = LoadMessage(id);
        if (english.empty())
            continue;
        ++messages;
        const QString german = GermanMessage(id);
        EXPECT_FALSE(german.isEmpty()) << id;
        // Each German text must differ from the English, so an untranslated copy counts as
        // missing.
        EXPECT_NE(german, ToQString(english)) << id;
    }
    // More than 20 found guards against a scan that matches nothing and passes emptily.
    EXPECT_GT(messages, 20);
    // The insert-disk prompt is assembled from two messages around the number 3; the assembled
    // text must come back as one German sentence.
    EXPECT_EQ(GermanEngineMessage(InsertDiskMsg, LoadMessage(InsertDiskMsg) + u"3" + LoadMessage(OfMultiDiskSetMsg)),
              QStringLiteral("Bitte legen Sie Datenträger 3 des mehrteiligen Archivs ein."));
    // An exception built from a message id translates to the same German as that id.
    EXPECT_EQ(GermanErrorText(EOverlappingEntries(OverlappingEntriesMsg)), GermanMessage(OverlappingEntriesMsg));
    // Free-form English in an exception is translated by pattern, with the volume names carried
    // over unchanged.
    EXPECT_EQ(GermanErrorText(EFOpenError(u"Volume a.zip.002 is missing (the set goes on with a.zip.003)")),
              QStringLiteral("Teil a.zip.002 fehlt (der Satz geht mit a.zip.003 weiter)"));
    EXPECT_EQ(GermanDetail(u"\"x\": a symbolic link is in the way"),
              QStringLiteral("\"x\": eine symbolische Verknüpfung steht im Weg"));
}

// The result window names a decoder's cause in German or not at all.
TEST(EngineTexts, DecoderCausesAreGermanOrLeftOut)
{
    const struct {
        const char16_t* English;
        const char* German;
    } cases[] = {
        {u"invalid deflate data: invalid block", "ungültige deflate-Daten: ungültiger Block"},
        {u"invalid bzip2 data: block CRC mismatch", "ungültige bzip2-Daten: CRC eines Blocks stimmt nicht"},
        {u"invalid LZMA data: properties size 6, not 5", "ungültige LZMA-Daten: Eigenschaften von 6 statt 5 Bytes"},
        {u"invalid LZMA data: distance too far back", "ungültige LZMA-Daten: Abstand reicht zu weit zurück"},
        {u"invalid LZMA data: invalid range coder start", "ungültige LZMA-Daten: ungültiger Anfang des Bereichscodes"},
        {u"invalid LZMA data: damaged end marker", "ungültige LZMA-Daten: beschädigte Endmarke"},
        {u"invalid Zstandard data: Unknown frame descriptor", "ungültige Zstandard-Daten"},
        {u"invalid PPMd data", "ungültige PPMd-Daten"},
        {u"deflate64 data ends early", "deflate64-Daten enden vorzeitig"},
        {u"LZMA data needs 1025 MiB of memory, more than the budget of 512 MiB",
         "LZMA-Daten brauchen 1025 MiB Arbeitsspeicher, mehr als die erlaubten 512 MiB"},
    };
    for (const auto& c : cases) {
        // Each English cause must come back after the "beschädigte Daten: " prefix; the Zstandard
        // case shows that a detail without a German form is dropped.
        EXPECT_EQ(GermanFailureReason({efDecoderError, c.English}, 0, 0),
                  QStringLiteral("beschädigte Daten: ") + QString::fromUtf8(c.German));
    }
}

} // namespace tamarack

/*
 * Checks the settings layer against a scratch settings file: case-insensitive INI reading and
 * writing, integer parsing, write errors and batched updates in TIniFile. It also covers where the
 * settings file lives (a Pfad.ini redirect beside the executable and XDG_CONFIG_HOME), and how
 * window placement and combo box histories are saved and restored. The Settings fixture binds File
 * to SettingsFileName after the base setup has run, so every TEST_F case starts from that file.
 * The plain TEST cases only need the fixed monitor list OneScreen.
 */
#include "app/Settings.h"

#include "AppTestSupport.h"
#include "app/BaseForm.h"
#include "platform/Profile.h"

#include <fstream>

#include <QComboBox>
#include <QFile>
#include <QWidget>

namespace tamarack {

namespace {

// Fixture whose File is rebound to SettingsFileName in each SetUp, after TAppTest::SetUp has run.
class Settings : public TAppTest {
protected:
    void SetUp() override
    {
        // Runs first so that whatever the base setup prepares is in place before the file is bound
        // to SettingsFileName.
        TAppTest::SetUp();
        File = TIniFile(SettingsFileName);
    }
    // Built with an empty name because SetUp replaces it before any test body runs.
    TIniFile File{QString()};
};

// The temporary stream truncates the file and is closed at the end of the statement, so the text
// is on disk before the next line reads it.
void WriteText(const std::filesystem::path& Path, const std::string& Text)
{
    std::ofstream(Path) << Text;
}

// One screen at the origin of 1280 x 1024 with a 40-pixel panel at the bottom.
const QList<TMonitor> OneScreen = {{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984)}};

} // namespace

// Section and key names match in any case, values lose surrounding blanks, long values are cut to
// 2047 characters, and erasing one section leaves the others alone.
TEST_F(Settings, ProfileNamesIgnoreCaseAndValuesAreCut)
{
    // The value is followed by a blank, so reading back "1" shows that values are trimmed.
    WriteText(SettingsFileName.toStdString(), "[Options]\nChkRecreateDirs = 1 \n\n[Other]\nkey=x\n");
    EXPECT_EQ(File.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("chkrecreatedirs"), QString()),
              QStringLiteral("1"));
    File.WriteString(QStringLiteral("options"), QStringLiteral("CHKRECREATEDIRS"), QStringLiteral("0"));
    // 3000 characters go in and only 2047 come back at the read below.
    File.WriteString(QStringLiteral("Options"), QStringLiteral("New"), QString(3000, u'a'));
    EXPECT_FALSE(File.ReadBool(QStringLiteral("Options"), QStringLiteral("ChkRecreateDirs"), true));
    EXPECT_EQ(File.ReadString(QStringLiteral("Options"), QStringLiteral("New"), QString()).size(), 2047);
    // An upper-case name still removes the section written as "Options".
    File.EraseSection(QStringLiteral("OPTIONS"));
    EXPECT_EQ(File.ReadString(QStringLiteral("Options"), QStringLiteral("New"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    EXPECT_EQ(File.ReadString(QStringLiteral("Other"), QStringLiteral("Key"), QString()), QStringLiteral("x"))
        << "the other section is untouched";
}

TEST_F(Settings, IntegersAreDecimalOrHexElseTheDefault)
{
    // Decimal, signed, 0x/0X and $ hex parse, so "$ff" gives 255. A bare "0x", letters, trailing
    // junk, empty text or a value beyond int range all give the default 7.
    const std::pair<const char*, int> cases[] = {
        {"12", 12}, {"-5", -5}, {"0x1F", 31}, {"0X10", 16}, {"$ff", 255},
        {"0x", 7},  {"abc", 7}, {"12abc", 7}, {"", 7},      {"99999999999", 7},
    };
    for (const auto& [text, expected] : cases) {
        File.WriteString(QStringLiteral("N"), QStringLiteral("K"), QString::fromLatin1(text));
        EXPECT_EQ(File.ReadInteger(QStringLiteral("N"), QStringLiteral("K"), 7), expected) << text;
    }
    // A missing key also gives the default.
    EXPECT_EQ(File.ReadInteger(QStringLiteral("N"), QStringLiteral("Missing"), 7), 7);
}

// A file inside a folder that does not exist cannot be written, and the exception names that file
// in its German message.
TEST_F(Settings, UnwritableFileRaisesTheGermanError)
{
    TIniFile nowhere(QPathOf(ConfigHome, "missing-folder/Tamarack.ini"));
    try {
        nowhere.WriteInteger(QStringLiteral("FrmMain"), QStringLiteral("Left"), 1);
        // Reached only if the write did not throw.
        FAIL() << "no error";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(ToQString(error.Message()),
                  QStringLiteral("In %1 kann nicht geschrieben werden").arg(nowhere.FileName()));
    }
}

// Between BeginUpdate and EndUpdate, reads see the pending changes while the file on disk stays as
// it was. The file is written once, at EndUpdate.
TEST_F(Settings, AnUpdateWritesTheFileOnceAtItsEnd)
{
    WriteText(SettingsFileName.toStdString(), "[CbxZip]\n0=alt.zip\n1=older.zip\n\n[Other]\nkey=x\n");
    File.BeginUpdate();
    File.EraseSection(QStringLiteral("CbxZip"));
    File.WriteString(QStringLiteral("CbxZip"), QStringLiteral("0"), QStringLiteral("neu.zip"));
    EXPECT_EQ(File.ReadString(QStringLiteral("CbxZip"), QStringLiteral("1"), QStringLiteral("-")), QStringLiteral("-"))
        << "the update reads its own changes";
    // Reads the disk directly, bypassing File, so it still sees the old entry.
    EXPECT_EQ(ReadProfileString(u"CbxZip", u"0", u"", ToString(SettingsFileName)), u"alt.zip")
        << "the file waits for the end";
    File.EndUpdate();
    QFile written(SettingsFileName);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The erased and rewritten section moves after [Other], and a blank line separates the two
    // sections.
    EXPECT_EQ(written.readAll().toStdString(), "[Other]\nkey=x\n\n[CbxZip]\n0=neu.zip\n");

    // During an update the failing write is only reported at EndUpdate, not at the write itself.
    TIniFile nowhere(QPathOf(ConfigHome, "missing-folder/Tamarack.ini"));
    nowhere.BeginUpdate();
    nowhere.WriteInteger(QStringLiteral("FrmMain"), QStringLiteral("Left"), 1);
    EXPECT_THROW(nowhere.EndUpdate(), EIniFileException);
}

// A [Pfad] Ini entry in Pfad.ini beside the executable moves the settings file. "*" means the
// executable's folder, and an absolute folder works with or without a trailing slash. A missing or
// empty Ini keeps the normal path, and a BOM, CRLF and blanks around "=" are accepted.
TEST_F(Settings, RedirectFileBesideTheExecutable)
{
    TTempDir exe;
    // The folder ends in a slash, as the expected paths built by appending "Tamarack.ini" show.
    const QString exeFolder = QPathOf(exe);
    const QString normal = QStringLiteral("/home/u/.config/Fernwood/Tamarack/Tamarack.ini");
    // Runs before any Pfad.ini exists.
    EXPECT_EQ(ResolveSettingsPath(normal, exeFolder), normal) << "no Pfad.ini";
    const std::pair<const char*, QString> cases[] = {
        {"[Pfad]\nIni=*\n", exeFolder + "Tamarack.ini"},
        {"[Pfad]\nIni=*/Daten\n", exeFolder + "Daten/Tamarack.ini"},
        {"[Pfad]\nIni=/srv/Einstellungen\n", "/srv/Einstellungen/Tamarack.ini"},
        {"[Pfad]\nIni=/srv/Einstellungen/\n", "/srv/Einstellungen/Tamarack.ini"},
        {"[Pfad]\nOther=1\n", normal},
        {"[Pfad]\nIni=\n", normal},
        {"\xEF\xBB\xBF[Pfad]\r\nIni = *\r\n", exeFolder + "Tamarack.ini"},
    };
    for (const auto& [redirect, expected] : cases) {
        // Each case overwrites the same Pfad.ini.
        WriteText(exe.Path() / "Pfad.ini", redirect);
        EXPECT_EQ(ResolveSettingsPath(normal, exeFolder), expected) << redirect;
    }
}

// The path follows XDG_CONFIG_HOME; a relative value is ignored and HOME/.config is used instead.
TEST_F(Settings, ConfigurationFolderFollowsXdgConfigHome)
{
    // chopped(1) drops the trailing slash of ConfigHome.
    EXPECT_EQ(NormalSettingsPath(), QPathOf(ConfigHome).chopped(1) + "/Fernwood/Tamarack/Tamarack.ini");
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(NormalSettingsPath(), QStringLiteral("/home/someone/.config/Fernwood/Tamarack/Tamarack.ini"));
    // The file description falls back to "Undefiniert", while the product version matches
    // TAMARACK_VERSION.
    EXPECT_EQ(ReadVersionString(QStringLiteral("FileDescription")), QStringLiteral("Undefiniert"));
    EXPECT_EQ(ReadVersionString(QStringLiteral("ProductVersion")), QStringLiteral(TAMARACK_VERSION));
}

// The desktop is the bounding box of the work areas. With a second monitor at x -1024, the left
// edge is -1024 and the right edge 1280, giving a width of 2304 and the taller height of 984.
TEST(UsableDesktop, SpansTheMonitorsWorkAreas)
{
    EXPECT_EQ(UsableDesktop(OneScreen), QRect(0, 0, 1280, 984));
    const QList<TMonitor> leftSecond = {OneScreen[0], {QRect(-1024, 0, 1024, 768), QRect(-1024, 0, 1024, 740)}};
    EXPECT_EQ(UsableDesktop(leftSecond), QRect(-1024, 0, 2304, 984));
}

// A stored rectangle is pulled back onto the 1280 x 984 work area. Beyond the right edge (1200 +
// 400 > 1280), the window takes the 313 width it was given before loading and sits at 1280 - 313 =
// 967. Beyond the bottom (900 + 300 > 984), it takes height 164 at y 820. Left of or above the
// desktop, it keeps its size at 0, 0.
TEST_F(Settings, PlacementIsClampedToTheDesktop)
{
    struct TCase {
        const char* What;
        QRect Stored;
        QRect Expected;
    };
    const TCase cases[] = {
        {"inside stays", QRect(100, 50, 400, 300), QRect(100, 50, 400, 300)},
        {"beyond the right edge: back inside at the layout size", QRect(1200, 50, 400, 300),
         QRect(1280 - 313, 50, 313, 300)},
        {"beyond the bottom", QRect(100, 900, 400, 300), QRect(100, 984 - 164, 400, 164)},
        {"left of and above the desktop: to its edges", QRect(-300, -20, 400, 300), QRect(0, 0, 400, 300)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Writes all five keys the loader reads, with WindowState 0 for a normal window.
        for (const auto& [key, value] : {std::pair{"Left", c.Stored.x()}, std::pair{"Top", c.Stored.y()},
                                         std::pair{"Width", c.Stored.width()},
                                         std::pair{"Height", c.Stored.height()}, std::pair{"WindowState", 0}})
            File.WriteInteger(QStringLiteral("FrmTest"), QString::fromLatin1(key), value);
        QWidget window;
        window.setObjectName(QStringLiteral("FrmTest"));
        // This size is the one the clamped cases fall back to.
        window.resize(313, 164);
        LoadWindowPlacement(window, File, OneScreen);
        EXPECT_EQ(QRect(window.pos(), window.size()), c.Expected);
    }
}

// WindowState 2 marks maximised, and saving while maximised keeps the last normal Left. A stored
// state of 1 is not restored as minimised.
TEST_F(Settings, StatesRoundTripButMinimisedIsNotRestored)
{
    QWidget window;
    window.setObjectName(QStringLiteral("FrmTest"));
    window.resize(313, 164);
    window.move(40, 60);
    SaveWindowPlacement(window, File);
    window.setWindowState(Qt::WindowMaximized);
    SaveWindowPlacement(window, File);
    // The second save, made while maximised, stored state 2.
    EXPECT_EQ(File.ReadInteger(QStringLiteral("FrmTest"), QStringLiteral("WindowState"), -1), 2);
    EXPECT_EQ(File.ReadInteger(QStringLiteral("FrmTest"), QStringLiteral("Left"), -1), 40)
        << "the last normal placement stays";

    QWidget restored;
    restored.setObjectName(QStringLiteral("FrmTest"));
    LoadWindowPlacement(restored, File, OneScreen);
    EXPECT_TRUE(restored.isMaximized());
    File.WriteInteger(QStringLiteral("FrmTest"), QStringLiteral("WindowState"), 1);
    QWidget minimised;
    minimised.setObjectName(QStringLiteral("FrmTest"));
    LoadWindowPlacement(minimised, File, OneScreen);
    EXPECT_FALSE(minimised.isMinimized());
}

// Only the first 20 of 25 items are stored and read back, so the last one read is item 19.
TEST_F(Settings, HistoriesStoreTwentyItemsAndKeepATilde)
{
    QComboBox box;
    for (int i = 0; i < 25; ++i)
        box.addItem(QStringLiteral("/archive/%1.zip").arg(i));
    WriteHistory(box, File, QStringLiteral("CbxZip"));
    QComboBox restored;
    ReadHistory(restored, File, QStringLiteral("CbxZip"));
    ASSERT_EQ(restored.count(), 20);
    EXPECT_EQ(restored.itemText(19), QStringLiteral("/archive/19.zip"));

    // "~" is a folder name like any other; only a missing key ends the list.
    File.EraseSection(QStringLiteral("CbxZip"));
    // Keys are the item indexes 0, 1 and 2, with "~" in the middle.
    const QStringList items{QStringLiteral("/a.zip"), QStringLiteral("~"), QStringLiteral("/b.zip")};
    for (int i = 0; i < items.size(); ++i)
        File.WriteString(QStringLiteral("CbxZip"), QString::number(i), items[i]);
    QComboBox kept;
    ReadHistory(kept, File, QStringLiteral("CbxZip"));
    ASSERT_EQ(kept.count(), 3);
    EXPECT_EQ(kept.itemText(1), QStringLiteral("~"));
}

// A window wider than the screen is narrowed to 800 at x 0. One lying wholly past the right and
// bottom edges returns to 0, 0 at its own size.
TEST(KeptOnScreen, TooLargeOrBeyondTheEdgeComesBack)
{
    const QSize screen(800, 600);
    EXPECT_EQ(KeptOnScreen(QRect(10, 10, 300, 200), screen), QRect(10, 10, 300, 200));
    EXPECT_EQ(KeptOnScreen(QRect(10, 10, 900, 200), screen), QRect(0, 10, 800, 200));
    EXPECT_EQ(KeptOnScreen(QRect(1300, 700, 300, 200), screen), QRect(0, 0, 300, 200))
        << "a window stored on a second monitor to the right comes back to the primary one";
}

} // namespace tamarack

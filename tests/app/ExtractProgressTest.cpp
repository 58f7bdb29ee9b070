#include "app/ExtractProgress.h"

#include "AppTestSupport.h"
#include "tests/ZipWriter.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace tamarack {

class ProgressWindow : public TAppTest {
protected:
    QString Q(const char* Name) const { return QPathOf(Work, Name); }
    const std::filesystem::path& Dir() const { return Work.Path(); }

    void WriteTopFolderArchive(const char* Name)
    {
        TZipWriter zip;
        zip.Entries.push_back(DirectoryEntry("a-top/"));
        zip.Entries.push_back(DeflatedEntry("a-top/x.txt", "x"));
        zip.Entries.push_back(StoredEntry("a-top/sub/y.txt", "y"));
        zip.WriteToFile(Dir() / Name);
    }
    void WriteLooseArchive(const char* Name)
    {
        TZipWriter zip;
        zip.Entries.push_back(StoredEntry("x.txt", "x"));
        zip.Entries.push_back(DeflatedEntry("y.txt", "y"));
        zip.WriteToFile(Dir() / Name);
    }

    TTempDir Work;
};

TEST_F(ProgressWindow, TwoArchivesGoBesideThemselves)
{
    WriteTopFolderArchive("a.zip");
    WriteLooseArchive("b.zip");

    TModalWatcher watcher;
    TFrmProgress window({Q("a.zip"), Q("b.zip")}, QString());
    window.Run();

    EXPECT_EQ(PathsBelow(Dir()), (std::set<std::string>{"a.zip", "b.zip", "a-top/", "a-top/x.txt", "a-top/sub/",
                                                    "a-top/sub/y.txt", "b/", "b/x.txt", "b/y.txt"}));
    EXPECT_EQ(watcher.Seen, QStringList());
    EXPECT_FALSE(window.isVisible());
}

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

TEST_F(ProgressWindow, AbbrechenKeepsTheOldFileAndLeavesNothing)
{
    TZipWriter big;
    big.Entries.push_back(StoredEntry("big.bin", NoiseBytes(8 << 20)));
    big.WriteToFile(Dir() / "big.zip");
    WriteLooseArchive("later.zip");
    std::ofstream(Dir() / "big.bin") << "old";

    TModalWatcher watcher;
    TFrmProgress window({Q("big.zip"), Q("later.zip")}, QString());
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("BtnCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));
    // Pressed while the entry is half written.
    QObject::connect(window.findChild<QProgressBar*>(QStringLiteral("Progress")), &QProgressBar::valueChanged,
                     cancel, [cancel](int Percent) {
                         if (Percent > 0 && cancel->isEnabled())
                             QTest::mouseClick(cancel, Qt::LeftButton);
                     });
    window.Run();

    // The cut entry left nothing, the old file is as it was, and the next archive was not begun.
    EXPECT_EQ(PathsBelow(Dir()), (std::set<std::string>{"big.zip", "later.zip", "big.bin"}));
    EXPECT_EQ(FileContent(Dir() / "big.bin"), "old");
    EXPECT_EQ(watcher.Seen, QStringList());
}

TEST_F(ProgressWindow, AnArchiveThatCannotBeReadIsToldAfterTheOthers)
{
    WriteTopFolderArchive("a.zip");
    std::ofstream(Dir() / "text.zip") << "no archive";
    WriteLooseArchive("b.zip");

    TModalWatcher watcher;
    TFrmProgress window({Q("a.zip"), Q("text.zip"), Q("missing.zip"), Q("b.zip")}, QString());
    window.Run();

    ASSERT_EQ(watcher.Seen.size(), 2);
    EXPECT_TRUE(watcher.Seen[0].startsWith(QStringLiteral("Fehler: „text.zip“: "))) << watcher.Seen[0].toStdString();
    EXPECT_TRUE(watcher.Seen[1].startsWith(QStringLiteral("Fehler: „missing.zip“: "))) << watcher.Seen[1].toStdString();
    EXPECT_EQ(PathsBelow(Dir()), (std::set<std::string>{"a.zip", "text.zip", "b.zip", "a-top/", "a-top/x.txt",
                                                    "a-top/sub/", "a-top/sub/y.txt", "b/", "b/x.txt", "b/y.txt"}));
}

} // namespace tamarack

/*
 * Tests how an archive extracted in place gets its output name and what ends up on disk. The
 * OutputName tests are pure: they take an archive file name, the entry names run through LayoutOf,
 * and a predicate that reports which names already exist, and they compare the returned name. The
 * ExtractInPlace tests build real archives with TZipWriter in a temporary folder and extract them
 * with one TOttar. They then check the returned path, the files left behind, that existing files
 * and folders are never written into, and that a failed archive leaves nothing.
 */
#include "app/ExtractHere.h"
#include "app/OutputName.h"

#include "AppTestSupport.h"
#include "engine/Ottar.h"
#include "tests/ZipWriter.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace tamarack {

namespace {

// One row of the naming table: Archive is the archive's file name, Entries its stored entry names,
// Taken the names the predicate reports as existing, and Expected the name OutputName must return;
// what labels the row in failure traces.
struct TNamingCase {
    const char* what;
    const char* Archive;
    QStringList Entries;
    QStringList Taken;
    const char* Expected;
};

// Builds a QStringList from UTF-8 literals so each table row fits on a line; an empty initializer
// gives an empty list.
QStringList L(std::initializer_list<const char*> Texts)
{
    QStringList list;
    for (const char* text : Texts)
        list.append(QString::fromUtf8(text));
    return list;
}

} // namespace

// Each row runs under SCOPED_TRACE so a failure names its case; e.g. "a taken folder name is
// numbered" has "b" and "b (2)" taken, so loose entries in b.zip must get "b (3)".
TEST(OutputName, TableOfCases)
{
    const TNamingCase cases[] = {
        {"one top folder goes as it is", "a.zip", L({"a-top/", "a-top/x.txt", "a-top/sub/y.txt"}), {},
         "a-top"},
        {"one top folder without its own entry", "a.zip", L({"top/x.txt", "top/y.txt"}), {}, "top"},
        {"one file goes as it is", "a.zip", L({"report.pdf"}), {}, "report.pdf"},
        {"many entries get the archive's name", "b.zip", L({"x.txt", "y.txt"}), {}, "b"},
        {"a top folder beside a loose file is many", "b.zip", L({"top/x.txt", "y.txt"}), {}, "b"},
        {"a file stored twice is many", "b.zip", L({"x.txt", "x.txt"}), {}, "b"},
        {"an empty archive gets the archive's name", "b.zip", {}, {}, "b"},
        {"dot components do not count", "b.zip", L({"./top/x.txt", "../top/y.txt", "top//z.txt"}), {},
         "top"},
        {"backslashes separate as slashes do", "b.zip", L({"top\\x.txt", "top\\y.txt"}), {}, "top"},
        {"only the last extension goes", "backup.2024.zip", L({"x", "y"}), {}, "backup.2024"},
        {"raw volumes are named by their archive", "backup.zip.001", L({"x", "y"}), {}, "backup"},
        {"a name without extension is kept", "daten", L({"x", "y"}), L({"daten"}), "daten (2)"},
        {"a taken folder name is numbered", "b.zip", L({"x", "y"}), L({"b", "b (2)"}), "b (3)"},
        {"a taken top folder is numbered", "a.zip", L({"a-top/x"}), L({"a-top"}), "a-top (2)"},
        {"a taken file keeps its extension last", "a.zip", L({"report.pdf"}), L({"report.pdf"}),
         "report (2).pdf"},
        {"a file without extension is numbered at its end", "a.zip", L({"README"}), L({"README"}),
         "README (2)"},
    };
    for (const TNamingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact, case-sensitive lookup in Taken; this predicate is all OutputName learns about
        // existing names.
        const auto taken = [&c](const QString& Name) { return c.Taken.contains(Name); };
        EXPECT_EQ(OutputName(QString::fromUtf8(c.Archive), LayoutOf(c.Entries), taken), QString::fromUtf8(c.Expected));
    }
}

// OutputName keeps nothing between calls, so the caller must add each returned name to what the
// predicate reports; "a.zip" being taken does not block the folder name "a".
TEST(OutputName, TwoArchivesOfOneNameInOneCallDoNotCollide)
{
    // The second sees the folder the first made, as it does on disk.
    QStringList taken = L({"a.zip"});
    for (const QString& expected : L({"a", "a (2)"})) {
        const QString name = OutputName(QStringLiteral("a.zip"), LayoutOf(L({"x", "y"})),
                                        [&](const QString& Name) { return taken.contains(Name); });
        EXPECT_EQ(name, expected);
        // With "a" now reported as taken, the second call must answer "a (2)".
        taken.append(name);
    }
}

// Work is the folder that holds both the archives and their output; Q("") is that folder itself
// and is passed as the extraction target.
class ExtractHere : public TAppTest {
protected:
    QString Q(const char* Name) const { return QPathOf(Work, Name); }
    const std::filesystem::path& Dir() const { return Work.Path(); }

    TTempDir Work;
    // One engine object serves every ExtractInPlace call of a test, so a handler set on it, such
    // as OnBadCRC, applies to each call.
    TOttar Zip{nullptr};
};

// Covers the three layouts and both kinds of clash: c.zip holds only note.txt, which already
// exists, so the number goes before the extension; extracting b.zip a second time finds "b" on
// disk and makes "b (2)".
TEST_F(ExtractHere, PutsEachLayoutInItsPlace)
{
    TZipWriter top;
    top.Entries.push_back(DirectoryEntry("a-top/"));
    top.Entries.push_back(StoredEntry("a-top/x.txt", "x"));
    top.Entries.push_back(DirectoryEntry("a-top/empty/"));
    top.WriteToFile(Dir() / "a.zip");
    TZipWriter loose;
    loose.Entries.push_back(StoredEntry("x.txt", "x"));
    loose.Entries.push_back(StoredEntry("y.txt", "y"));
    loose.WriteToFile(Dir() / "b.zip");
    TZipWriter single;
    single.Entries.push_back(StoredEntry("note.txt", "new"));
    single.WriteToFile(Dir() / "c.zip");
    std::ofstream(Dir() / "note.txt") << "old";

    // The returned path is what was created: the archive's single top folder, or a folder named
    // after the archive when there are loose entries.
    EXPECT_EQ(ExtractInPlace(Zip, Q("a.zip"), Q("")), Q("a-top"));
    EXPECT_EQ(ExtractInPlace(Zip, Q("b.zip"), Q("")), Q("b"));
    EXPECT_EQ(ExtractInPlace(Zip, Q("c.zip"), Q("")), Q("note (2).txt"));
    EXPECT_EQ(ExtractInPlace(Zip, Q("b.zip"), Q("")), Q("b (2)"));

    // No hidden folder stays behind, and the old file is untouched.
    EXPECT_EQ(PathsBelow(Dir()), (std::set<std::string>{"a.zip", "b.zip", "c.zip", "note.txt", "note (2).txt",
                                                    "a-top/", "a-top/x.txt", "a-top/empty/", "b/", "b/x.txt",
                                                    "b/y.txt", "b (2)/", "b (2)/x.txt", "b (2)/y.txt"}));
    EXPECT_EQ(FileContent(Dir() / "note.txt"), "old");
    EXPECT_EQ(FileContent(Dir() / "note (2).txt"), "new");
}

// The archive's only top folder "docs" already exists and holds a file of the same name, so
// extraction must choose "docs (2)" and must not merge into "docs".
TEST_F(ExtractHere, ATakenTopFolderIsNeverWrittenInto)
{
    TZipWriter top;
    top.Entries.push_back(StoredEntry("docs/readme.txt", "from the archive"));
    top.WriteToFile(Dir() / "a.zip");
    std::filesystem::create_directories(Dir() / "docs");
    std::ofstream(Dir() / "docs" / "readme.txt") << "mine";

    EXPECT_EQ(ExtractInPlace(Zip, Q("a.zip"), Q("")), Q("docs (2)"));
    EXPECT_EQ(FileContent(Dir() / "docs" / "readme.txt"), "mine");
    EXPECT_EQ(FileContent(Dir() / "docs (2)" / "readme.txt"), "from the archive");
    // Five paths: a.zip, docs/, docs/readme.txt, docs (2)/ and docs (2)/readme.txt; anything more
    // would be a stray working folder.
    EXPECT_EQ(PathsBelow(Dir()).size(), 5u);
}

// Two kinds of failure. A wrong CRC is reported through OnBadCRC and the call returns; a file that
// is not an archive makes the call throw. In both cases no output may remain.
TEST_F(ExtractHere, AFailedArchiveLeavesNothingBehind)
{
    TZipWriter damaged;
    TZipEntryRecipe entry = StoredEntry("only.txt", "data");
    // The stored CRC no longer matches the data "data", so the check after extraction fails.
    entry.Crc = 0x12345678;
    damaged.Entries.push_back(entry);
    damaged.WriteToFile(Dir() / "bad.zip");
    std::ofstream(Dir() / "text.zip") << "not an archive";

    int crcErrors = 0;
    // Counts the reports; the one damaged entry must produce exactly one.
    Zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t) { ++crcErrors; };
    ExtractInPlace(Zip, Q("bad.zip"), Q(""));
    EXPECT_EQ(crcErrors, 1);
    EXPECT_ANY_THROW(ExtractInPlace(Zip, Q("text.zip"), Q("")));
    // Only the two input files remain: no output folder, no partly written only.txt and no working
    // folder.
    EXPECT_EQ(PathsBelow(Dir()), (std::set<std::string>{"bad.zip", "text.zip"}));
}

} // namespace tamarack

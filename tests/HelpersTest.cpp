/*
 * Tests the archive helpers directly, one group per kind. Number and stamp helpers come first:
 * signed min and max, a rounded and capped percentage, and DOS date clamping. Then the text and
 * path helpers, run from case tables. Last, file system calls on files in a TTempDir: presence
 * checks, directory creation, attributes, write stamps and opening handles. Several file system
 * tests record the current directory first and check or restore it, because a changed current
 * directory would affect every later test in the process.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <unistd.h>

#include "archive/Helpers.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "tests/TestSupport.h"

namespace tamarack {
namespace {

// The two ends of int64_t, used to show that the helpers neither overflow nor treat the sign as
// unsigned.
constexpr int64_t Lowest = std::numeric_limits<int64_t>::min();
constexpr int64_t Highest = std::numeric_limits<int64_t>::max();

// ---- Numbers and stamps ---------------------------------------------------

TEST(Helpers, MinAndMaxCompareSigned)
{
    EXPECT_EQ(Min64(-1, 1), -1);
    EXPECT_EQ(Max64(-1, 1), 1);
    // With an unsigned compare, Lowest would rank above Highest.
    EXPECT_EQ(Min64(Lowest, Highest), Lowest);
    EXPECT_EQ(Max64(Lowest, Highest), Highest);
}

// PercentOf takes the whole first and the part second, and the case expects the rounded
// percentage.
struct PercentCase { int64_t whole, part, percent; };

// For example, 2 of 3 is 66.67 percent, so the result is 67. Highest of Highest gives 100 without
// overflowing. Both whole values at or below zero here give 0, while a negative part passes
// through unchanged, down to Lowest.
const PercentCase PercentCases[] = {
    {200, 1, 0},      // 0.5 rounds to the even 0
    {200, 3, 2},      // 1.5 rounds to the even 2
    {200, 5, 2},      // 2.5 as well
    {200, 7, 4},
    {3, 2, 67},
    {100, 250, 100},  // capped
    {0, 5, 0},
    {-10, 5, 0},
    {100, -30, -30},  // no lower bound
    {Highest, Highest, 100},
    {1, Lowest, Lowest},
};

TEST(Helpers, PercentOfRoundsHalvesToEvenAndCaps)
{
    for (const PercentCase& c : PercentCases) {
        SCOPED_TRACE(testing::Message() << c.whole << ", " << c.part);
        EXPECT_EQ(PercentOf(c.whole, c.part), c.percent);
    }
}

// A DOS stamp holds the date in the high 16 bits and the time in the low 16, with seconds stored
// halved.
struct StampCase { const char* what; uint32_t stamp, sanitized; };

// In the all-zero stamp, the day and month fields of zero are raised to 1, so only those fields
// change. Every other case keeps all fields but the one its label names.
const StampCase StampCases[] = {
    {"all zero: 1980-01-01 00:00:00", 0x00000000, 0x00210000},
    {"all ones: 2107-12-31 23:59:58", 0xFFFFFFFF, 0xFF9FBF7D},
    {"60 seconds become 58", 0x3C5C6DBE, 0x3C5C6DBD},
    {"valid stamp comes back as it was", 0x3C5C6DBD, 0x3C5C6DBD},
    {"31 February passes", 0x3C5F6DBD, 0x3C5F6DBD},
    {"month 13 becomes 12", 0x3DBC6DBD, 0x3D9C6DBD},
    // The field holds years up to 2107; all of them are valid.
    {"year 2100 stays", 0xF0216DBD, 0xF0216DBD},
    {"year 2107 stays", 0xFE216DBD, 0xFE216DBD},
};

TEST(Helpers, SanitizeDosDateTimeClampsFields)
{
    for (const StampCase& c : StampCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SanitizeDosDateTime(c.stamp), c.sanitized);
    }
}

// ---- Texts ----------------------------------------------------------------

TEST(Helpers, SlashConversionStopsAtNull)
{
    String text = u"a\\b/c";
    // ToForwardSlashes changes the text in place and returns the same object.
    EXPECT_EQ(&ToForwardSlashes(text), &text);
    EXPECT_EQ(text, u"a/b/c");
    EXPECT_EQ(ToBackslashes(text), u"a\\b\\c");

    // The conversion stops at the embedded null, so the backslash after it is left as it was.
    String withNull(u"a\\b\0c\\d", 7);
    EXPECT_EQ(ToForwardSlashes(withNull), String(u"a/b\0c\\d", 7));
}

struct PartCase { String text; int32_t count; String left, right; };

// The count is clamped to the length of the text. Zero or a negative count gives an empty result,
// and a count of 10 on "abc" returns the whole text.
const PartCase PartCases[] = {
    {u"abcdef", 2, u"ab", u"ef"},
    {u"abcdef", 6, u"abcdef", u"abcdef"},
    {u"abc", 10, u"abc", u"abc"},
    {u"abc", 0, u"", u""},
    {u"abc", -4, u"", u""},
    {u"", 3, u"", u""},
};

TEST(Helpers, LeftAndRightPartStayInsideTheText)
{
    for (const PartCase& c : PartCases) {
        SCOPED_TRACE(testing::Message() << c.count);
        EXPECT_EQ(LeftPart(c.text, c.count), c.left);
        EXPECT_EQ(RightPart(c.text, c.count), c.right);
    }
}

struct CompareCase { String a, b; int32_t result; };

// The result is the difference of the first pair of code units that differ after folding, or else
// the difference in length: "" against "xyz" gives -3. Letters fold to upper case, which is why
// '_' (0x5F) minus 'Z' (0x5A) gives 5. Letters outside a..z, such as U+00E4, are not folded, and
// U+FF01 minus 'A' stays positive.
const CompareCase CompareCases[] = {
    {u"abc", u"ABD", -1},
    {u"ab", u"abc", -1},
    {u"", u"xyz", -3},
    {u"xyz", u"", 3},
    {u"a_", u"aZ", 5},       // '_' sorts after every letter
    {u"ABC", u"abc", 0},
    {u"\u00E4", u"\u00C4", 0x20},   // only a..z fold
    {u"\uFF01", u"a", 0xFF01 - 0x41},  // code units order unsigned
};

TEST(Helpers, CompareTextNoCaseFoldsAsciiOnly)
{
    for (const CompareCase& c : CompareCases) {
        SCOPED_TRACE(testing::Message() << c.result);
        EXPECT_EQ(CompareTextNoCase(c.a, c.b), c.result);
        // Keys order as the texts do, the sign being all that counts.
        const int32_t keyOrder = NoCaseSortKey(c.a).compare(NoCaseSortKey(c.b));
        // Only the signs are compared, because the key comparison is not bound to return the same
        // magnitude.
        EXPECT_EQ((keyOrder > 0) - (keyOrder < 0), (c.result > 0) - (c.result < 0));
    }
}

struct PathCase { String path, directory, directoryWithSlash, folder, name, extension; };

// DirectoryWithSlash appends a slash even to the root, giving "//". "C:" is not treated as a
// drive, and a dot in a folder name such as "a.b/" gives no extension.
const PathCase PathCases[] = {
    {u"a/b/c.txt", u"a/b", u"a/b/", u"a/b/", u"c.txt", u".txt"},
    {u"/c.txt", u"/", u"//", u"/", u"c.txt", u".txt"},
    {u"c.txt", u"", u"", u"", u"c.txt", u".txt"},
    {u"a/b/", u"a/b", u"a/b/", u"a/b/", u"", u""},
    {u"C:/x.txt", u"C:", u"C:/", u"C:/", u"x.txt", u".txt"},   // no drives here
    {u"C:x", u"", u"", u"", u"C:x", u""},
    {u"x.tar.gz", u"", u"", u"", u"x.tar.gz", u".gz"},
    {u"a.b/c", u"a.b", u"a.b/", u"a.b/", u"c", u""},
    {u"a//b", u"a//", u"a///", u"a//", u"b", u""},
    {u"", u"", u"", u"", u"", u""},
};

TEST(Helpers, PathSplitting)
{
    for (const PathCase& c : PathCases) {
        SCOPED_TRACE(Utf16ToUtf8(c.path));
        EXPECT_EQ(DirectoryOfPath(c.path), c.directory);
        EXPECT_EQ(DirectoryWithSlash(c.path), c.directoryWithSlash);
        EXPECT_EQ(FolderOfPath(c.path), c.folder);
        EXPECT_EQ(NameOfPath(c.path), c.name);
        EXPECT_EQ(ExtensionOfPath(c.path), c.extension);
    }
}

TEST(Helpers, ReplaceExtensionReplacesOrAdds)
{
    // Only the last extension is replaced, and a name without one, even an empty name after
    // "dir/", gets the new extension appended.
    EXPECT_EQ(ReplaceExtension(u"x.tar.gz", u".zip"), u"x.tar.zip");
    EXPECT_EQ(ReplaceExtension(u"set/arc.zip", u".z01"), u"set/arc.z01");
    EXPECT_EQ(ReplaceExtension(u"a.b/c", u".zfc"), u"a.b/c.zfc");
    EXPECT_EQ(ReplaceExtension(u"dir/", u".x"), u"dir/.x");
}

TEST(Helpers, TextConversions)
{
    // Unlike CompareTextNoCase, LowerCaseText folds letters outside ASCII as well.
    EXPECT_EQ(LowerCaseText(u"\u00C4RGER.TXT"), u"\u00E4rger.txt");
    EXPECT_EQ(ToUtf8(u"Gr\u00FC\u00DFe"), RawBytes("Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_EQ(FromUtf8("Gr\xC3\xBC\xC3\x9F" "e"), u"Gr\u00FC\u00DFe");
    // A byte that cannot start a UTF-8 sequence becomes U+FFFD instead of failing the whole
    // conversion.
    EXPECT_EQ(FromUtf8("a\xFF"), u"a\uFFFD");
    EXPECT_EQ(ToUtf8(u""), RawBytes());
}

// ---- File system ----------------------------------------------------------

TEST(Helpers, PresenceTellsFilesFromDirectories)
{
    TTempDir dir;
    std::ofstream(dir.Path() / "f.txt") << "x";
    String folder = Utf8ToUtf16(dir.Path().string());
    struct Case { String path; bool directory, file, reachable; };
    const Case cases[] = {
        {folder, true, false, true},
        {dir / "f.txt", false, true, false},
        {dir / "none", false, false, false},
    };
    String before = GetCurrentDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.path));
        EXPECT_EQ(DirectoryPresent(c.path), c.directory);
        EXPECT_EQ(FilePresent(c.path), c.file);
        // Here only the directory is reachable, and checking it must not leave the current
        // directory changed, as the next line confirms.
        EXPECT_EQ(DirectoryReachable(c.path), c.reachable);
        EXPECT_EQ(GetCurrentDir(), before);
    }
}

TEST(Helpers, MakeDirectoryPathCreatesEveryMissingLevel)
{
    TTempDir dir;
    EXPECT_TRUE(MakeDirectoryPath(dir / "a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "a/b/c"));
    // Doubled delimiters are not roots.
    EXPECT_TRUE(MakeDirectoryPath(dir / "d//e//"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "d/e"));
    // An existing directory and the root need nothing.
    EXPECT_TRUE(MakeDirectoryPath(dir / "a/b"));
    EXPECT_TRUE(MakeDirectoryPath(u"/"));
    // A file in the way can't become a directory.
    std::ofstream(dir.Path() / "f") << "x";
    EXPECT_FALSE(MakeDirectoryPath(dir / "f/sub"));
}

TEST(Helpers, MakeDirectoryPathRefusesAPathTooLongToExist)
{
    TTempDir dir;
    std::string levels;
    // 30000 levels make a path of 60000 characters, and it is refused before any level is created.
    for (int i = 0; i < 30000; ++i)
        levels += "a/";
    EXPECT_FALSE(MakeDirectoryPath(dir / levels));
    // Nothing of it is built on the way to failing.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a"));
}

TEST(Helpers, MakeDirectoryPathCreatesRelativeAndShortNames)
{
    TTempDir dir;
    String before = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(Utf8ToUtf16(dir.Path().string())));
    // Relative to the current directory, and as short as one or two characters.
    bool nested = MakeDirectoryPath(u"ab/c");
    bool single = MakeDirectoryPath(u"x");
    // The current directory is restored right after the two calls, before any expectation runs, so
    // later tests see the original one.
    SetCurrentDir(before);
    EXPECT_TRUE(nested);
    EXPECT_TRUE(single);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "ab/c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "x"));
}

TEST(Helpers, MakeDirectoryPathRefusesAnEmptyPath)
{
    // Both stay at their start values if no EInOutError is thrown, so the expectations then fail.
    int32_t code = 0;
    String message;
    try {
        MakeDirectoryPath(u"");
    } catch (const EInOutError& e) {
        code = e.ErrorCode();
        message = e.Message();
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(message, u"Verzeichnis kann nicht erstellt werden");
}

TEST(Helpers, RemoveFileAndAttributes)
{
    TTempDir dir;
    String file = dir / "f.txt";
    std::ofstream(dir.Path() / "f.txt") << "x";
    // WriteFileAttributes returns 0 on success and non-zero for a missing file, while
    // ReadFileAttributes returns -1 for one.
    EXPECT_EQ(WriteFileAttributes(file, faArchive | faReadOnly), 0);
    EXPECT_EQ(ReadFileAttributes(file), faArchive | faReadOnly);
    EXPECT_NE(WriteFileAttributes(dir / "none", faArchive), 0);
    EXPECT_EQ(ReadFileAttributes(dir / "none"), -1);
    EXPECT_TRUE(RemoveFile(file));
    // The file is gone after the first removal, so the second one reports false.
    EXPECT_FALSE(RemoveFile(file));
}

TEST(Helpers, FileWriteStampIsLocalDosTime)
{
    TTempDir dir;
    String file = dir / "f.txt";
    std::ofstream(dir.Path() / "f.txt") << "x";
    const uint32_t stamp = 0x3C2A6000;   // 2010-01-10 12:00:00
    // Setting the time from the DOS stamp and reading it back must give the same stamp, since
    // FileWriteStamp converts using local time.
    ASSERT_EQ(FileSetModTime(file, DosDateTimeToUnixTime(stamp)), 0);
    EXPECT_EQ(FileWriteStamp(file), int32_t(stamp));

    ASSERT_EQ(FileSetModTime(file, 0), 0);   // 1970 has no DOS stamp
    // A time of 0 lies before the DOS epoch, so no stamp exists and -1 is returned. A directory
    // and a missing path give -1 as well.
    EXPECT_EQ(FileWriteStamp(file), -1);
    EXPECT_EQ(FileWriteStamp(Utf8ToUtf16(dir.Path().string())), -1);
    EXPECT_EQ(FileWriteStamp(dir / "none"), -1);
}

TEST(Helpers, OpenFileHandleOpensExistingFilesOnly)
{
    TTempDir dir;
    String file = dir / "f.txt";
    std::ofstream(dir.Path() / "f.txt") << "x";

    int handle = OpenFileHandle(file, fmOpenForStamp);
    ASSERT_GE(handle, 0);
    // A handle opened for stamping allows writing.
    EXPECT_EQ(::write(handle, "y", 1), 1);   // write access
    CloseHandle(handle);

    // An access value of 3 or a sharing value of 5 is refused, and opening a missing file does not
    // create it.
    EXPECT_EQ(OpenFileHandle(file, 0x03), -1);   // access 3
    EXPECT_EQ(OpenFileHandle(file, 0x50), -1);   // sharing 5
    EXPECT_EQ(OpenFileHandle(dir / "none", fmOpenArchive), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none"));
}

} // namespace
} // namespace tamarack

/*
 * Tests the platform layer: the OEM and ANSI code pages, UTF-8 and UTF-16 conversion, lower case,
 * message formatting and exception text. They go on to DOS date stamps against TDateTime and local
 * Unix time, then file and memory streams, string lists and assignment errors, and file
 * attributes, modes and times. The remaining tests reserve open-file slots, fill large blocks and
 * use the headless and installed user interfaces. Several tests change state the whole process
 * shares: the TZ variable, the current directory, the open-file limit and the installed user
 * interface. Each puts back what it changed.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/LargeBlock.h"
#include "platform/OutputFolder.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "tests/TestSupport.h"

namespace tamarack {
namespace {

// ---- Code pages -----------------------------------------------------------

TEST(Platform, OemToAnsiMapsBytesAndMarksMissingCharacters)
{
    // ä ü ß in the OEM page, then a box-drawing corner the ANSI page lacks.
    EXPECT_EQ(OemToAnsi("A\x84\x81\xE1\xC9"), RawBytes("A\xE4\xFC\xDF?"));
    // The euro sign and the C1 placeholder 0x81 have no OEM counterpart.
    EXPECT_EQ(AnsiToOem("\xE4\x80\x81z"), RawBytes("\x84??z"));
    // Passing a length of 2 makes the embedded NUL part of the input rather than its end, and it
    // must come back as a NUL.
    EXPECT_EQ(OemToAnsi(std::string_view("\0\x84", 2)), RawBytes("\0\xE4", 2));
}

TEST(Platform, OemBytesSurviveTheRoundTripThroughAnsi)
{
    // Tries every OEM byte. A byte that maps to the '?' marker has no ANSI counterpart and cannot
    // come back, so it is skipped, except '?' itself.
    for (int b = 0; b < 256; ++b) {
        RawBytes oem(1, char(b));
        RawBytes ansi = OemToAnsi(oem);
        // The mapping is one byte for one byte, so the round trip can be compared byte by byte.
        ASSERT_EQ(ansi.size(), 1u);
        if (ansi != "?" || b == '?') {
            EXPECT_EQ(AnsiToOem(ansi), oem) << "OEM byte " << b;
        }
    }
}

TEST(Platform, AnsiPageConvertsToAndFromUtf16)
{
    // Bytes without a page character of their own, such as 0x81 and 0x9D, come through as the code
    // point of the same value. The expectation on the next line shows that a character outside the
    // page, such as U+0100, becomes '?'.
    EXPECT_EQ(AnsiToUtf16("\x80\x81\xE4\x9D"), String(u"\u20AC\u0081\u00E4\u009D"));
    EXPECT_EQ(Utf16ToAnsi(u"\u20AC\u00E4\u0100x"), RawBytes("\x80\xE4?x"));
}

// ---- UTF-8 ----------------------------------------------------------------

struct Utf8Case { const char* what; std::string bytes; String text; };

// A valid but cut-off sequence yields a single U+FFFD. Bytes that can never belong to a valid
// sequence, such as an overlong lead or the bytes of an encoded surrogate or of a value above
// U+10FFFF, each yield one.
const Utf8Case Utf8Cases[] = {
    {"two-byte letter", "\xC3\xA4", u"\u00E4"},
    {"outside the basic plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"truncated at the end", "a\xC3", u"a\uFFFD"},
    {"cut short: one replacement for the subpart", "\xE2\x82" "A", u"\uFFFDA"},
    {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lone continuation and invalid byte", "\x80\xFF", u"\uFFFD\uFFFD"},
    {"a new lead byte ends the old sequence", "\xE2\xC3\xA4", u"\uFFFD\u00E4"},
};

TEST(Platform, Utf8DecodingReplacesMalformedSequences)
{
    for (const Utf8Case& c : Utf8Cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text);
    }
}

TEST(Platform, Utf8EncodingPairsSurrogatesAndReplacesLoneOnes)
{
    EXPECT_EQ(Utf16ToUtf8(u"\u00E4\U0001F600"), std::string("\xC3\xA4\xF0\x9F\x98\x80"));
    // A high surrogate not followed by a low one is encoded as U+FFFD, which takes three UTF-8
    // bytes. The 'x' after it still comes through as itself.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), std::string("\xEF\xBF\xBDx"));
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), std::string("\xEF\xBF\xBD"));
}

// ---- Lower case, formatting -------------------------------------------------

TEST(Platform, LowerCaseMapsLettersBeyondAscii)
{
    EXPECT_EQ(LowerCase(u"ABC xyz 1_Z"), String(u"abc xyz 1_z"));
    EXPECT_EQ(LowerCase(u"\u00C4\u00D6\u00DC\u00DF"), String(u"\u00E4\u00F6\u00FC\u00DF"));
    EXPECT_EQ(LowerCase(u"\u03A3\u0416"), String(u"\u03C3\u0436"));   // Greek, Cyrillic
    // LowerChar leaves a lone surrogate as it is, since it is not a letter on its own.
    EXPECT_EQ(LowerChar(char16_t(0xD801)), char16_t(0xD801));         // half a pair stays
}

TEST(Platform, FormatMessageFillsPlaceholdersInOrder)
{
    // The arguments are strings only, so the number goes through IntToStr first. The placeholders
    // are filled strictly left to right.
    EXPECT_EQ(FormatMessage(u"%s of %d: %s", {u"a", IntToStr(-42), u"b"}), String(u"a of -42: b"));
    // Without an argument the placeholder stays, as does a lone percent sign.
    EXPECT_EQ(FormatMessage(u"100% %s %d", {u"x"}), String(u"100% x %d"));
}

TEST(Platform, ExceptionWhatIsUtf8)
{
    // The message is held as UTF-16, and what() gives it back as UTF-8, where ü takes two bytes.
    EListError error(u"Listenindex \u00FCberschreitet");
    EXPECT_STREQ(error.what(), "Listenindex \xC3\xBC" "berschreitet");
}

// ---- Date and time --------------------------------------------------------

TEST(Platform, DosStampConvertsToDateTimeAndBack)
{
    const uint32_t stamp = 0x3C5C6DBD;   // 2010-02-28 13:45:58
    TDateTime value = 0;
    ASSERT_TRUE(DosDateTimeToDateTime(stamp, value));
    // TDateTime counts days, with the time of day as a fraction. 13:45:58 is 49558 seconds, or
    // 49558 / 86400 of a day.
    EXPECT_NEAR(value, 40237 + (13 * 3600 + 45 * 60 + 58) / 86400.0, 1e-9);
    EXPECT_EQ(DateTimeToDosDateTime(value), stamp);
    // Odd seconds are stored halved.
    EXPECT_EQ(DateTimeToDosDateTime(40237 + 59 / 86400.0), 0x3C5C001Du);
}

TEST(Platform, DosStampConversionRefusesOutOfRangeFields)
{
    TDateTime value = 0;
    // Stamp 0 has month 0 and day 0, and the DOS conversion refuses both fields.
    EXPECT_FALSE(DosDateTimeToDateTime(0, value));            // month 0, day 0
    EXPECT_FALSE(DosDateTimeToDateTime(0x3C5D0000, value));   // 2010-02-29
    EXPECT_FALSE(DosDateTimeToDateTime(0x0021C000, value));   // hour 24
    // Conversion to Unix time reports a refused stamp as -1.
    EXPECT_EQ(DosDateTimeToUnixTime(0), time_t(-1));
    // A value before the stamps' range clamps to the earliest stamp. Its date word 0x0021 holds
    // day 1 in bits 0 to 4, month 1 in bits 5 to 8 and year offset 0.
    EXPECT_EQ(DateTimeToDosDateTime(1000.0), 0x00210000u);    // 1902 -> 1980-01-01
}

TEST(Platform, DosStampRoundTripsThroughLocalUnixTime)
{
    const uint32_t stamp = 0x3C2A6000;   // 2010-01-10 12:00:00, local time
    time_t unixTime = DosDateTimeToUnixTime(stamp);
    ASSERT_NE(unixTime, time_t(-1));
    EXPECT_EQ(UnixTimeToDosDateTime(unixTime), int64_t(stamp));
    // Unix time 0 comes before the first DOS stamp, so the conversion returns -1 instead of a
    // stamp.
    EXPECT_EQ(UnixTimeToDosDateTime(0), -1);   // 1970 has no DOS stamp
}

TEST(Platform, DosStampsAreLocalTimeAcrossSummerTimeChanges)
{
    // Under a zone with summer time every stamp that exists locally must read
    // back as itself, including the days around the changes.
    const char* saved = getenv("TZ");
    // Copies the old value now, because the pointer getenv returned may not stay valid once setenv
    // changes TZ.
    const std::string before = saved ? saved : "";
    setenv("TZ", "Europe/Berlin", 1);
    // tzset makes the local-time functions read the new TZ.
    tzset();
    int wrong = 0;
    for (uint32_t day = 1; day <= 31; ++day)
        for (uint32_t month : {3u, 7u, 10u, 12u})
            for (uint32_t hour : {0u, 1u, 3u, 4u, 12u, 23u}) {
                // A DOS date word holds the day in bits 0 to 4, the month in bits 5 to 8 and the
                // year offset from bit 9. All four months tried have 31 days, so every date
                // exists.
                const uint32_t date = day | month << 5 | (2021 - 1980) << 9;
                // The time word holds the hour from bit 11 and the minute (17) from bit 5. The
                // seconds field of 29 means 58 seconds.
                const uint32_t stamp = date << 16 | hour << 11 | 17 << 5 | 29;
                const time_t unixTime = DosDateTimeToUnixTime(stamp);
                // Failures are counted rather than checked inside the loop, so TZ is restored
                // before the single check that follows.
                if (unixTime == -1 || UnixTimeToDosDateTime(unixTime) != int64_t(stamp))
                    ++wrong;
            }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(wrong, 0);
}

// ---- Streams --------------------------------------------------------------

TEST(Platform, FileStreamWritesReadsAndSetsSize)
{
    TTempDir dir;
    String name = dir / "data.bin";
    {
        // Closing the scope closes this writing stream before the same file is opened again for
        // reading.
        TFileStream out(name, 0xFF00);
        out.WriteBuffer("hello world", 11);
        EXPECT_EQ(out.Size(), 11);
        // Shrinking below the position pulls the position back to the new end, 5.
        out.SetSize(5);
        EXPECT_EQ(out.Position(), 5);
        EXPECT_EQ(out.Size(), 5);
    }
    TFileStream in(name, 0x20);
    char buffer[8] = {};
    in.ReadBuffer(buffer, 5);
    EXPECT_STREQ(buffer, "hello");
    // Read and Write report short counts, here 0. ReadBuffer and WriteBuffer turn a short count
    // into EStreamError.
    EXPECT_EQ(in.Read(buffer, 8), 0);
    EXPECT_EQ(in.Write("x", 1), 0);   // opened for reading only
    EXPECT_EQ(MessageOf<EStreamError>([&] { in.ReadBuffer(buffer, 1); }), u"Stream read error");
    EXPECT_EQ(MessageOf<EStreamError>([&] { in.WriteBuffer("x", 1); }), u"Stream write error");
}

TEST(Platform, FileStreamErrorsNameTheFullPath)
{
    TTempDir dir;
    String missing = dir / "missing.bin";
    // The messages end with the system's error text, so the expectations take it from strerror
    // instead of fixed wording.
    String notFound = Utf8ToUtf16(std::strerror(ENOENT));
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream stream(missing, 0x20); }),
              u"Datei " + missing + u" kann nicht ge\u00F6ffnet werden. " + notFound);
    String inMissingFolder = dir / "no/such.bin";
    // A file in a missing folder fails while creating, and that message quotes the name, unlike
    // the message for opening.
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream stream(inMissingFolder, 0xFF00); }),
              u"Datei \"" + inMissingFolder + u"\" kann nicht erstellt werden. " + notFound);
    String folder = Utf8ToUtf16(dir.Path().string());
    // Opening a folder as a file fails with the system's text for EISDIR.
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream stream(folder, 0x20); }),
              u"Datei " + folder + u" kann nicht ge\u00F6ffnet werden. " + Utf8ToUtf16(std::strerror(EISDIR)));

    // A relative name is reported against the current directory.
    String previous = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(Utf8ToUtf16(dir.Path().string())));
    // The expectation is built from GetCurrentDir after the change, the same absolute form against
    // which the relative name is reported.
    String expected = u"Datei " + GetCurrentDir() + u"/missing.bin kann nicht ge\u00F6ffnet werden. " + notFound;
    String message = MessageOf<EFOpenError>([] { TFileStream stream(u"missing.bin", 0); });
    // Puts the directory back before comparing, so a failed check does not leave the process in
    // the temporary folder.
    SetCurrentDir(previous);
    EXPECT_EQ(message, expected);
}

// Opened in a child that an alarm ends, so a wait in open() fails the test
// instead of holding it.
TEST(Platform, FileStreamOpensAFifoWithoutWaitingAndThenReadsAsUsual)
{
    TTempDir dir;
    const String fifo = dir / "part.z01";
    ASSERT_EQ(mkfifo(Utf16ToUtf8(fifo).c_str(), 0600), 0);
    // Opening a FIFO for reading with a blocking open waits for a writer. If the child were stuck
    // there, the alarm would kill it, and WIFEXITED would then be false.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(5);
        TFileStream stream(fifo, 0x20);
        // The child reports 0 only when O_NONBLOCK is cleared again after opening. _exit leaves
        // without running the test framework's cleanup in the child.
        _exit((fcntl(stream.Handle(), F_GETFL) & O_NONBLOCK) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "open() waited for a writer";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the handle was left non-blocking";
}

TEST(Platform, FileStreamRefusesAccessThree)
{
    TTempDir dir;
    String name = dir / "a.bin";
    { TFileStream create(name, 0xFF00); }
    // An access value of 3 is refused, while 0x42 opens the same file.
    EXPECT_THROW(TFileStream(name, 0x03), EFOpenError);
    EXPECT_NO_THROW(TFileStream(name, 0x42));   // share bits are accepted
}

TEST(Platform, MemoryStreamGrowsSeeksAndShrinks)
{
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    // Seeking -4 from the end of 6 bytes lands at 2. The read then asks for 8 bytes and gets the
    // remaining 4.
    EXPECT_EQ(stream.Seek(-4, soEnd), 2);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "cdef");

    // Writing at 8, past the size of 6, leaves bytes 6 and 7 as zeros and makes the size 9.
    stream.SetPosition(8);   // writing past the end fills the gap with zeros
    stream.WriteBuffer("z", 1);
    EXPECT_EQ(stream.Size(), 9);
    EXPECT_EQ(stream.Data()[7], 0);

    // Shrinking to 3 below position 9 moves the position to 3, so nothing is left to read.
    stream.SetSize(3);
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    stream.SetPosition(-2);   // a position before the start reads nothing
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
}

// ---- String list, assignment ----------------------------------------------

TEST(Platform, StringListIndexesSearchesAndAssigns)
{
    TStringList list;
    list.Add(u"Alpha");
    list.Add(u"\u00C4rger");
    // IndexOf folds only a to z, so ALPHA finds Alpha while ä does not find Ä.
    EXPECT_EQ(list.IndexOf(u"ALPHA"), 0);
    EXPECT_EQ(list.IndexOf(u"\u00E4rger"), -1);   // only a..z fold
    TStringList copy;
    // Assign copies the entries, so deleting from the source leaves the copy with both.
    copy.Assign(&list);
    list.Delete(0);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[1], u"\u00C4rger");
    EXPECT_EQ(list[0], u"\u00C4rger");
}

TEST(Platform, StringListIndexErrorsLeaveThePlaceholder)
{
    TStringList list;
    list.Add(u"a");
    // The index error leaves its %d unfilled.
    const String expected = u"Listenindex \u00FCberschreitet das Maximum (%d)";
    // A one-element list accepts only index 0, so both -1 and 1 fail in the three ways of reaching
    // an entry. The final count shows that none of the failures changed the list.
    for (int32_t index : {-1, 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(MessageOf<EListError>([&] { (void)list[index]; }), expected);
        EXPECT_EQ(MessageOf<EListError>([&] { list.Delete(index); }), expected);
        EXPECT_EQ(MessageOf<EListError>([&] { list.Set(index, u"x"); }), expected);
    }
    EXPECT_EQ(list.Count(), 1);
}

TEST(Platform, AssignBetweenUnrelatedClassesNamesBoth)
{
    TStringList list;
    TComponent component(nullptr);
    // The message names both the source class and the target class. A null source is named "nil".
    EXPECT_EQ(MessageOf<EConvertError>([&] { list.Assign(&component); }),
              u"Cannot assign a TComponent to a TStringList");
    EXPECT_EQ(MessageOf<EConvertError>([&] { list.Assign(nullptr); }),
              u"Cannot assign a nil to a TStringList");
}

// ---- File system ----------------------------------------------------------

TEST(Platform, AttributesFollowTheWriteBits)
{
    TTempDir dir;
    String file = dir / "f.txt";
    std::ofstream(dir.Path() / "f.txt") << "x";
    // A plain file reports faArchive, a folder reports faDirectory, and a missing path reports -1.
    EXPECT_EQ(FileGetAttr(file), faArchive);
    EXPECT_EQ(FileGetAttr(Utf8ToUtf16(dir.Path().string())), faDirectory);
    EXPECT_EQ(FileGetAttr(dir / "none"), -1);

    // Read-only clears all three write bits (mask 0222). Setting faArchive alone gives them back.
    ASSERT_EQ(FileSetAttr(file, faArchive | faReadOnly), 0);
    EXPECT_EQ(FileGetAttr(file), faArchive | faReadOnly);
    struct stat info{};
    ASSERT_EQ(::stat((dir.Path() / "f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    ASSERT_EQ(FileSetAttr(file, faArchive), 0);
    EXPECT_EQ(FileGetAttr(file), faArchive);
    // A failing FileSetAttr returns the error number, here ENOENT, and a success returns 0.
    EXPECT_EQ(FileSetAttr(dir / "none", faArchive), ENOENT);
}

TEST(Platform, UnixModeInHighBitsSetsPermissionsOnly)
{
    TTempDir dir;
    String file = dir / "f.txt";
    std::ofstream(dir.Path() / "f.txt") << "x";
    // The high 16 bits carry a Unix mode, 0106750: the regular-file type, the setuid and setgid
    // bits, and 0750. Only 0750 is expected in the permission bits, so the setuid and setgid bits
    // are not applied.
    ASSERT_EQ(FileSetAttr(file, int32_t(uint32_t(0106750) << 16 | faArchive)), 0);   // setuid+setgid
    struct stat info{};
    ASSERT_EQ(::stat((dir.Path() / "f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST(Platform, ModificationTimeRoundTrips)
{
    TTempDir dir;
    String file = dir / "f.txt";
    std::ofstream(dir.Path() / "f.txt") << "x";
    // The time is set and read back in whole seconds, so the two values must match exactly.
    ASSERT_EQ(FileSetModTime(file, 1262304000), 0);
    time_t modified = 0;
    ASSERT_TRUE(FileGetModTime(file, modified));
    EXPECT_EQ(modified, 1262304000);
    EXPECT_FALSE(FileGetModTime(dir / "none", modified));
}

// ---- User interface -------------------------------------------------------

// ---- Open files ----------------------------------------------------------

// The slots of the process's table of open files, as the kernel tells.
size_t OpenFileSlots()
{
    // The FDSize line of /proc/self/status gives the size of the descriptor table. The function
    // returns 0 when no such line is found.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("FDSize:", 0) == 0)
            return std::stoul(line.substr(7));
    return 0;
}

size_t OpenHandles()
{
    // The directory iterator keeps its own descriptor open while counting, and it does so in both
    // counts compared below.
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

TEST(Platform, ReservingOpenFilesGrowsTheTableUpToTheLimitAndKeepsNoHandle)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The soft limit is lowered to 512 below, which needs a hard limit of at least 512.
    if (saved.rlim_max < 512)
        GTEST_SKIP() << "the open-file limit is below 512";
    rlimit lowered = saved;
    lowered.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const size_t handles = OpenHandles();
    ReserveOpenFiles(300);
    EXPECT_GE(OpenFileSlots(), 300u);
    // A request far above the limit must still grow the table to the limit of 512, and it must
    // leave no extra descriptor open.
    ReserveOpenFiles(100000);
    EXPECT_GE(OpenFileSlots(), 512u);
    EXPECT_EQ(OpenHandles(), handles);
    // Restores the open-file limit the test found.
    setrlimit(RLIMIT_NOFILE, &saved);
}

// ---- Large blocks ---------------------------------------------------------

// Every byte holds what was put there, and a block that asks for huge
// pages and holds at least one starts on one, as only an aligned range can
// be a huge page.
TEST(Platform, LargeBlocksHoldEveryByteAndHugeOnesStartOnAHugePage)
{
    // 2 MiB, the size of a huge page assumed here.
    constexpr size_t HugePage = size_t(2) << 20;
    for (const bool huge : {false, true}) {
        for (const size_t size : {size_t(1), size_t(4099), HugePage + 5}) {
            SCOPED_TRACE(std::to_string(size) + (huge ? " on huge pages" : ""));
            TLargeBlock block(size, huge);
            ASSERT_EQ(block.Size(), size);
            for (size_t i = 0; i < size; ++i)
                block.Data()[i] = uint8_t(i * 7 + 1);
            size_t wrong = 0;
            for (size_t i = 0; i < size; ++i)
                wrong += block.Data()[i] != uint8_t(i * 7 + 1) ? 1 : 0;
            EXPECT_EQ(wrong, 0u);
            // Only the 2 MiB + 5 block is checked for alignment. The 1-byte and 4099-byte blocks
            // hold no full huge page.
            if (huge && size >= HugePage)
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % HugePage, 0u);
        }
    }
}

TEST(Platform, HeadlessMessageBoxAnswersWithoutChange)
{
    struct Case { int32_t flags; int32_t answer; };
    // Without an installed interface, MessageBox gives the negative answer for each set of
    // buttons. The extra flag bits do not change it.
    const Case cases[] = {{mbOK, idOK}, {mbOKCancel, idCancel}, {mbYesNo, idNo},
                          {mbYesNo | 0x30, idNo}, {mbOKCancel | 0x10, idCancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(UserInterface().MessageBox(u"text", u"caption", c.flags), c.answer);
    }
    String chosen;
    // The headless dialogs return false.
    EXPECT_FALSE(UserInterface().OpenFileDialog(u"t", u"*.zip", chosen));
    EXPECT_FALSE(UserInterface().FolderDialog(u"t", chosen));
}

TEST(Platform, InstalledUserInterfaceIsUsedUntilReset)
{
    struct TAlwaysYes : TUserInterface {
        int32_t MessageBox(const String&, const String&, int32_t) override { return idYes; }
    } yes;
    // The installed interface answers in place of the default one until it is reset to nullptr.
    // After the reset the default answers idNo again.
    SetUserInterface(&yes);
    EXPECT_EQ(UserInterface().MessageBox(u"", u"", mbYesNo), idYes);
    SetUserInterface(nullptr);
    EXPECT_EQ(UserInterface().MessageBox(u"", u"", mbYesNo), idNo);
}

} // namespace
} // namespace tamarack

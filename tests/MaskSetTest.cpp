/*
 * Checks that TMaskSet gives the same answer as trying each line of its TStringList with
 * WildcardMatch in turn. Lines without a star or an angle-bracket set are exact and must match the
 * whole name regardless of case. The set follows later edits of the list it was built on, so each
 * test keeps that list alive and edits it directly. The last test mixes 20000 exact lines with one
 * wildcard.
 */
#include "engine/MaskSet.h"

#include "engine/Wildcard.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace tamarack {
namespace {

TStringList Lines(std::initializer_list<String> Masks)
{
    TStringList list;
    for (const String& mask : Masks)
        list.Add(mask);
    return list;
}

// The set must answer exactly as trying every line with WildcardMatch.
TEST(MaskSet, AnswersAsEveryLineTriedInTurn)
{
    const TStringList masks = Lines({u"docs/readme.txt", u"BERICHT*.TXT", u"src/<a-c>?.cpp", u"ÄRGER/ÜBER.TXT",
                                     u"<>", u"*<ab>c", u"", u"notes\\todo", u"a-b>!^.txt"});
    // The names cover case changes, a name one character too long, a name one character too short,
    // umlauts, the empty name, and a backslash line tried against both separators.
    const String names[] = {u"docs/readme.txt", u"DOCS/README.TXT", u"docs/readme.txt2", u"bericht-2025.txt",
                            u"Bericht.txt", u"bericht.tx", u"src/b1.cpp", u"src/d1.cpp", u"ärger/über.txt",
                            u"abac", u"axc", u"", u"notes\\todo", u"notes/todo", u"A-B>!^.TXT", u"<>"};
    // The set is given a mutable copy, so the const masks stay unchanged for the reference loop
    // below.
    TStringList list = masks;
    TMaskSet set(list);
    for (const String& name : names) {
        bool any = false;
        for (int32_t line = 0; line < masks.Count(); ++line)
            any = any || WildcardMatch(masks[line], name);
        EXPECT_EQ(set.Matches(name), any) << Utf16ToUtf8(name);
    }
}

TEST(MaskSet, ExactAndWildcardLinesKeepTheirMeaning)
{
    struct TCase {
        const char* What;
        String Name;
        bool Matches;
    };
    TStringList list = Lines({u"Bericht*.txt", u"bericht[1].txt", u"Daten/Übersicht.ODS", u"<!x>y"});
    TMaskSet set(list);
    const TCase cases[] = {
        {"a star in the line stays a wildcard", u"bericht-2025.txt", true},
        {"an exact line matches regardless of case", u"daten/übersicht.ods", true},
        {"an exact line is not a prefix", u"daten/übersicht.ods.bak", false},
        {"brackets are ordinary characters", u"bericht[1].txt", true},
        {"a set in angle brackets is a wildcard", u"ay", true},
        {"the set refuses its member", u"xy", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(set.Matches(c.Name), c.Matches) << c.What;
}

TEST(MaskSet, FollowsChangesOfTheList)
{
    TStringList list = Lines({u"a.txt"});
    TMaskSet set(list);
    EXPECT_TRUE(set.Matches(u"a.txt"));
    list.Add(u"*.log");
    EXPECT_TRUE(set.Matches(u"run.log"));
    list.Set(0, u"b.txt");
    EXPECT_FALSE(set.Matches(u"a.txt"));
    EXPECT_TRUE(set.Matches(u"b.txt"));
    list.Delete(1);
    EXPECT_FALSE(set.Matches(u"run.log"));
    const TStringList other = Lines({u"c.txt"});
    list.Assign(&other);
    EXPECT_TRUE(set.Matches(u"c.txt"));
    list.Clear();
    EXPECT_FALSE(set.Matches(u"c.txt"));
}

TEST(MaskSet, ManyExactNamesAmongAFewWildcards)
{
    TStringList list;
    // Each i gives dir(i % 100)/File(i).TXT, so 20000 exact names are spread over 100 folders, all
    // written in upper case while the queries use lower case.
    for (int i = 0; i < 20000; ++i)
        list.Add(u"dir" + Utf8ToUtf16(std::to_string(i % 100)) + u"/File" + Utf8ToUtf16(std::to_string(i)) + u".TXT");
    list.Add(u"*.log");
    TMaskSet set(list);
    int matched = 0;
    for (int i = 0; i < 20000; ++i)
        matched += set.Matches(u"dir" + Utf8ToUtf16(std::to_string(i % 100)) + u"/file" + Utf8ToUtf16(std::to_string(i)) + u".txt");
    EXPECT_EQ(matched, 20000);
    // 2 % 100 is 2, so File2 was only added under dir2; a match here would mean only the file name
    // was compared and not the whole path.
    EXPECT_FALSE(set.Matches(u"dir1/file2.txt")) << "file2 lies in dir2";
    EXPECT_TRUE(set.Matches(u"dir1/x.log"));
}

} // namespace
} // namespace tamarack

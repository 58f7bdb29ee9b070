/*
 * Checks wildcard matching of names. MatchCode tells whether a mask matches a name or which reason
 * ended the match, and WildcardMatch is true exactly when that code is mcMatch. Masks use * for
 * any run including '/', ? for one character, <...> sets with ranges and ! or ^ negation, and
 * *<...> for a run limited to a set. ParseStarSet, MatchStarRest and SetContains are also checked
 * on their own.
 */
#include "engine/Wildcard.h"

#include <gtest/gtest.h>

namespace tamarack {
namespace {

struct CodeCase {
    const char* what;
    String mask;
    String name;
    int32_t code;
};

// Some cases worth tracing: "*<0-9>.log" against "run7.log" ends the name, because the star set
// takes only digits and 'r' is not one. "*?<0-9>.log" lets ? take any character, so the set is
// tried at each position. "**" needs a character, though "*" matches the empty name. "<>" against
// the empty name reports the end of the name before the set is judged malformed.
const CodeCase CodeCases[] = {
    {"lone star matches anything", u"*", u"dir/notes.txt", mcMatch},
    {"lone star matches the empty name", u"*", u"", mcMatch},
    {"two stars need a character", u"**", u"", mcNameEnded},
    {"trailing star may be empty", u"a*", u"a", mcMatch},
    {"empty mask matches the empty name", u"", u"", mcMatch},
    {"empty mask ends before a name", u"", u"x", mcMaskEnded},
    {"question mark needs a character", u"?", u"", mcNameEnded},
    {"star absorbs the delimiter", u"*.txt", u"dir/notes.txt", mcMatch},
    {"dot is literal", u"*.*", u"readme", mcLiteralDiffers},
    {"case does not matter", u"README.TXT", u"readme.txt", mcMatch},
    {"case beyond ASCII", u"ÄRGER/ÜBER.TXT", u"ärger/über.txt", mcMatch},
    {"star then question mark, long name", u"*?", u"ab", mcMatch},
    {"star then question mark, one char", u"*?", u"a", mcNameEnded},
    {"question mark in the middle", u"a?c", u"abc", mcMatch},
    {"question mark cannot be empty", u"a?c", u"ac", mcNameEnded},
    {"mask ends before the name", u"abc", u"abcd", mcMaskEnded},
    {"range holds the character", u"<a-c>x", u"bx", mcMatch},
    {"range lacks the character", u"<a-c>x", u"dx", mcNotInSet},
    {"negated range with !", u"<!a-c>x", u"dx", mcMatch},
    {"negated single with ^", u"<^a>", u"a", mcNotInSet},
    {"list of singles", u"<xyz>.txt", u"y.txt", mcMatch},
    {"backward range holds nothing", u"<c-a>", u"b", mcNotInSet},
    {"empty set is malformed", u"<>", u"a", mcMalformed},
    {"dangling range is malformed", u"<a-", u"a", mcMalformed},
    {"unclosed set is malformed", u"<a", u"a", mcMalformed},
    {"range ending at the close is malformed", u"<a->", u"a", mcMalformed},
    {"matched set without its close is malformed", u"<ab", u"a", mcMalformed},
    {"malformed set against the empty name", u"<>", u"", mcNameEnded},
    {"star set absorbs its members", u"*<ab>c", u"abac", mcMatch},
    {"star set refuses a stranger", u"*<ab>c", u"axc", mcNameEnded},
    {"negated star set", u"*<!x>c", u"abc", mcMatch},
    {"negated star set refuses its member", u"*<!x>c", u"axc", mcNameEnded},
    {"empty star set", u"*<>c", u"abc", mcNameEnded},
    {"unclosed star set", u"*<ab", u"ab", mcNameEnded},
    {"star set at the end takes all", u"*<a-c>", u"abcab", mcMatch},
    {"star set at the end refuses", u"*<a-c>", u"abd", mcNameEnded},
    {"backslash is an ordinary character", u"a\\b", u"a\\b", mcMatch},
    {"delimiter is literal", u"a/b", u"a/b", mcMatch},
    {"delimiter must be there", u"a/b", u"ab", mcLiteralDiffers},
    {"star between literals", u"docs/*/logo.bin", u"docs/img/logo.bin", mcMatch},
    {"rest placed at a later position", u"*ab", u"aab", mcMatch},
    {"rest placed nowhere leaves the next char to decide", u"*x", u"ab", mcLiteralDiffers},
    {"star set limits the star, not the next char", u"*<0-9>.log", u"run7.log", mcNameEnded},
    {"set behind star and ? is tried at each position", u"*?<0-9>.log", u"run7.log", mcMatch},
};

TEST(Wildcard, MatchCodeGivesTheStatedCode)
{
    for (const CodeCase& c : CodeCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MatchCode(c.mask, c.name), c.code);
        EXPECT_EQ(WildcardMatch(c.mask, c.name), c.code == mcMatch);
    }
}

TEST(Wildcard, BackwardRangeMatchesNothing)
{
    // Every code unit from space up to 0x2FFF lies outside the backward range.
    for (char16_t c = u' '; c < 0x3000; ++c) {
        SCOPED_TRACE(int(c));
        ASSERT_EQ(MatchCode(u"<c-a>", String(1, c)), mcNotInSet);
    }
}

TEST(Wildcard, LongNameWithManyFalseStarts)
{
    // 60000 'a's give "*ab" a false start at each position before the name ends.
    String name(60000, u'a');
    EXPECT_FALSE(WildcardMatch(u"*ab", name));
    name += u'b';
    EXPECT_TRUE(WildcardMatch(u"*ab", name));
}

struct StarSetCase {
    const char* what;
    String mask;
    TCharSet set;
    bool negated;
    // The index in the mask just past the closing '>': in "*<ba>x" that is 5, the 'x'.
    size_t next;
};

const StarSetCase StarSetCases[] = {
    {"singles in written order", u"*<ba>x", {u'b', u'a'}, false, 5},
    {"range expands", u"*<a-c>", {u'a', u'b', u'c'}, false, 6},
    {"negation with ^", u"*<^x>", {u'x'}, true, 5},
    {"negation with !", u"*<!x-y>", {u'x', u'y'}, true, 7},
    {"backward range adds nothing", u"*<c-a>", {}, false, 6},
    {"not closed", u"*<ab", {}, false, 4},
    {"range beyond the mask", u"*<a-", {}, false, 4},
    {"star and bracket at the end", u"*<", {}, false, 2},
};

TEST(Wildcard, ParseStarSetCollectsTheSet)
{
    for (const StarSetCase& c : StarSetCases) {
        SCOPED_TRACE(c.what);
        // The set and the flag start out wrong, so the test shows that ParseStarSet replaces them.
        // For masks with no usable set, only the empty set is checked, not the flag or next.
        TCharSet set{u'z'};
        bool negated = !c.negated;
        const size_t next = ParseStarSet(c.mask, 0, set, negated);
        EXPECT_EQ(set, c.set);
        if (!c.set.empty()) {
            EXPECT_EQ(negated, c.negated);
            EXPECT_EQ(next, c.next);
        }
    }
}

TEST(Wildcard, RangeToTheLastCodeUnitEnds)
{
    TCharSet set;
    bool negated = false;
    // A range that ends at the last code unit must stop instead of wrapping around, and next then
    // lands at the end of the mask.
    const String mask = u"*<\uFFFE-\uFFFF>";
    EXPECT_EQ(ParseStarSet(mask, 0, set, negated), mask.size());
    EXPECT_EQ(set, (TCharSet{u'\uFFFE', u'\uFFFF'}));
}

TEST(Wildcard, MatchStarRestUndecidedWhenRestFitsNowhere)
{
    // The rest "*x" fits nowhere in "ab", so the result is left undecided. With set {a} the star
    // may take "aa" before "b", but the 'c' of "acb" is not a member.
    EXPECT_EQ(MatchStarRest(u"*x", u"ab", {}, false), mcUndecided);
    EXPECT_EQ(MatchStarRest(u"*b", u"ab", {}, false), mcMatch);
    EXPECT_EQ(MatchStarRest(u"b", u"aab", {u'a'}, false), mcMatch);
    EXPECT_EQ(MatchStarRest(u"b", u"acb", {u'a'}, false), mcNameEnded);
}

TEST(Wildcard, SetContainsIsExact)
{
    // Unlike MatchCode, membership here is case-sensitive: 'B' does not count as 'b'.
    EXPECT_FALSE(SetContains(u'a', {}));
    EXPECT_TRUE(SetContains(u'b', {u'a', u'b'}));
    EXPECT_FALSE(SetContains(u'B', {u'a', u'b'}));
}

} // namespace
} // namespace tamarack

#include <string>

#include <gtest/gtest.h>

#include "engine/run/MadeFolders.h"
#include "platform/Text.h"

namespace tamarack {
namespace {

String PathNumber(int Number) { return Utf8ToUtf16("dest/sub/f" + std::to_string(Number) + ".txt"); }

// Claims Count paths, then all of them again; answers how many first claims
// failed, and expects every second one to fail.
int FailedFirstClaims(TMadeFolders& Made, int Count)
{
    int failed = 0;
    for (int i = 0; i < Count; ++i)
        failed += Made.Claim(PathNumber(i)) ? 0 : 1;
    for (int i = 0; i < Count; ++i)
        EXPECT_FALSE(Made.Claim(PathNumber(i))) << i;
    return failed;
}

TEST(MadeFolders, FewFirstClaimsFailWhileNoMoreNamesComeThanExpected)
{
    TMadeFolders made(100000);
    EXPECT_LE(FailedFirstClaims(made, 100000), 2000);
}

// Far more names than expected only cost looks at them.
TEST(MadeFolders, NoPathIsClaimedTwiceHoweverManyMoreThanExpected)
{
    TMadeFolders made(100);
    FailedFirstClaims(made, 100000);
}

TEST(MadeFolders, AFolderMadeTakesItsNameInItsParent)
{
    TMadeFolders made(10);
    EXPECT_FALSE(made.WasMade(u"dest/sub/"));
    made.Made(u"dest/sub/");
    EXPECT_TRUE(made.WasMade(u"dest/sub/"));
    EXPECT_FALSE(made.WasMade(u"dest/sub/inner/"));
    EXPECT_FALSE(made.Claim(u"dest/sub"));
    EXPECT_TRUE(made.Claim(u"dest/sub/a.txt"));
}

} // namespace
} // namespace tamarack

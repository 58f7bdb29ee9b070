#include <string>

#include <gtest/gtest.h>

#include "engine/run/MadeFolders.h"
#include "platform/Text.h"

namespace tamarack {
namespace {

// Many more claims than the table starts with: none is lost when it grows.
TEST(MadeFolders, EveryPathIsClaimedOnceHoweverManyThereAre)
{
    TMadeFolders made;
    auto path = [](int Number) { return Utf8ToUtf16("dest/sub/f" + std::to_string(Number) + ".txt"); };
    constexpr int Count = 5000;
    int firstClaims = 0;
    for (int i = 0; i < Count; ++i)
        firstClaims += made.Claim(path(i)) ? 1 : 0;
    int secondClaims = 0;
    for (int i = 0; i < Count; ++i)
        secondClaims += made.Claim(path(i)) ? 1 : 0;
    EXPECT_EQ(firstClaims, Count);
    EXPECT_EQ(secondClaims, 0);
}

TEST(MadeFolders, AFolderMadeTakesItsNameInItsParent)
{
    TMadeFolders made;
    EXPECT_FALSE(made.WasMade(u"dest/sub/"));
    made.Made(u"dest/sub/");
    EXPECT_TRUE(made.WasMade(u"dest/sub/"));
    EXPECT_FALSE(made.WasMade(u"dest/sub/inner/"));
    EXPECT_FALSE(made.Claim(u"dest/sub"));
    EXPECT_TRUE(made.Claim(u"dest/sub/a.txt"));
}

} // namespace
} // namespace tamarack

/*
 * Checks AES entry decryption against reference helpers: key and verifier derivation, limits on
 * password length and strength, the counter-mode keystream, and the truncated HMAC-SHA1 from
 * AesFinishMac. Each test first prepares an AesFileContext with AesInitContext. It then feeds data
 * through AesDecryptData in one or many calls, and only after that asks AesFinishMac, so the
 * context carries counter and MAC state from call to call. Expected values come from
 * DeriveAesKeys, AesBlock, AesCounterMode and HmacSha1, given the same password, salt and
 * strength.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/crypto/AesDecryption.h"
#include "tests/PipelineRig.h"
#include "tests/TestSupport.h"
#include "tests/ZipCrypt.h"

namespace tamarack {
namespace {

const uint8_t* Bytes(const std::string& S) { return reinterpret_cast<const uint8_t*>(S.data()); }

// The salt is SaltLength(Strength) bytes of 0x33 (16 bytes for strength 3), so Init and
// DeriveAesKeys see the same salt for a given strength.
std::string TestSalt(int Strength) { return std::string(size_t(SaltLength(uint8_t(Strength))), char(0x33)); }

// Prepares Context for Password and answers the verifier it derived.
std::string Init(AesFileContext& Context, const std::string& Password, int Strength)
{
    uint8_t verifier[AesVerifierLength] = {};
    EXPECT_EQ(AesInitContext(uint8_t(Strength), Bytes(Password), uint32_t(Password.size()),
                             Bytes(TestSalt(Strength)), verifier, Context),
              AesOk);
    return std::string(reinterpret_cast<char*>(verifier), AesVerifierLength);
}

std::string FinishMac(AesFileContext& Context)
{
    uint8_t mac[AesMacLength];
    // AesFinishMac answers how many bytes it wrote, and the test expects all AesMacLength of them.
    EXPECT_EQ(AesFinishMac(mac, Context), AesMacLength);
    return std::string(reinterpret_cast<char*>(mac), AesMacLength);
}

TEST(AesDecryption, SaltLengthsFollowTheStrength)
{
    EXPECT_EQ(SaltLength(1), 8);
    EXPECT_EQ(SaltLength(2), 12);
    EXPECT_EQ(SaltLength(3), 16);
}

TEST(AesDecryption, RefusesLongPasswordsAndUnknownStrengths)
{
    struct Case { const char* what; size_t passwordLength; uint8_t strength; int32_t result; };
    // Both sides of the 128-byte password limit are tried, and so are strengths just outside 1 to
    // 3.
    const Case cases[] = {
        {"128 bytes is the longest password", 128, 3, AesOk},
        {"129 bytes is refused", 129, 3, AesPasswordTooLong},
        {"strength 0", 7, 0, AesBadStrength},
        {"strength 4", 7, 4, AesBadStrength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AesFileContext context;
        const std::string password(c.passwordLength, 'p');
        // Preset to 0xEE so a refused call can be seen to leave the verifier untouched.
        uint8_t verifier[AesVerifierLength] = {0xEE, 0xEE};
        // Sixteen bytes of salt cover the longest salt any strength here needs.
        const std::string salt(16, 's');
        EXPECT_EQ(AesInitContext(c.strength, Bytes(password), uint32_t(password.size()), Bytes(salt),
                                 verifier, context),
                  c.result);
        if (c.result != AesOk) {
            EXPECT_EQ(verifier[0], 0xEE);
            EXPECT_EQ(verifier[1], 0xEE);
        }
    }
}

// Decrypting zeros yields the keystream itself, which must be AES over the
// counter blocks 1, 2, ... under the first key-length bytes of PBKDF2's
// output; the verifier is that output's last two bytes. Passwords of 65 to
// 128 bytes are hashed before they key the HMAC, the empty one keys it empty.
TEST(AesDecryption, KeystreamVerifierAndMacFollowTheDerivedKeys)
{
    // Passwords of 100 and 128 bytes take the hashed-key path into HMAC, and the empty one keys it
    // empty.
    const std::string passwords[] = {"", "Geheim!", std::string(100, 'L'), std::string(128, 'M')};
    for (int strength = 1; strength <= 3; ++strength) {
        for (const std::string& password : passwords) {
            SCOPED_TRACE("strength " + std::to_string(strength) + ", password length " +
                         std::to_string(password.size()));
            const TAesKeys keys = DeriveAesKeys(password, TestSalt(strength), strength);
            AesFileContext context;
            EXPECT_EQ(Init(context, password, strength), keys.Verifier);

            // 256 blocks of zeros, so both the first counter block and the 256th can be compared.
            std::string data(256 * 16, '\0');
            AesDecryptData(reinterpret_cast<uint8_t*>(data.data()), int32_t(data.size()), context);
            const auto first = AesBlock(keys.AesKey, CounterBlock(1));
            EXPECT_EQ(data.substr(0, 16), std::string(first.begin(), first.end()));
            // The last block of data uses counter 256; in this layout that is byte 1 set to 1 and
            // byte 0 zero, so a counter that failed to carry out of byte 0 would fail here.
            std::array<uint8_t, 16> counter256{};
            counter256[1] = 1;
            const auto last = AesBlock(keys.AesKey, counter256);
            EXPECT_EQ(data.substr(255 * 16, 16), std::string(last.begin(), last.end()));

            // The MAC covers the ciphertext, here 4096 zeros, cut to its first 10 bytes.
            EXPECT_EQ(FinishMac(context), HmacSha1(keys.MacKey, std::string(256 * 16, '\0')).substr(0, 10));
        }
    }
}

TEST(AesDecryption, EmptyDataGetsTheMacOfTheEmptyMessage)
{
    const TAesKeys keys = DeriveAesKeys("Geheim!", TestSalt(1), 1);
    AesFileContext context;
    Init(context, "Geheim!", 1);
    // A zero-length call with a null buffer must leave the MAC equal to that of the empty message.
    AesDecryptData(nullptr, 0, context);
    EXPECT_EQ(FinishMac(context), HmacSha1(keys.MacKey, "").substr(0, 10));
}

TEST(AesDecryption, AnySplitGivesTheSamePlaintextAndMac)
{
    const std::string plain = NoiseBytes(100000);
    const TAesKeys keys = DeriveAesKeys("Geheim!", TestSalt(3), 3);
    const std::string cipher = AesCounterMode(keys.AesKey, plain);
    const std::string expectedMac = HmacSha1(keys.MacKey, cipher).substr(0, 10);

    // Chunks of 1, 15 and 17 stop inside a 16-byte block, so the context must keep the unused
    // keystream bytes for the next call; 16 and 32768 end on block boundaries.
    const std::vector<std::vector<int>> splits = {{100000}, {1}, {15}, {16}, {17}, {32768}, {1, 15, 16, 17, 32768}};
    for (const auto& split : splits) {
        SCOPED_TRACE("first chunk " + std::to_string(split.front()));
        AesFileContext context;
        Init(context, "Geheim!", 3);
        std::string data = cipher;
        size_t at = 0, i = 0;
        while (at < data.size()) {
            // The last size given repeats to the end.
            const size_t n = std::min(data.size() - at, size_t(split[std::min(i++, split.size() - 1)]));
            AesDecryptData(reinterpret_cast<uint8_t*>(&data[at]), int32_t(n), context);
            at += n;
        }
        EXPECT_TRUE(data == plain);
        EXPECT_EQ(FinishMac(context), expectedMac);
    }
}

TEST(AesDecryption, MacComparisonSeesEveryByte)
{
    const uint8_t a[AesMacLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < AesMacLength; ++i) {
        uint8_t b[AesMacLength];
        std::memcpy(b, a, AesMacLength);
        EXPECT_TRUE(SameAesMac(a, b));
        // Flipping the top bit of each byte in turn means a comparison that skipped or stopped
        // before any byte would wrongly answer true.
        b[i] ^= 0x80;
        EXPECT_FALSE(SameAesMac(a, b)) << "byte " << i;
    }
}

} // namespace
} // namespace tamarack

/*
 * Tests extraction of encrypted entries, traditional and AES at three strengths in AE-1 and AE-2,
 * through TExtractRig, which builds an archive from entry recipes, opens it and extracts into a
 * destination directory. The cases cover right, empty and wrong passwords, the OnBadPassword retry
 * loop, wrong passwords that slip past the check byte, authentication codes, entries too short for
 * their header, a directory rebuilt from local headers, and where OnDecrypt runs. The last test
 * calls TEntryCipher directly and pins where the stream and the remaining size stand after each
 * kind of header check.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Ottar.h"
#include "engine/crypto/AesDecryption.h"
#include "engine/crypto/EntryCipher.h"
#include "platform/Stream.h"
#include "tests/ExtractRig.h"
#include "tests/TestSupport.h"
#include "tests/ZipCrypt.h"

namespace tamarack {
namespace {

using Lines = std::vector<std::string>;

// Every encrypted recipe is written with this password; tests that need a wrong-password path set
// a different one on the component.
const std::string Password = "Geheim!";

// A text that deflates, long enough for several chunks and windows.
std::string LongText()
{
    std::string text;
    // Numbered lines are added until the text reaches at least 100000 bytes; the repetition lets
    // it deflate well.
    for (int i = 0; text.size() < 100000; ++i)
        text += "line " + std::to_string(i) + " of the secret text\n";
    return text;
}

TZipEntryRecipe WithDescriptor(TZipEntryRecipe e)
{
    // Bit 3 of the general purpose flags marks a data descriptor: the CRC and sizes follow the
    // data, so the traditional check byte comes from the DOS time instead of the CRC.
    e.Flags |= 0x0008;
    return e;
}

// A traditional password other than Password whose check byte still
// matches, as one in 256 do.
std::string PasswordPassingTheCheck(const TZipEntryRecipe& Encrypted, uint8_t CheckByte)
{
    // The probe is only used to decrypt a header byte and is never given an archive.
    TOttar probe(nullptr);
    // Tries "wrong0", "wrong1" and so on until one yields CheckByte for the start of the entry's
    // data; at 1 in 256 per candidate, a match comes after about 256 tries on average.
    for (int i = 0;; ++i) {
        const std::string candidate = "wrong" + std::to_string(i);
        if (probe.DecryptHeaderByteByPtr(candidate, reinterpret_cast<const uint8_t*>(Encrypted.Data.data()))
            == CheckByte)
            return candidate;
    }
}

// Each case puts a plain entry before the encrypted one, so both must extract and the encrypted
// one must match byte for byte. Noise covers stored data that does not compress, and the long text
// covers deflate across several chunks.
TEST(PasswordCheck, EncryptedEntriesOfEveryKindExtractExactly)
{
    const std::string text = LongText();
    const std::string noise = NoiseBytes(70000);
    struct Case { const char* what; TZipEntryRecipe entry; const std::string* content; };
    // The third argument of AesEncrypted is the strength, 1 to 3 for AES-128, -192 and -256, and
    // the optional fourth is the AE version, which is 1 when left out, as the case names show.
    const Case cases[] = {
        {"traditional, stored", TraditionalEncrypted(StoredEntry("a", noise), Password), &noise},
        {"traditional, deflated", TraditionalEncrypted(DeflatedEntry("a", text), Password), &text},
        {"traditional, descriptor, stored", TraditionalEncrypted(WithDescriptor(StoredEntry("a", noise)), Password), &noise},
        {"traditional, descriptor, deflated", TraditionalEncrypted(WithDescriptor(DeflatedEntry("a", text)), Password), &text},
        {"AES-128 AE-1, deflated", AesEncrypted(DeflatedEntry("a", text), Password, 1), &text},
        {"AES-192 AE-2, stored", AesEncrypted(StoredEntry("a", noise), Password, 2, 2), &noise},
        {"AES-256 AE-2, deflated", AesEncrypted(DeflatedEntry("a", text), Password, 3, 2), &text},
        {"AES-256 AE-1, stored, with descriptor", AesEncrypted(WithDescriptor(StoredEntry("a", noise)), Password, 3), &noise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        rig.Archive.Entries = {StoredEntry("plain.txt", "not secret"), c.entry};
        rig.Open();
        rig.Zip.SetPassword(Password);
        EXPECT_EQ(ExtractAll(rig), 2);
        // Comparing with == inside EXPECT_TRUE keeps gtest from printing both large strings on a
        // failure.
        EXPECT_TRUE(rig.Read("a") == *c.content);
        EXPECT_EQ(rig.Read("plain.txt"), "not secret");
    }
}

// An entry encrypted with the empty password is encrypted all the same;
// a stored one used to come out still encrypted.
TEST(PasswordCheck, EmptyPasswordDecryptsStoredAndDeflatedEntries)
{
    // The empty password is a real password here: all three entries are written with "", the
    // component's password is left unset, and each must decrypt without an OnBadPassword event.
    const std::string text = LongText();
    TExtractRig rig;
    rig.Archive.Entries = {TraditionalEncrypted(StoredEntry("stored.txt", text), ""),
                           TraditionalEncrypted(DeflatedEntry("deflated.txt", text), ""),
                           AesEncrypted(StoredEntry("aes.txt", text), "", 1)};
    rig.Open();
    rig.RecordEvents();
    rig.Zip.OnBadPassword = [&](TObject*, int32_t, RawBytes&) { rig.Events.push_back("badpassword"); };
    EXPECT_EQ(ExtractAll(rig), 3);
    EXPECT_TRUE(rig.Read("stored.txt") == text);
    EXPECT_TRUE(rig.Read("deflated.txt") == text);
    EXPECT_TRUE(rig.Read("aes.txt") == text);
    // Zero events means the empty password passed each check on the first try.
    EXPECT_EQ(std::count(rig.Events.begin(), rig.Events.end(), "badpassword"), 0);
}

TEST(PasswordCheck, WrongPasswordLeavesNoFileAndAsksOnce)
{
    // Strength 0 picks traditional encryption; 1 and 3 pick AES-128 and AES-256.
    for (const int strength : {0, 1, 3}) {
        SCOPED_TRACE("strength " + std::to_string(strength));
        const TZipEntryRecipe entry = strength == 0 ? TraditionalEncrypted(StoredEntry("s.txt", "secret"), Password)
                                                    : AesEncrypted(StoredEntry("s.txt", "secret"), Password, strength);
        TExtractRig rig;
        rig.Archive.Entries = {entry};
        rig.Open();
        rig.RecordEvents();
        rig.Zip.SetPassword("falsch");
        int asked = 0;
        // Answering with the same password means giving up: one skip, no retry.
        rig.Zip.OnBadPassword = [&](TObject*, int32_t Index, RawBytes& NewPassword) {
            ++asked;
            EXPECT_EQ(Index, 0);
            // The handler receives the current password in NewPassword, and leaving it unchanged
            // counts as giving up.
            EXPECT_EQ(NewPassword, "falsch");
        };
        EXPECT_EQ(ExtractAll(rig), 0);
        EXPECT_EQ(asked, 1);
        // After the skip no second start follows, so the entry is not tried again and the count
        // stays 0.
        EXPECT_EQ(rig.Events, (Lines{"info 1 6", "start 0 s.txt", "skip srBadPassword 0 s.txt", "complete 0"}));
        EXPECT_EQ(rig.Zip.LastEntryFailure().Fault, efBadPassword);
        EXPECT_FALSE(rig.Exists("s.txt"));
    }
}

TEST(PasswordCheck, NewPasswordFromTheHandlerIsTriedAndKept)
{
    // Strength 0 is traditional encryption and 2 is AES-192.
    for (const int strength : {0, 2}) {
        SCOPED_TRACE("strength " + std::to_string(strength));
        auto encrypt = [&](TZipEntryRecipe e) {
            return strength == 0 ? TraditionalEncrypted(std::move(e), Password) : AesEncrypted(std::move(e), Password, strength);
        };
        TExtractRig rig;
        rig.Archive.Entries = {encrypt(DeflatedEntry("one.txt", LongText())), encrypt(StoredEntry("two.txt", "2"))};
        rig.Open();
        std::vector<std::string> offered;
        const std::vector<std::string> answers = {"still wrong", Password};
        rig.Zip.OnBadPassword = [&](TObject*, int32_t, RawBytes& NewPassword) {
            offered.push_back(NewPassword);
            // The first call answers "still wrong" and every later call the real password; min
            // clamps the index at the last answer.
            NewPassword = answers[std::min(offered.size(), answers.size()) - 1];
        };
        EXPECT_EQ(ExtractAll(rig), 2);
        // The second entry is tried with the password that opened the first.
        EXPECT_EQ(offered, (std::vector<std::string>{"", "still wrong"}));
        EXPECT_EQ(rig.Zip.Password(), Password);
        EXPECT_TRUE(rig.Read("one.txt") == LongText());
        EXPECT_EQ(rig.Read("two.txt"), "2");
    }
}

// One wrong password in 256 passes the traditional check byte (and Tag
// lets every one pass); the data then fails and that is a wrong password,
// and a file that was there before stays as it was.
TEST(PasswordCheck, WrongPasswordPastTheCheckByteFailsAsWrongPassword)
{
    const std::string text = LongText();
    const TZipEntryRecipe stored = TraditionalEncrypted(StoredEntry("s.txt", text), Password);
    const TZipEntryRecipe deflated = TraditionalEncrypted(DeflatedEntry("d.txt", text), Password);
    const TZipEntryRecipe withDescriptor = TraditionalEncrypted(WithDescriptor(DeflatedEntry("w.txt", text)), Password);
    struct Case { const char* what; TZipEntryRecipe entry; std::string password; intptr_t tag; };
    // The expected check byte is the CRC's top byte for entries with sizes in the header, and the
    // high byte of the DOS time (DosStamp >> 8) for the entry with a descriptor. The last case
    // uses "falsch", which Tag 1 lets past the check.
    const Case cases[] = {
        {"stored, check byte matches", stored, PasswordPassingTheCheck(stored, uint8_t(TrueCrc(stored) >> 24)), 0},
        {"deflated, check byte matches", deflated, PasswordPassingTheCheck(deflated, uint8_t(TrueCrc(deflated) >> 24)), 0},
        {"descriptor: the time's byte matches", withDescriptor,
         PasswordPassingTheCheck(withDescriptor, uint8_t(withDescriptor.DosStamp >> 8)), 0},
        {"Tag lets a wrong password through", stored, "falsch", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        rig.Archive.Entries = {c.entry};
        rig.Open();
        const std::string name = c.entry.Name;
        // With an existing file and OverwriteMode Always, the failing entry must neither replace
        // nor truncate the user's file.
        rig.WriteFile(name, "the user's own file");
        rig.Zip.SetOverwriteMode(Always);
        rig.Zip.SetTag(c.tag);
        rig.Zip.SetPassword(c.password);
        std::vector<std::string> events;
        rig.Zip.OnBadPassword = [&](TObject*, int32_t, RawBytes&) { events.push_back("badpassword"); };
        rig.Zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t) { events.push_back("badcrc"); };
        rig.Zip.OnSkippingFile = [&](TObject*, TSkipReason Reason, const String&, int32_t, bool&) {
            events.push_back(Reason == srBadPassword ? "skip srBadPassword" : "skip");
        };
        EXPECT_EQ(ExtractAll(rig), 0);
        // One OnBadPassword, one skip and no OnBadCRC: data that fails after a passed check is
        // reported as a wrong password, not as a CRC error.
        EXPECT_EQ(events, (Lines{"badpassword", "skip srBadPassword"}));
        EXPECT_EQ(rig.Zip.LastEntryFailure().Fault, efBadPassword);
        EXPECT_EQ(rig.Read(name), "the user's own file");
        // Only the user's file is in the destination, so no partial or temporary file was left
        // beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.Dest()), {}), 1) << "no file left over";
    }
}

// AES entries are judged by their authentication code: AE-2 stores a CRC of
// 0, so changed data or a verifier that matched by chance (1 in 65536)
// would otherwise pass.
TEST(PasswordCheck, AuthenticationCodeDecidesAesEntries)
{
    const std::string text = LongText();
    // Flips the lowest bit of the byte FromEnd bytes before the end of the data. The last 10 bytes
    // of an AES entry are its authentication code, so 1 hits the code while 500 and 3000 hit the
    // encrypted data.
    auto tampered = [](TZipEntryRecipe e, size_t FromEnd) {
        e.Data[e.Data.size() - FromEnd] ^= 0x01;
        return e;
    };
    const TZipEntryRecipe ae2 = AesEncrypted(StoredEntry("a.txt", text), Password, 3, 2);
    // Deflate data followed by bytes the decoder never asks for: the code
    // covers them all the same.
    TZipEntryRecipe trailing = DeflatedEntry("a.txt", text);
    // The 40000 noise bytes count as entry data, so the authentication code covers them even
    // though the decoder stops at the end of the deflate stream.
    trailing.Data += NoiseBytes(40000);
    struct Case { const char* what; TZipEntryRecipe entry; bool passes; };
    const Case cases[] = {
        {"AE-2 as written", ae2, true},
        {"AE-2, one data byte changed", tampered(ae2, 500), false},
        {"AE-2, code changed", tampered(ae2, 1), false},
        {"AE-1, one data byte changed", tampered(AesEncrypted(StoredEntry("a.txt", text), Password, 1), 500), false},
        {"AE-2, deflated, a corrupt stream", tampered(AesEncrypted(DeflatedEntry("a.txt", text), Password, 2, 2), 3000), false},
        {"AE-2, bytes after the deflate stream", AesEncrypted(trailing, Password, 3, 2), true},
        {"AE-2, empty", AesEncrypted(StoredEntry("a.txt", ""), Password, 1, 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        rig.Archive.Entries = {c.entry};
        rig.Open();
        rig.Zip.SetPassword(Password);
        EXPECT_EQ(ExtractAll(rig), c.passes ? 1 : 0);
        EXPECT_EQ(rig.Exists("a.txt"), c.passes);
        // A passing case must give its recipe's content; a failing one is reported as
        // efBadPassword even when its deflate stream is corrupt, because the code decides.
        if (c.passes)
            EXPECT_TRUE(rig.Read("a.txt") == c.entry.Content.value());
        else
            EXPECT_EQ(rig.Zip.LastEntryFailure().Fault, efBadPassword);
    }
}

// An entry too short for its encryption header, salt, verifier and code is
// refused before anything past its data is read.
TEST(PasswordCheck, EntryTooShortForItsHeaderIsRefused)
{
    TZipEntryRecipe traditional = TraditionalEncrypted(StoredEntry("a.txt", "x"), Password);
    // Eleven bytes cannot hold the 12-byte traditional header.
    traditional.CompressedSize = 11;
    TZipEntryRecipe aes = AesEncrypted(StoredEntry("a.txt", ""), Password, 3);
    // One byte short of salt, verifier and 10-byte code; the data is empty, so the missing byte
    // falls inside the code.
    aes.CompressedSize = uint32_t(aes.Data.size() - 1);
    for (const TZipEntryRecipe& entry : {traditional, aes}) {
        TExtractRig rig;
        rig.Archive.Entries = {entry, StoredEntry("b.txt", "after")};
        rig.Open();
        rig.Zip.SetPassword(Password);
        TEntryFault fault = efNone;
        rig.Zip.OnSkippingFile = [&](TObject*, TSkipReason, const String&, int32_t, bool&) {
            fault = rig.Zip.LastEntryFailure().Fault;
        };
        // Only b.txt counts: the short entry is skipped as efBadPassword, and the entry after it
        // still extracts, so the bad size did not throw the reader off.
        EXPECT_EQ(ExtractAll(rig), 1);
        EXPECT_EQ(fault, efBadPassword);
        EXPECT_FALSE(rig.Exists("a.txt"));
        EXPECT_EQ(rig.Read("b.txt"), "after");
    }
}

// Without a central directory the local headers are all there is; an AES
// entry must still be known as one.
TEST(PasswordCheck, AesEntryOfARebuiltDirectoryExtracts)
{
    TExtractRig rig;
    rig.Archive.Entries = {AesEncrypted(DeflatedEntry("a.txt", "rebuilt and decrypted"), Password, 2)};
    // Without a central directory or an end record, izAssumeBad makes the component build its list
    // from the local headers alone.
    rig.Archive.WriteCentral = false;
    rig.Archive.WriteTrailer = false;
    rig.Open();
    rig.Zip.SetIncompleteZipMode(izAssumeBad);
    rig.Zip.SetPassword(Password);
    EXPECT_EQ(ExtractAll(rig), 1);
    EXPECT_EQ(rig.Read("a.txt"), "rebuilt and decrypted");
}

// The pipeline's decryption table: a caller's OnDecrypt takes over the
// compressed chunks, a stored entry always gets the built-in cipher, and
// data encrypted before compression is decrypted after decoding.
TEST(PasswordCheck, OnDecryptAndEncryptBeforeCompressChooseWhereToDecrypt)
{
    const std::string text = LongText();
    // XOR with 0x55 is its own inverse, so the same transform encrypts the recipe and decrypts it
    // in OnDecrypt.
    auto xored = [](std::string s) {
        for (char& c : s)
            c = char(c ^ 0x55);
        return s;
    };
    // Tag lets the arbitrary 12-byte headers pass the check.
    TZipEntryRecipe chunks = DeflatedEntry("a.txt", text);
    // Twelve placeholder header bytes, then the deflated data XORed: decryption must happen on the
    // compressed bytes before decoding.
    chunks.Data = std::string(12, 'h') + xored(chunks.Data);
    // Bit 0 marks the entry as encrypted; with Tag 1 the placeholder header is not rejected.
    chunks.Flags |= 0x0001;
    TZipEntryRecipe windows = DeflatedEntry("a.txt", text);
    // Here the text is XORed before deflating, so decryption must happen on the decoded output
    // instead.
    windows.Data = std::string(12, 'h') + RawDeflate(xored(text));
    windows.Flags |= 0x0001;
    struct Case { const char* what; TZipEntryRecipe entry; bool encryptBeforeCompress; bool callsOnDecrypt; };
    const Case cases[] = {
        {"OnDecrypt on compressed chunks", chunks, false, true},
        {"stored: built-in, OnDecrypt not called", TraditionalEncrypted(StoredEntry("a.txt", text), Password), false, false},
        {"encrypted before compression: OnDecrypt on windows", windows, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExtractRig rig;
        rig.Archive.Entries = {c.entry};
        rig.Open();
        rig.Zip.SetTag(1);
        rig.Zip.SetPassword(Password);
        rig.Zip.SetEncryptBeforeCompress(c.encryptBeforeCompress);
        int calls = 0;
        rig.Zip.OnDecrypt = [&](TObject*, uint8_t* Buffer, int32_t Length, const RawBytes& Pw) {
            ++calls;
            EXPECT_EQ(Pw, Password);
            for (int32_t i = 0; i < Length; ++i)
                Buffer[i] ^= 0x55;
        };
        EXPECT_EQ(ExtractAll(rig), 1);
        EXPECT_TRUE(rig.Read("a.txt") == text);
        // For the stored traditional entry the built-in cipher runs even though OnDecrypt is
        // assigned, so calls stays 0.
        EXPECT_EQ(calls > 0, c.callsOnDecrypt);
    }
}

// Where the stream and the compressed size stand after each kind of check:
// the next attempt and the data both rely on it.
TEST(PasswordCheck, ChecksLeaveStreamAndSizeWhereTheDataNeedsThem)
{
    // For each strength, a wrong password must leave the stream position and the remaining size
    // untouched. A right one consumes salt and the 2-byte verifier from the stream, and salt,
    // verifier and 10-byte code from left.
    for (int strength = 1; strength <= 3; ++strength) {
        SCOPED_TRACE("strength " + std::to_string(strength));
        const TZipEntryRecipe entry = AesEncrypted(StoredEntry("a", "data"), Password, strength);
        TEntryCipher cipher;
        TMemoryStream stream;
        // The six-byte prefix puts the header away from offset 0, so a reset to the wrong place
        // would show.
        LoadStream(stream, "prefix" + entry.Data);
        const int64_t size = int64_t(entry.Data.size());
        int64_t left = size;

        stream.SetPosition(6);
        EXPECT_FALSE(cipher.StartAes(uint8_t(strength), "falsch", stream, left));
        EXPECT_EQ(stream.Position(), 6);
        EXPECT_EQ(left, size);

        EXPECT_TRUE(cipher.StartAes(uint8_t(strength), Password, stream, left));
        EXPECT_EQ(stream.Position(), 6 + SaltLength(uint8_t(strength)) + 2);
        // Salt is 4 + 4 × strength bytes, so strength 1 gives 8 + 2 + 10 = 20 = 16 + 4, and
        // strength 3 gives 16 + 2 + 10 = 28.
        EXPECT_EQ(left, size - (16 + 4 * strength));

        // Cut inside the verifier: refused, back where it began.
        TMemoryStream cut;
        // The cut stream ends one byte into the verifier, right after the salt.
        LoadStream(cut, entry.Data.substr(0, size_t(SaltLength(uint8_t(strength)) + 1)));
        left = size;
        EXPECT_FALSE(cipher.StartAes(uint8_t(strength), Password, cut, left));
        EXPECT_EQ(cut.Position(), 0);
        EXPECT_EQ(left, size);
    }

    TEntryCipher cipher;
    const TZipEntryRecipe entry = TraditionalEncrypted(StoredEntry("a", "data"), Password);
    TMemoryStream stream;
    LoadStream(stream, entry.Data.substr(0, 11));
    int64_t left = 100;
    // With only 11 bytes in the stream the read fails and -1 comes back, even though left allows
    // 100.
    EXPECT_EQ(cipher.ReadTraditionalHeader(Password, stream, left), -1) << "11 of 12 header bytes";
    LoadStream(stream, entry.Data);
    left = int64_t(entry.Data.size());
    // On success the decrypted check byte comes back, here the top byte of the CRC, and 12 bytes
    // are consumed from both the stream and left.
    EXPECT_EQ(cipher.ReadTraditionalHeader(Password, stream, left), int32_t(TrueCrc(entry) >> 24));
    EXPECT_EQ(stream.Position(), 12);
    EXPECT_EQ(left, int64_t(entry.Data.size()) - 12);
}

} // namespace
} // namespace tamarack

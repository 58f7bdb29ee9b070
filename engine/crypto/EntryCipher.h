#pragma once
// The decryption of one entry's data, traditional or AES. A password check
// sets it up (and answers whether the password fits); after that Decrypt
// turns the entry's bytes into plaintext in the order they are read.

#include <cstdint>
#include <memory>

#include "engine/crypto/TraditionalCipher.h"
#include "platform/Types.h"

namespace tamarack {

class TStream;
struct AesFileContext;

class TEntryCipher {
public:
    TEntryCipher();
    ~TEntryCipher();
    TEntryCipher(const TEntryCipher&) = delete;
    TEntryCipher& operator=(const TEntryCipher&) = delete;

    // Traditional keys from Password; decrypts a copy of Header with them
    // and answers its last byte, the check byte. The keys are then ready for
    // the data behind the header.
    uint8_t StartTraditional(const RawBytes& Password, DecryptHeaderType Header);
    // Reads the traditional header at the position of S and counts it off
    // DataLeft; answers the check byte, or -1 when the data has no room for
    // the header or fewer than 12 bytes came.
    int32_t ReadTraditionalHeader(const RawBytes& Password, TStream& S, int64_t& DataLeft);
    // Reads salt and verifier at the position of S and derives the keys of
    // Strength (1 to 3). True when the verifier matches: S then stands after
    // it and salt and verifier are counted off DataLeft, as is the code at
    // the end. False (S and DataLeft as they were) for another verifier, a
    // refused password or strength, or data too short to hold salt,
    // verifier and code.
    bool StartAes(uint8_t Strength, const RawBytes& Password, TStream& S, int64_t& DataLeft);

    // Decrypts Count bytes in place, continuing from the previous call.
    // Nothing for a count of 0 or less.
    void Decrypt(uint8_t* Data, int32_t Count);
    // Whether Stored (10 bytes) is the authentication code of every byte
    // decrypted since StartAes.
    bool AesCodeMatches(const uint8_t* Stored);

private:
    bool FUsesAes = false;
    DecryptKey FKey{};
    std::unique_ptr<AesFileContext> FAes;
};

} // namespace tamarack

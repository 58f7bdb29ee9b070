// TOttar: the password steps of extracting an entry: the check before its
// data is read, asking for another password, the AES authentication code
// and what a failed encrypted entry is reported as.
#include "engine/Ottar.h"

#include <algorithm>

#include "engine/crypto/AesDecryption.h"
#include "engine/crypto/EntryCipher.h"
#include "engine/crypto/PasswordCheck.h"
#include "archive/ZipRecords.h"
#include "engine/run/RunState.h"
#include "platform/Stream.h"

namespace tamarack {

namespace {

constexpr char16_t WrongPasswordText[] = u"wrong password";

} // namespace

bool TOttar::CheckEntryPassword(int32_t Index, TRunState& Context)
{
    // Read once: every attempt reads the same header, and on a set of disks
    // it may begin on one disk and end on the next. Never past the entry's
    // data, which a header too long for it would reach beyond.
    uint8_t raw[AesMaxSaltLength + AesVerifierLength];
    static_assert(sizeof raw >= DecryptHeaderSize);
    const auto length = int32_t(std::clamp<int64_t>(file_info->compressed_size(), 0, EncryptionHeaderLength(*file_info)));
    TMemoryStream header;
    header.Write(raw, Context.Archive.Read(raw, length));
    header.SetPosition(0);
    const int64_t compressedSize = file_info->compressed_size();
    for (;;) {
        int64_t dataLeft = compressedSize;
        // A component with a nonzero Tag takes any check byte.
        const bool fits = PasswordFits(*FCipher, *file_info, FPassword, header, dataLeft, Tag() != 0);
        file_info->Setcompressed_size(dataLeft);
        if (fits)
            break;
        if (!AskForNewPassword(Index)) {
            FLastEntryFailure = {efBadPassword, WrongPasswordText};
            SkipEntry(srBadPassword, file_info->directory() + file_info->filename(), Index);
            return false;
        }
        header.SetPosition(0);
    }
    return true;
}

bool TOttar::AskForNewPassword(int32_t Index)
{
    if (!OnBadPassword)
        return false;
    RawBytes newPassword = FPassword;
    OnBadPassword(this, Index, newPassword);
    if (newPassword == FPassword)
        return false;
    FPassword = newPassword;
    return true;
}

bool TOttar::AuthenticateAesEntry(TRunState& Context)
{
    // The code covers every byte of the data, also those a decoder that
    // stopped early left unread.
    Context.Pipeline.ReadRestOfEntry();
    uint8_t stored[AesMacLength];
    return Context.Archive.Read(stored, AesMacLength) == AesMacLength && FCipher->AesCodeMatches(stored);
}

TEntryFailure TOttar::JudgeEncryptedEntry(TEntryFailure Failure, bool MacGood) const
{
    if (IsAesEntry(*file_info)) {
        // A good code proves the password and the data as stored; what
        // fails then was wrong before it was encrypted.
        if (!MacGood)
            return {efBadPassword, u"wrong password or damaged data (authentication code mismatch)"};
        return Failure;
    }
    // A wrong password passes the one-byte check 1 time in 256 and then
    // decrypts to garbage, which fails somewhere: as a CRC, a size or data
    // its decoder cannot read.
    if (Failure.Fault == efBadCRC || Failure.Fault == efSizeMismatch || Failure.Fault == efDecoderError)
        return {efBadPassword, String(WrongPasswordText) + u" (" + Failure.Detail + u")"};
    return Failure;
}

void TOttar::ReportBadPassword(int32_t Index, TRunState& Context)
{
    if (AskForNewPassword(Index)) {
        Context.RetryEntry = true;
        return;
    }
    if (OnSkippingFile)
        OnSkippingFile(this, srBadPassword, file_info->directory() + file_info->filename(), Index, FSkipRetry);
}

} // namespace tamarack

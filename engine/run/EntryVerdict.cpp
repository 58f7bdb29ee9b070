// An entry's password, its decoding and the verdict on what came out.
#include "engine/run/ExtractionRun.h"

#include <algorithm>
#include <cstdio>

#include "archive/ZipRecords.h"
#include "engine/Exceptions.h"
#include "engine/crypto/AesDecryption.h"
#include "engine/crypto/EntryCipher.h"
#include "engine/crypto/PasswordCheck.h"
#include "engine/methods/Methods.h"
#include "engine/run/RunOutput.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr char16_t WrongPasswordText[] = u"wrong password";

// What Step raises for damaged data or too much of it, as the entry's
// failure; none when it ends normally.
template <class TStep>
TEntryFailure DecodingFailureOf(TStep&& Step)
{
    try {
        Step();
    } catch (const EBiggerThanUncompressed&) {
        return {efSizeMismatch, u"the data is longer than its stored size"};
    } catch (const EEntryDataError& e) {
        return {efDecoderError, e.Message()};
    }
    return {};
}

} // namespace

bool TExtractionRun::CheckEntryPassword(int32_t Index)
{
    // Read once: every attempt reads the same header, and on a set of disks
    // it may begin on one disk and end on the next. Never past the entry's
    // data, which a header too long for it would reach beyond.
    uint8_t raw[AesMaxSaltLength + AesVerifierLength];
    static_assert(sizeof raw >= DecryptHeaderSize);
    const auto length = int32_t(std::clamp<int64_t>(FEntry.compressed_size(), 0, EncryptionHeaderLength(FEntry)));
    TMemoryStream header;
    header.Write(raw, FArchive.Read(raw, length));
    header.SetPosition(0);
    const int64_t compressedSize = FEntry.compressed_size();
    for (;;) {
        int64_t dataLeft = compressedSize;
        const bool fits =
            PasswordFits(FCipher, FEntry, FOptions.Password, header, dataLeft, FOptions.AnyCheckByte);
        FEntry.Setcompressed_size(dataLeft);
        if (fits)
            return true;
        if (!FEvents.NewPassword(Index, FOptions.Password)) {
            Fail(efBadPassword, WrongPasswordText);
            SkipEntry(srBadPassword, FEntry.directory() + FEntry.filename(), Index);
            return false;
        }
        header.SetPosition(0);
    }
}

TEntryFailure TExtractionRun::DecodeEntry(TEntryTarget& Target, bool& Cancelled, bool& MacGood)
{
    TEntryDecryption decryption;
    if (FEntry.Encrypted()) {
        decryption.Cipher = &FCipher;
        decryption.AfterDecoding = FOptions.EncryptBeforeCompress;
        if (FOptions.DecryptHook)
            decryption.Hook = [this](uint8_t* Data, int32_t Count) {
                FOptions.DecryptHook(Data, Count, FOptions.Password);
            };
    }
    FPipeline.StartEntry({FEntry.compressed_size(), FEntry.uncompressed_size(), FEntry.compression_method()},
                         Target, std::move(decryption));
    const TEntryOutputGuard outputGuard(FPipeline);
    try {
        TEntryFailure failure = RunDecoder();
        if (IsAesEntry(FEntry))
            MacGood = AuthenticateAesEntry();
        return failure;
    } catch (const ECanceledUnzipToBuffer&) {
        Cancelled = true;
        return {};
    }
}

TEntryFailure TExtractionRun::RunDecoder()
{
    const TCompressionMethod* method = FindCompressionMethod(FEntry.compression_method());
    if (method == nullptr || method->Decoder == nullptr) {
        if (FOutput == nullptr || !FOutput->IsTest())
            FEvents.UnknownMethod();
        return {efNoDecoder, u"unsupported compression method"};
    }
    const TEntryFailure decoding = DecodingFailureOf(
        [&] { method->Decoder(FPipeline, {method->Variant, FEntry.general_purpose_bit_flag()}); });
    // The second stage may still be delivering the output before the
    // decoder stopped: what the target raises there came first.
    const TEntryFailure delivery = DecodingFailureOf([&] { FPipeline.FinishEntry(); });
    return delivery.Fault != efNone ? delivery : decoding;
}

bool TExtractionRun::AuthenticateAesEntry()
{
    // The code covers every byte of the data, also those a decoder that
    // stopped early left unread.
    FPipeline.ReadRestOfEntry();
    uint8_t stored[AesMacLength];
    return FArchive.Read(stored, AesMacLength) == AesMacLength && FCipher.AesCodeMatches(stored);
}

TEntryFailure TExtractionRun::JudgeEntry(TEntryFailure Failure, bool MacGood) const
{
    if (Failure.Fault == efNone)
        Failure = JudgeOutput();
    if (FEntry.Encrypted())
        Failure = JudgeEncryptedEntry(std::move(Failure), MacGood);
    return Failure;
}

TEntryFailure TExtractionRun::JudgeOutput() const
{
    if (FPipeline.EntryBytesOut != FEntry.uncompressed_size())
        return {efSizeMismatch, u"the data is shorter than its stored size"};
    // AES entries that store a CRC of 0 leave the check to their
    // authentication code, which covers the same data.
    const bool crcLeftToMac = IsAesEntry(FEntry) && FEntry.crc32() == 0;
    const uint32_t crc = FPipeline.Crc();
    if (crc != FEntry.crc32() && !crcLeftToMac) {
        char text[64];
        std::snprintf(text, sizeof text, "CRC error (computed %08x, stored %08x)", crc, FEntry.crc32());
        return {efBadCRC, Utf8ToUtf16(text)};
    }
    return {};
}

TEntryFailure TExtractionRun::JudgeEncryptedEntry(TEntryFailure Failure, bool MacGood) const
{
    if (IsAesEntry(FEntry)) {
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

void TExtractionRun::ReportBadPassword(int32_t Index)
{
    if (FEvents.NewPassword(Index, FOptions.Password)) {
        FRetryEntry = true;
        return;
    }
    FEvents.EntrySkipped(srBadPassword, FEntry.directory() + FEntry.filename(), Index);
}

} // namespace tamarack

#include "archive/EntryHeader.h"

#include <algorithm>
#include <vector>

#include <zlib.h>

#include "archive/Helpers.h"
#include "platform/DateTime.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// Host byte with bits 0, 1 and 3 set: the name was written as UTF-8 by a
// host that never uses the OEM code page.
constexpr uint16_t Utf8HostBits = 0x0B00;
// Unix writers store names in the locale's encoding, today UTF-8, without
// setting the UTF-8 flag.
constexpr uint8_t UnixHost = 3;

uint32_t Crc32OfBytes(std::string_view Bytes)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(Bytes.data()), uInt(Bytes.size())));
}

// Both delimiters writers use become ours.
String WithPathDelims(String Path)
{
    std::replace(Path.begin(), Path.end(), u'\\', PathDelim);
    return Path;
}

bool SameIgnoringAsciiCase(std::string_view A, std::string_view B)
{
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

// Strength bytes other than 1 to 3 name no key size we know: no key is
// ever derived for a made-up length.
TEncryptStrength StrengthOf(uint8_t Strength)
{
    switch (Strength) {
    case 1: return esAES128;
    case 2: return esAES192;
    case 3: return esAES256;
    default: return esPKStandard;
    }
}

bool Above16(uint64_t Value) { return Value > 0xFFFE; }
bool Above32(uint64_t Value) { return Value > 0xFFFFFFFE; }

} // namespace

TZipHeaderInfo::TZipHeaderInfo()
{
    Clear();
}

TZipHeaderInfo::TZipHeaderInfo(const central_file_header& crec, const String& FName)
{
    Clear();
    SetFromCentral(crec, FName);
}

TZipHeaderInfo::TZipHeaderInfo(const local_file_header& lrec, const String& FName)
{
    Clear();
    SetFromLocal(lrec, FName);
}

TZipHeaderInfo::~TZipHeaderInfo() = default;

void TZipHeaderInfo::Clear()
{
    Fversion_made_by = 45;
    Fversion_needed_to_extract = 20;
    Fgeneral_purpose_bit_flag = 0;
    Fcompression_method = 8;
    Flast_mod_file_date_time = 0;
    Fcrc32 = 0xFFFFFFFF;
    Fcompressed_size = 0;
    Funcompressed_size = 0;
    Ffilename_length = 0;
    FCextra_field_length = 0;
    FLextra_field_length = 0;
    Ffile_comment_length = 0;
    Fdisk_number_start = 0;
    Frelative_offset = 0;
    Fcentral_offset = 0;
    Finternal_file_attributes = 1;
    Fexternal_file_attributes = 0x20;
    Ffilename.clear();
    Fdirectory.clear();
    FZip64_Extended.reset();
    Ffilecomment.clear();
    FOEMConvert = oemNever;
}

// ---- Reading ----

bool TZipHeaderInfo::ReadCentralFromStream(TStream*& S, const TNewDiskEvent& NewDiskEvent)
{
    const int64_t start = S->Position();
    // The old stream may be gone once a new disk is open (and its address
    // handed to the new one), so what counts is whether the event ran.
    bool onNewDisk = false;
    int64_t restartPos = start;
    // Reads into Bytes, going on at the start of the next disk each time one
    // ends; answers how many came.
    auto readAcross = [&](uint8_t* Bytes, int32_t Count, int32_t Got) {
        while (Got < Count) {
            NewDiskEvent(S);
            if (S == nullptr)
                break;
            onNewDisk = true;
            restartPos = S->Position();
            const int32_t more = ReadFully(*S, Bytes + Got, Count - Got);
            if (more == 0)
                break;
            Got += more;
        }
        return Got;
    };
    uint8_t raw[CentralFileHeaderSize];
    int32_t got = ReadFully(*S, raw, CentralFileHeaderSize);

    // A header cut short at the end of a disk goes on at the start of the
    // next one. With fewer than four bytes left, those bytes need only be
    // the start of the signature.
    const uint8_t sigBytes[4] = {0x50, 0x4B, 0x01, 0x02};
    const bool cutShort = got == 0
        || (got < CentralFileHeaderSize && std::equal(raw, raw + std::min(got, 4), sigBytes));
    if (cutShort && NewDiskEvent)
        got = readAcross(raw, CentralFileHeaderSize, got);

    // Back to where this header began; on a new disk that is where reading
    // started there, since the old stream may be gone.
    auto fail = [&] {
        if (S != nullptr)
            S->Seek(onNewDisk ? restartPos : start, soBeginning);
        return false;
    };
    if (got != CentralFileHeaderSize)
        return fail();
    const central_file_header crec =
        ParseCentralFileHeader(std::span<const uint8_t, CentralFileHeaderSize>(raw, CentralFileHeaderSize));
    if (crec.Signature.Sig != CentralFileHeaderSig)
        return fail();

    // Past the fixed part the header is known to go on: on a set, whatever
    // a disk leaves out is on the next one.
    auto readRest = [&](std::string& Bytes) {
        auto* data = reinterpret_cast<uint8_t*>(Bytes.data());
        const auto count = int32_t(Bytes.size());
        const int32_t read = ReadFully(*S, data, count);
        return (NewDiskEvent ? readAcross(data, count, read) : read) == count;
    };
    std::string name(crec.filename_length, '\0');
    if (!readRest(name))
        return fail();

    ForgetExtraRecords();
    SetFromCentral(crec, DecodeStoredName(name, crec.general_purpose_bit_flag, true, crec.version_made_by));
    Fcentral_offset = start;
    const int64_t extraOffset = S->Position();
    if (NewDiskEvent) {
        // A disk once left cannot be gone back to: the extra field and the
        // comment are read now, and the stream stays after the header.
        std::string extra(FCextra_field_length, '\0');
        std::string comment(Ffile_comment_length, '\0');
        readRest(extra);
        readRest(comment);
        TMemoryStream extraStream;
        extraStream.Write(extra.data(), int32_t(extra.size()));
        extraStream.SetPosition(0);
        ReadExtraFields(extraStream, FCextra_field_length, name);
        Ffilecomment = comment;
    } else if (FCextra_field_length != 0) {
        ReadExtraFields(*S, FCextra_field_length, name);
        S->Seek(extraOffset, soBeginning);
    }

    TakeAesRecord();
    return true;
}

bool TZipHeaderInfo::ReadLocalFromStream(TStream& S)
{
    const int64_t start = S.Position();
    auto fail = [&] {
        S.Seek(start, soBeginning);
        return false;
    };
    uint8_t raw[LocalFileHeaderSize];
    if (ReadFully(S, raw, LocalFileHeaderSize) != LocalFileHeaderSize)
        return fail();
    const local_file_header lrec =
        ParseLocalFileHeader(std::span<const uint8_t, LocalFileHeaderSize>(raw, LocalFileHeaderSize));
    if (lrec.Signature.Sig != LocalFileHeaderSig)
        return fail();

    std::string name(lrec.filename_length, '\0');
    if (ReadFully(S, reinterpret_cast<uint8_t*>(name.data()), lrec.filename_length) != lrec.filename_length)
        return fail();

    ForgetExtraRecords();
    SetFromLocal(lrec, DecodeStoredName(name, lrec.general_purpose_bit_flag, false, 0));
    Frelative_offset = uint32_t(start);

    if (FLextra_field_length != 0) {
        const int64_t afterName = S.Position();
        ReadExtraFields(S, FLextra_field_length, name);
        S.Seek(afterName, soBeginning);
    }
    // A directory rebuilt from local headers has only these to tell an AES
    // entry from a traditionally encrypted one.
    TakeAesRecord();
    return true;
}

void TZipHeaderInfo::TakeAesRecord()
{
    if (Fcompression_method != AesMethod)
        return;
    // Without an AES block the default record stands in: method 0, no AES.
    if (!FAES_Extra)
        FAES_Extra = std::make_unique<AES_Extra_Field>();
    FEncryptionStrength = StrengthOf(FAES_Extra->Strength);
    // Without a key length we know, the entry stays marked as AES: it cannot
    // be decrypted, and is no traditionally encrypted entry either.
    if (FEncryptionStrength != esPKStandard)
        Fcompression_method = FAES_Extra->compression_method;
}

// A header object may be read more than once; extra records and the
// strength of an earlier entry must not stick to the next one.
void TZipHeaderInfo::ForgetExtraRecords()
{
    FZip64_Extended.reset();
    FAES_Extra.reset();
    FUPATH_Extra.reset();
    FEncryptionStrength = esPKStandard;
}

// Names without the UTF-8 flag may be in the OEM code page. A name whose
// bytes survive OEM -> ANSI -> OEM is taken as OEM text; anything else,
// every name from a host that writes UTF-8, and a well-formed UTF-8 name
// from a Unix host is decoded as UTF-8.
String TZipHeaderInfo::DecodeStoredName(std::string_view Bytes, uint16_t Flags, bool FromCentral,
                                        uint16_t MadeBy) const
{
    const bool utf8Host = FromCentral
        && ((MadeBy & Utf8HostBits) == Utf8HostBits || ((MadeBy >> 8) == UnixHost && IsValidUtf8(Bytes)));
    const bool mayBeOem = (Flags & FlagUtf8) == 0 && FOEMConvert == oemFlexible && !utf8Host;
    if (mayBeOem) {
        const RawBytes ansi = OemToAnsi(Bytes);
        if (SameIgnoringAsciiCase(AnsiToOem(ansi), Bytes))
            return WithPathDelims(AnsiToUtf16(ansi));
    }
    return WithPathDelims(FromUtf8(Bytes));
}

void TZipHeaderInfo::ReadExtraFields(TStream& S, uint16_t Length, std::string_view StoredName)
{
    std::vector<uint8_t> area(Length);
    const int32_t got = ReadFully(S, area.data(), Length);
    ParseExtraFields(std::span<const uint8_t>(area.data(), size_t(got)), StoredName);
}

// Every value comes from inside the area; a block whose declared size runs
// past the area gives only what lies inside it. The walk moves on by each
// block's declared size, so bytes a writer left over inside a block are
// never taken for the next block.
void TZipHeaderInfo::ParseExtraFields(std::span<const uint8_t> Area, std::string_view StoredName)
{
    size_t pos = 0;
    while (pos + ExtraBlockHeaderSize <= Area.size()) {
        const uint16_t tag = GetLE16(&Area[pos]);
        const uint16_t size = GetLE16(&Area[pos + 2]);
        const size_t dataStart = pos + ExtraBlockHeaderSize;
        const bool complete = dataStart + size <= Area.size();
        const std::span<const uint8_t> data = Area.subspan(dataStart, std::min<size_t>(size, Area.size() - dataStart));

        if (tag == Zip64ExtraTag) {
            ReadZip64Values(data);
        } else if (tag == UnicodePathExtraTag && complete && size > UnicodePathPrefixSize
                   && GetLE32(&data[1]) == Crc32OfBytes(StoredName)) {
            // An empty or cut-off path would replace a good header name with
            // a wrong one, and so would one a tool left behind when it renamed
            // the entry (its CRC is of the old name): such blocks are ignored.
            FUPATH_Extra = std::make_unique<UPATH_Extra_Field>();
            FUPATH_Extra->Size = size;
            FUPATH_Extra->Version = data[0];
            FUPATH_Extra->NameCRC32 = GetLE32(&data[1]);
            const auto nameBytes = data.subspan(UnicodePathPrefixSize);
            SplitPath(WithPathDelims(
                FromUtf8(std::string_view(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size()))));
        } else if (tag == AesExtraTag && pos + AesExtraFieldSize <= Area.size()
                   && size >= AesExtraFieldSize - ExtraBlockHeaderSize) {
            FAES_Extra = std::make_unique<AES_Extra_Field>(
                ParseAesExtraField(std::span<const uint8_t, AesExtraFieldSize>(&Area[pos], AesExtraFieldSize)));
        }
        pos = dataStart + size;
    }
}

// Values stand in this order, each only for an escaped field; the first
// one that does not fit in the block ends the taking. An escaped field left
// without a value keeps answering its escape value: it is the only number
// the archive gave, and every read is bounded by the stream anyway.
void TZipHeaderInfo::ReadZip64Values(std::span<const uint8_t> Data)
{
    zip64_Extra_Field record;
    record.Size = uint16_t(Data.size());
    bool anyTaken = false;
    size_t at = 0;
    auto next = [&](size_t width, uint64_t escape) -> uint64_t {
        if (at + width > Data.size()) {
            at = Data.size();
            return escape;
        }
        const uint64_t value = width == 8 ? GetLE64(&Data[at]) : GetLE32(&Data[at]);
        at += width;
        anyTaken = true;
        return value;
    };
    if (Funcompressed_size == Escape32)
        record.Uncompressed_Size = next(8, Escape32);
    if (Fcompressed_size == Escape32)
        record.Compressed_Size = next(8, Escape32);
    if (Frelative_offset == Escape32)
        record.Relative_Offset = next(8, Escape32);
    if (Fdisk_number_start == Escape16)
        record.DiskStart = uint32_t(next(4, Escape16));
    if (anyTaken)
        FZip64_Extended = std::make_unique<zip64_Extra_Field>(record);
}

zip64_Extra_Field& TZipHeaderInfo::Zip64Record()
{
    if (!FZip64_Extended)
        FZip64_Extended = std::make_unique<zip64_Extra_Field>();
    return *FZip64_Extended;
}

// ---- Filling from records ----

void TZipHeaderInfo::SetFromCentral(const central_file_header& crec, const String& FName)
{
    Fversion_made_by = crec.version_made_by;
    Fversion_needed_to_extract = crec.version_needed_to_extract;
    Fgeneral_purpose_bit_flag = crec.general_purpose_bit_flag;
    Fcompression_method = crec.compression_method;
    Flast_mod_file_date_time = SanitizeDosDateTime(crec.last_mod_file_date_time);
    Fcrc32 = crec.crc32;
    Fcompressed_size = crec.compressed_size;
    Funcompressed_size = crec.uncompressed_size;
    Ffilename_length = crec.filename_length;
    FCextra_field_length = crec.extra_field_length;
    Ffile_comment_length = crec.file_comment_length;
    Fdisk_number_start = crec.disk_number_start;
    Finternal_file_attributes = crec.internal_file_attributes;
    Fexternal_file_attributes = crec.external_file_attributes;
    Frelative_offset = crec.relative_offset;
    Fcentral_offset = 0;
    SplitPath(FName);
    Ffilecomment.clear();
}

void TZipHeaderInfo::SetFromLocal(const local_file_header& lrec, const String& FName)
{
    Fversion_made_by = 0;
    Fversion_needed_to_extract = lrec.version_needed_to_extract;
    Fgeneral_purpose_bit_flag = lrec.general_purpose_bit_flag;
    Fcompression_method = lrec.compression_method;
    Flast_mod_file_date_time = SanitizeDosDateTime(lrec.last_mod_file_date_time);
    Fcrc32 = lrec.crc32;
    Fcompressed_size = lrec.compressed_size;
    Funcompressed_size = lrec.uncompressed_size;
    Ffilename_length = lrec.filename_length;
    FLextra_field_length = lrec.extra_field_length;
    Ffile_comment_length = 0;
    Fdisk_number_start = 0;
    Finternal_file_attributes = 0;
    Fexternal_file_attributes = 0;
    Frelative_offset = 0;
    Fcentral_offset = 0;
    SplitPath(FName);
    Ffilecomment.clear();
}

void TZipHeaderInfo::SplitPath(const String& Path)
{
    Ffilename = NameOfPath(Path);
    Fdirectory = DirectoryWithSlash(Path);
}

void TZipHeaderInfo::Setdirectory(const String& Value)
{
    Fdirectory = Value;
    if (!Fdirectory.empty() && Fdirectory.back() != PathDelim)
        Fdirectory += PathDelim;
}

void TZipHeaderInfo::SetNewFileComment(const RawBytes& NewComment)
{
    Ffilecomment = NewComment;
    Ffile_comment_length = uint16_t(NewComment.size());
}

void TZipHeaderInfo::SetDateTime(TDateTime DateTime)
{
    Flast_mod_file_date_time = DateTimeToDosDateTime(DateTime);
}

// ---- Derived properties and widening accessors ----

uint16_t TZipHeaderInfo::compression_method() const
{
    return Fcompression_method == AesMethod && FAES_Extra ? FAES_Extra->compression_method : Fcompression_method;
}

bool TZipHeaderInfo::Encrypted() const
{
    return (Fgeneral_purpose_bit_flag & FlagEncrypted) != 0 || Fcompression_method == AesMethod
        || FEncryptionStrength != esPKStandard;
}

// Without a Zip64 record an escaped field answers the escape value itself.
int64_t TZipHeaderInfo::compressed_size() const
{
    return Fcompressed_size == Escape32 && FZip64_Extended ? int64_t(FZip64_Extended->Compressed_Size)
                                                            : Fcompressed_size;
}

void TZipHeaderInfo::Setcompressed_size(int64_t Value)
{
    if (Above32(uint64_t(Value))) {
        Zip64Record().Compressed_Size = uint64_t(Value);
        Fcompressed_size = Escape32;
    } else {
        Fcompressed_size = uint32_t(Value);
    }
}

int64_t TZipHeaderInfo::uncompressed_size() const
{
    return Funcompressed_size == Escape32 && FZip64_Extended ? int64_t(FZip64_Extended->Uncompressed_Size)
                                                              : Funcompressed_size;
}

void TZipHeaderInfo::Setuncompressed_size(int64_t Value)
{
    if (Above32(uint64_t(Value))) {
        Zip64Record().Uncompressed_Size = uint64_t(Value);
        Funcompressed_size = Escape32;
    } else {
        Funcompressed_size = uint32_t(Value);
    }
}

int64_t TZipHeaderInfo::relative_offset() const
{
    return Frelative_offset == Escape32 && FZip64_Extended ? int64_t(FZip64_Extended->Relative_Offset)
                                                            : Frelative_offset;
}

void TZipHeaderInfo::Setrelative_offset(int64_t Value)
{
    if (Above32(uint64_t(Value))) {
        Zip64Record().Relative_Offset = uint64_t(Value);
        Frelative_offset = Escape32;
    } else {
        Frelative_offset = uint32_t(Value);
    }
}

uint32_t TZipHeaderInfo::disk_number_start() const
{
    return Fdisk_number_start == Escape16 && FZip64_Extended ? FZip64_Extended->DiskStart : Fdisk_number_start;
}

void TZipHeaderInfo::Setdisk_number_start(uint32_t Value)
{
    if (Above16(Value)) {
        Zip64Record().DiskStart = Value;
        Fdisk_number_start = Escape16;
    } else {
        Fdisk_number_start = uint16_t(Value);
    }
}

} // namespace tamarack

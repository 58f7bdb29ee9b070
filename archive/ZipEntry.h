#pragma once
// TZipEntry: one entry of an archive's directory as the rest of the program
// sees it, kept small since an archive may hold millions: the 64-bit sizes
// and offset, the real method and the AES key strength are folded in when
// it is made from its header, its path lies in the directory's names, and
// what few entries have (a comment, a damage) lies out of line.

#include <cstdint>
#include <memory>
#include <string_view>

#include "archive/EntryHeader.h"
#include "platform/Types.h"

namespace tamarack {

class TZipEntry {
public:
    TZipEntry() = default;
    // Path is Header's directory and file name as UTF-8, the file name from
    // NameStart on, where it stays for the entry's life (the directory's
    // names).
    TZipEntry(const TZipHeaderInfo& Header, std::string_view Path, uint32_t NameStart);
    TZipEntry(const TZipEntry& Other);
    TZipEntry& operator=(const TZipEntry& Other);
    TZipEntry(TZipEntry&&) noexcept = default;
    TZipEntry& operator=(TZipEntry&&) noexcept = default;
    ~TZipEntry();

    // Empty or ending in '/'.
    String directory() const;
    String filename() const;
    String FullName() const;
    // No file name: a folder entry.
    bool IsFolder() const { return FNameStart == FPathLength; }
    // Directory and file name as UTF-8, as stored among the names.
    std::string_view Path() const { return {FPath, FPathLength}; }

    uint16_t general_purpose_bit_flag() const { return FFlags; }
    // The real method of an AES entry.
    uint16_t compression_method() const { return FMethod; }
    uint32_t last_mod_file_date_time() const { return FDosDateTime; }
    uint32_t crc32() const { return FCrc32; }
    uint32_t external_file_attributes() const { return FExternalAttributes; }
    uint32_t disk_number_start() const { return FDiskStart; }
    int64_t compressed_size() const { return FCompressedSize; }
    void Setcompressed_size(int64_t Value) { FCompressedSize = Value; }
    int64_t uncompressed_size() const { return FUncompressedSize; }
    void Setuncompressed_size(int64_t Value) { FUncompressedSize = Value; }
    int64_t relative_offset() const { return FRelativeOffset; }
    void Setrelative_offset(int64_t Value) { FRelativeOffset = Value; }
    // The name's length in the central header, as stored.
    uint16_t filename_length() const { return FStoredNameLength; }

    bool Encrypted() const;
    TEncryptStrength EncryptionStrength() const { return TEncryptStrength(FState >> StrengthShift); }
    // Marked as AES with a key length that does not exist.
    bool HasUnknownAesStrength() const { return (FState & UnknownAesBit) != 0; }
    // The AES record's strength byte; 0 without one.
    uint8_t AesStrengthByte() const { return FAesStrength; }
    bool HasDescriptor() const { return (FFlags & FlagDescriptor) != 0; }

    bool HasComment() const { return FRare && FRare->CommentLength != 0; }
    uint16_t file_comment_length() const { return FRare ? FRare->CommentLength : 0; }
    // Where the central header lies, to read the comment from; 0 without one.
    int64_t central_offset() const { return FRare ? FRare->CentralOffset : 0; }
    // The comment once read or set; empty before.
    const RawBytes& filecomment() const;
    void SetNewFileComment(const RawBytes& Comment);

    // Why the entry cannot be extracted, as the directory's check found;
    // empty for a sound entry.
    String Damage() const { return FRare ? FRare->Damage : String(); }
    void SetDamage(const String& Value);

private:
    // What only some entries have.
    struct TRare {
        uint16_t CommentLength = 0;
        int64_t CentralOffset = 0;
        RawBytes Comment;
        String Damage;
    };
    static constexpr uint8_t UnknownAesBit = 0x01;
    static constexpr uint8_t StrengthShift = 1;

    TRare& Rare();

    int64_t FCompressedSize = 0;
    int64_t FUncompressedSize = 0;
    int64_t FRelativeOffset = 0;
    const char* FPath = "";
    uint32_t FPathLength = 0;
    // Where the file name starts in the path.
    uint32_t FNameStart = 0;
    std::unique_ptr<TRare> FRare;
    uint32_t FCrc32 = 0;
    uint32_t FDosDateTime = 0;
    uint32_t FExternalAttributes = 0;
    uint32_t FDiskStart = 0;
    uint16_t FFlags = 0;
    uint16_t FMethod = 0;
    uint16_t FStoredNameLength = 0;
    uint8_t FAesStrength = 0;
    // The unknown-AES mark and the key strength.
    uint8_t FState = 0;
};

} // namespace tamarack

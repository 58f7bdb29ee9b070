#pragma once
// TZipHeaderInfo: one local or central header as read. It reads the header,
// decodes the stored name into a directory and a file name, understands the
// Zip64, AES and Unicode-path extra fields, and answers 64-bit sizes and
// offsets whatever the 32-bit fields hold. The directory keeps no header
// record: each entry is folded into a TZipEntry once read.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "archive/ZipRecords.h"
#include "platform/Classes.h"
#include "platform/Stream.h"
#include "platform/Types.h"

namespace tamarack {

enum TEncryptStrength : int32_t { esPKStandard, esAES128, esAES192, esAES256 };
enum TOEMConvert : int32_t { oemNever, oemFlexible };

// Replaces S by the stream of the next disk of a set.
using TNewDiskEvent = std::function<void(TStream*& S)>;

class TZipHeaderInfo {
public:
    TZipHeaderInfo();
    TZipHeaderInfo(const central_file_header& crec, const String& FName);  // InitWithCentral
    TZipHeaderInfo(const local_file_header& lrec, const String& FName);    // InitWithLocal
    ~TZipHeaderInfo();

    void Clear();

    // Reads one central header and its name at the position of S; the stream
    // is left just after the name. With NewDiskEvent (a set of disks) a
    // header cut at the end of a disk is completed from the stream the event
    // puts into S (leaving S as it is when there is no next disk), and the
    // extra field and comment are read too: the stream is left after the
    // whole header. Answers false, with the stream back where the header
    // began, for a short read or a wrong signature.
    bool ReadCentralFromStream(TStream*& S, const TNewDiskEvent& NewDiskEvent = nullptr);
    // Reads one local header and its name; same contract, no disk change.
    bool ReadLocalFromStream(TStream& S);

    // Fill the fields from a record in memory and an already decoded path.
    void SetFromCentral(const central_file_header& crec, const String& FName);
    void SetFromLocal(const local_file_header& lrec, const String& FName);

    void SetNewFileComment(const RawBytes& NewComment);
    void SetDateTime(TDateTime DateTime);

    // ---- Properties ----
    uint16_t version_made_by() const { return Fversion_made_by; }
    void Setversion_made_by(uint16_t Value) { Fversion_made_by = Value; }
    uint16_t version_needed_to_extract() const { return Fversion_needed_to_extract; }
    void Setversion_needed_to_extract(uint16_t Value) { Fversion_needed_to_extract = Value; }
    uint16_t general_purpose_bit_flag() const { return Fgeneral_purpose_bit_flag; }
    void Setgeneral_purpose_bit_flag(uint16_t Value) { Fgeneral_purpose_bit_flag = Value; }
    // The AES record's method when the field holds 99, else the field.
    uint16_t compression_method() const;
    void Setcompression_method(uint16_t Value) { Fcompression_method = Value; }
    uint32_t last_mod_file_date_time() const { return Flast_mod_file_date_time; }
    void Setlast_mod_file_date_time(uint32_t Value) { Flast_mod_file_date_time = Value; }
    uint32_t crc32() const { return Fcrc32; }
    void Setcrc32(uint32_t Value) { Fcrc32 = Value; }

    // Widening accessors: an escaped field answers from the Zip64 record.
    // The setters escape the field and use the Zip64 record for values that
    // do not fit.
    int64_t compressed_size() const;
    void Setcompressed_size(int64_t Value);
    int64_t uncompressed_size() const;
    void Setuncompressed_size(int64_t Value);
    int64_t relative_offset() const;
    void Setrelative_offset(int64_t Value);
    uint32_t disk_number_start() const;
    void Setdisk_number_start(uint32_t Value);

    uint16_t filename_length() const { return Ffilename_length; }
    void Setfilename_length(uint16_t Value) { Ffilename_length = Value; }
    uint16_t Cextra_field_length() const { return FCextra_field_length; }
    void SetCextra_field_length(uint16_t Value) { FCextra_field_length = Value; }
    uint16_t Lextra_field_length() const { return FLextra_field_length; }
    void SetLextra_field_length(uint16_t Value) { FLextra_field_length = Value; }
    uint16_t file_comment_length() const { return Ffile_comment_length; }
    void Setfile_comment_length(uint16_t Value) { Ffile_comment_length = Value; }
    uint16_t internal_file_attributes() const { return Finternal_file_attributes; }
    void Setinternal_file_attributes(uint16_t Value) { Finternal_file_attributes = Value; }
    uint32_t external_file_attributes() const { return Fexternal_file_attributes; }
    void Setexternal_file_attributes(uint32_t Value) { Fexternal_file_attributes = Value; }
    int64_t central_offset() const { return Fcentral_offset; }
    void Setcentral_offset(int64_t Value) { Fcentral_offset = Value; }

    const String& filename() const { return Ffilename; }
    void Setfilename(const String& Value) { Ffilename = Value; }
    // Empty or ending in '/'; the setter appends the '/' when missing.
    const String& directory() const { return Fdirectory; }
    void Setdirectory(const String& Value);
    const RawBytes& filecomment() const { return Ffilecomment; }
    void Setfilecomment(const RawBytes& Value) { SetNewFileComment(Value); }

    TOEMConvert OEMConvert() const { return FOEMConvert; }
    void SetOEMConvert(TOEMConvert Value) { FOEMConvert = Value; }
    TEncryptStrength EncryptionStrength() const { return FEncryptionStrength; }
    void SetEncryptionStrength(TEncryptStrength Value) { FEncryptionStrength = Value; }

    bool HasComment() const { return Ffile_comment_length != 0; }
    bool Encrypted() const;
    // Marked as AES (method 99) with a key length that does not exist.
    bool HasUnknownAesStrength() const
    {
        return Fcompression_method == AesMethod && FEncryptionStrength == esPKStandard;
    }
    bool HasDescriptor() const { return (Fgeneral_purpose_bit_flag & FlagDescriptor) != 0; }
    int32_t LocalSize() const { return LocalFileHeaderSize + Ffilename_length + FLextra_field_length; }
    int32_t CentralSize() const
    {
        return CentralFileHeaderSize + Ffilename_length + FCextra_field_length + Ffile_comment_length;
    }

    // The extra records as read; nullptr when the entry has none.
    const zip64_Extra_Field* Zip64_Extended() const { return FZip64_Extended.get(); }
    const AES_Extra_Field* AES_Extra() const { return FAES_Extra.get(); }
    const UPATH_Extra_Field* UPATH_Extra() const { return FUPATH_Extra.get(); }

private:
    String DecodeStoredName(std::string_view Bytes, uint16_t Flags, bool FromCentral, uint16_t MadeBy) const;
    void SplitPath(const String& Path);
    void ForgetExtraRecords();
    // Reads Length bytes of extra field from S and parses what arrived;
    // StoredName is the header's name as stored, before any decoding.
    void ReadExtraFields(TStream& S, uint16_t Length, std::string_view StoredName);
    void ParseExtraFields(std::span<const uint8_t> Area, std::string_view StoredName);
    // For method 99: the strength and the real method from the AES record.
    void TakeAesRecord();
    void ReadZip64Values(std::span<const uint8_t> Data);
    zip64_Extra_Field& Zip64Record();

    uint16_t Fversion_made_by = 0;
    uint16_t Fversion_needed_to_extract = 0;
    uint16_t Fgeneral_purpose_bit_flag = 0;
    uint32_t Flast_mod_file_date_time = 0;
    uint32_t Fcrc32 = 0;
    uint32_t Fcompressed_size = 0;
    uint32_t Funcompressed_size = 0;
    uint16_t Ffilename_length = 0;
    uint16_t FCextra_field_length = 0;
    uint16_t FLextra_field_length = 0;
    uint16_t Ffile_comment_length = 0;
    uint16_t Fdisk_number_start = 0;
    uint16_t Finternal_file_attributes = 0;
    uint32_t Fexternal_file_attributes = 0;
    uint32_t Frelative_offset = 0;
    int64_t Fcentral_offset = 0;
    String Ffilename;
    String Fdirectory;
    std::unique_ptr<zip64_Extra_Field> FZip64_Extended;
    std::unique_ptr<AES_Extra_Field> FAES_Extra;
    std::unique_ptr<UPATH_Extra_Field> FUPATH_Extra;
    TEncryptStrength FEncryptionStrength = esPKStandard;
    RawBytes Ffilecomment;
    TOEMConvert FOEMConvert = oemNever;
    uint16_t Fcompression_method = 0;
};

} // namespace tamarack

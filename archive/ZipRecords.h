#pragma once
// The on-disk ZIP records: signatures, record layouts with the format's field
// names, extra-field tags and the little-endian readers. Records are packed
// on disk and our structs are not, so every field is read at its offset;
// nothing is ever cast over a buffer.

#include <cstdint>
#include <span>

namespace tamarack {

// ---- Signatures (bytes 50 4B xx yy on disk) ----
inline constexpr uint32_t CentralFileHeaderSig = 0x02014b50;
inline constexpr uint32_t LocalFileHeaderSig = 0x04034b50;
inline constexpr uint32_t EndCentralSig = 0x06054b50;
inline constexpr uint32_t Zip64EndCentralSig = 0x06064b50;
inline constexpr uint32_t Zip64EndCentralLocatorSig = 0x07064b50;
// A data descriptor may start with it.
inline constexpr uint32_t DataDescriptorSig = 0x08074b50;

// ---- Fixed record sizes ----
inline constexpr int32_t LocalFileHeaderSize = 30;
inline constexpr int32_t CentralFileHeaderSize = 46;
inline constexpr int32_t EndOfCentralSize = 22;
// The reader takes exactly this much and ignores any extensible data.
inline constexpr int32_t Zip64EndOfCentralSize = 56;
inline constexpr int32_t Zip64LocatorSize = 20;
// A descriptor with signature and 32-bit CRC and sizes, skipped unread.
inline constexpr int32_t DataDescriptorSize = 16;
inline constexpr int32_t MaxZipCommentLength = 65535;
// Traditional encryption puts this many bytes in front of an entry's data.
inline constexpr int32_t DecryptHeaderSize = 12;

// ---- Escape values: the real value is in a Zip64 record ----
inline constexpr uint32_t Escape32 = 0xFFFFFFFF;
inline constexpr uint16_t Escape16 = 0xFFFF;

// ---- Extra fields ----
inline constexpr uint16_t Zip64ExtraTag = 0x0001;
inline constexpr uint16_t AesExtraTag = 0x9901;
inline constexpr uint16_t UnicodePathExtraTag = 0x7075;
inline constexpr int32_t ExtraBlockHeaderSize = 4;   // tag + data size
inline constexpr int32_t AesExtraFieldSize = 11;     // tag and size included
inline constexpr int32_t UnicodePathPrefixSize = 5;  // version + name CRC

// ---- General-purpose flag bits and methods ----
inline constexpr uint16_t FlagEncrypted = 0x0001;
inline constexpr uint16_t FlagDescriptor = 0x0008;
inline constexpr uint16_t FlagUtf8 = 0x0800;
inline constexpr uint16_t MethodStored = 0;
inline constexpr uint16_t MethodShrunk = 1;
inline constexpr uint16_t MethodReduced1 = 2;  // factors 2 to 4 follow
inline constexpr uint16_t MethodReduced4 = 5;
inline constexpr uint16_t MethodImploded = 6;
inline constexpr uint16_t MethodTokenized = 7;
inline constexpr uint16_t MethodDeflated = 8;
inline constexpr uint16_t MethodDeflate64 = 9;
// Methods of today's writers, decoded by their libraries; bit 1 of an
// LZMA entry's flags says its stream ends with a marker.
inline constexpr uint16_t MethodBzip2 = 12;
inline constexpr uint16_t MethodLzma = 14;
inline constexpr uint16_t MethodZstandardOld = 20;  // as early writers numbered it
inline constexpr uint16_t MethodZstandard = 93;
inline constexpr uint16_t MethodXz = 95;
inline constexpr uint16_t FlagLzmaEndMarker = 0x0002;
inline constexpr uint16_t MethodPpmd = 98;
inline constexpr uint16_t AesMethod = 99;

// The signature of a header: one 32-bit value or its two 16-bit halves.
struct SignatureType {
    uint32_t Sig = 0;
    uint16_t ID1() const { return uint16_t(Sig & 0xFFFF); }
    uint16_t ID2() const { return uint16_t(Sig >> 16); }
};

struct local_file_header {
    SignatureType Signature;
    uint16_t version_needed_to_extract = 0;
    uint16_t general_purpose_bit_flag = 0;
    uint16_t compression_method = 0;
    uint32_t last_mod_file_date_time = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint16_t filename_length = 0;
    uint16_t extra_field_length = 0;
};

struct central_file_header {
    SignatureType Signature;
    uint16_t version_made_by = 0;
    uint16_t version_needed_to_extract = 0;
    uint16_t general_purpose_bit_flag = 0;
    uint16_t compression_method = 0;
    uint32_t last_mod_file_date_time = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint16_t filename_length = 0;
    uint16_t extra_field_length = 0;
    uint16_t file_comment_length = 0;
    uint16_t disk_number_start = 0;
    uint16_t internal_file_attributes = 0;
    uint32_t external_file_attributes = 0;
    uint32_t relative_offset = 0;
};

struct end_of_central {
    uint32_t ID = EndCentralSig;
    uint16_t this_disk = 0;
    uint16_t start_central_disk = 0;
    uint16_t num_entries_this_disk = 0;
    uint16_t num_entries = 0;
    uint32_t size_central = 0;
    uint32_t offset_central = 0;
    uint16_t zip_comment_length = 0;
};

// Defaults are what a new record would be written with.
struct zip64_end_of_central {
    uint32_t ID = Zip64EndCentralSig;
    uint64_t size = 44;
    uint16_t version_made_by = 45;
    uint16_t version_needed = 45;
    uint32_t this_disk = 0;
    uint32_t start_central_disk = 0;
    uint64_t num_entries_this_disk = 0;
    uint64_t num_entries = 0;
    uint64_t size_central = 0;
    uint64_t offset_central = 0;
};

struct zip64_end_of_central_locator {
    uint32_t ID = Zip64EndCentralLocatorSig;
    uint32_t num_disk_start_zip64_end_central = 0;
    uint64_t offset_zip64_end_central = 0;
    uint32_t num_disks = 1;
};

// In memory an entry keeps all four Zip64 values, whichever were stored.
struct zip64_Extra_Field {
    uint16_t Tag = Zip64ExtraTag;
    uint16_t Size = 0;
    uint64_t Uncompressed_Size = 0;
    uint64_t Compressed_Size = 0;
    uint64_t Relative_Offset = 0;
    uint32_t DiskStart = 0;
};

struct AES_Extra_Field {
    uint16_t Tag = AesExtraTag;
    uint16_t Size = 7;
    uint16_t Version = 1;
    uint16_t Vendor_id = 0x4541;  // "AE"
    uint8_t Strength = 0;         // 1, 2, 3: 128-, 192-, 256-bit key
    uint16_t compression_method = 0;
};

struct UPATH_Extra_Field {
    uint16_t Tag = UnicodePathExtraTag;
    uint16_t Size = 0;
    uint8_t Version = 1;
    uint32_t NameCRC32 = 0;
};

// ---- Little-endian field readers ----
inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const uint8_t* p) { return GetLE16(p) | uint32_t(GetLE16(p + 2)) << 16; }
inline uint64_t GetLE64(const uint8_t* p) { return GetLE32(p) | uint64_t(GetLE32(p + 4)) << 32; }

// Record readers. They decode whatever the bytes hold; checking the
// signature is the caller's business, since only it knows what a mismatch means.
local_file_header ParseLocalFileHeader(std::span<const uint8_t, LocalFileHeaderSize> Raw);
central_file_header ParseCentralFileHeader(std::span<const uint8_t, CentralFileHeaderSize> Raw);
end_of_central ParseEndOfCentral(std::span<const uint8_t, EndOfCentralSize> Raw);
zip64_end_of_central ParseZip64EndOfCentral(std::span<const uint8_t, Zip64EndOfCentralSize> Raw);
zip64_end_of_central_locator ParseZip64Locator(std::span<const uint8_t, Zip64LocatorSize> Raw);
AES_Extra_Field ParseAesExtraField(std::span<const uint8_t, AesExtraFieldSize> Raw);

} // namespace tamarack

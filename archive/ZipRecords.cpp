/*
 * Decodes each fixed-size ZIP record from a byte span into its struct, one field at a time at the
 * offset the format gives it, through GetLE16/32/64, so neither alignment nor host byte order
 * matters. The span's static extent makes the caller hand over exactly the record's fixed part.
 * The variable parts that follow are left to the caller, which reads them using the length fields
 * decoded here: the name, the extra field and the comment. No function here checks the signature
 * or any other value.
 */
#include "archive/ZipRecords.h"

namespace tamarack {

// The fields run from offset 0 to 29, and the last two-byte field ends at 30, the full
// LocalFileHeaderSize. The value at 10 is the DOS time in the low half and the DOS date in the
// high half, read as one 32-bit number.
local_file_header ParseLocalFileHeader(std::span<const uint8_t, LocalFileHeaderSize> Raw)
{
    const uint8_t* p = Raw.data();
    local_file_header h;
    h.Signature.Sig = GetLE32(p);
    h.version_needed_to_extract = GetLE16(p + 4);
    h.general_purpose_bit_flag = GetLE16(p + 6);
    h.compression_method = GetLE16(p + 8);
    h.last_mod_file_date_time = GetLE32(p + 10);
    h.crc32 = GetLE32(p + 14);
    h.compressed_size = GetLE32(p + 18);
    h.uncompressed_size = GetLE32(p + 22);
    h.filename_length = GetLE16(p + 26);
    h.extra_field_length = GetLE16(p + 28);
    return h;
}

central_file_header ParseCentralFileHeader(std::span<const uint8_t, CentralFileHeaderSize> Raw)
{
    const uint8_t* p = Raw.data();
    central_file_header h;
    h.Signature.Sig = GetLE32(p);
    h.version_made_by = GetLE16(p + 4);
    h.version_needed_to_extract = GetLE16(p + 6);
    h.general_purpose_bit_flag = GetLE16(p + 8);
    h.compression_method = GetLE16(p + 10);
    h.last_mod_file_date_time = GetLE32(p + 12);
    h.crc32 = GetLE32(p + 16);
    h.compressed_size = GetLE32(p + 20);
    h.uncompressed_size = GetLE32(p + 24);
    h.filename_length = GetLE16(p + 28);
    h.extra_field_length = GetLE16(p + 30);
    h.file_comment_length = GetLE16(p + 32);
    h.disk_number_start = GetLE16(p + 34);
    h.internal_file_attributes = GetLE16(p + 36);
    h.external_file_attributes = GetLE32(p + 38);
    h.relative_offset = GetLE32(p + 42);
    return h;
}

// Entry counts here are 16 bits and sizes 32 bits. A field holding Escape16 or Escape32 comes back
// as that value, and the caller has to take the real one from the Zip64 records.
end_of_central ParseEndOfCentral(std::span<const uint8_t, EndOfCentralSize> Raw)
{
    const uint8_t* p = Raw.data();
    end_of_central r;
    r.ID = GetLE32(p);
    r.this_disk = GetLE16(p + 4);
    r.start_central_disk = GetLE16(p + 6);
    r.num_entries_this_disk = GetLE16(p + 8);
    r.num_entries = GetLE16(p + 10);
    r.size_central = GetLE32(p + 12);
    r.offset_central = GetLE32(p + 16);
    r.zip_comment_length = GetLE16(p + 20);
    return r;
}

zip64_end_of_central ParseZip64EndOfCentral(std::span<const uint8_t, Zip64EndOfCentralSize> Raw)
{
    const uint8_t* p = Raw.data();
    zip64_end_of_central r;
    r.ID = GetLE32(p);
    // The size counts the bytes that follow itself and the signature, so a record with no
    // extensible data holds 44 (56 - 12).
    r.size = GetLE64(p + 4);
    r.version_made_by = GetLE16(p + 12);
    r.version_needed = GetLE16(p + 14);
    r.this_disk = GetLE32(p + 16);
    r.start_central_disk = GetLE32(p + 20);
    r.num_entries_this_disk = GetLE64(p + 24);
    r.num_entries = GetLE64(p + 32);
    r.size_central = GetLE64(p + 40);
    r.offset_central = GetLE64(p + 48);
    return r;
}

zip64_end_of_central_locator ParseZip64Locator(std::span<const uint8_t, Zip64LocatorSize> Raw)
{
    const uint8_t* p = Raw.data();
    zip64_end_of_central_locator r;
    r.ID = GetLE32(p);
    r.num_disk_start_zip64_end_central = GetLE32(p + 4);
    r.offset_zip64_end_central = GetLE64(p + 8);
    r.num_disks = GetLE32(p + 16);
    return r;
}

AES_Extra_Field ParseAesExtraField(std::span<const uint8_t, AesExtraFieldSize> Raw)
{
    const uint8_t* p = Raw.data();
    AES_Extra_Field r;
    r.Tag = GetLE16(p);
    r.Size = GetLE16(p + 2);
    r.Version = GetLE16(p + 4);
    r.Vendor_id = GetLE16(p + 6);
    // Strength is a single byte, which puts the method at the odd offset 9; reading byte by byte
    // makes that harmless.
    r.Strength = p[8];
    r.compression_method = GetLE16(p + 9);
    return r;
}

} // namespace tamarack

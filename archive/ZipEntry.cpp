/*
 * Builds a TZipEntry from a parsed header. Scalar fields are copied, and the unknown-AES mark and
 * the encryption strength are packed into one state byte. The path is not copied: the entry keeps
 * a pointer, its length and where the file name starts. The comment, its length and the central
 * offset, and any damage text, live in a separate record that Rare allocates on first need.
 * Directory, file name and full name are made by splitting the UTF-8 path at the name start.
 */
#include "archive/ZipEntry.h"

#include "archive/ZipRecords.h"
#include "platform/Text.h"

namespace tamarack {

// An archive may hold millions of entries: each byte here is a megabyte there.
static_assert(sizeof(TZipEntry) <= 72);

TZipEntry::TZipEntry(const TZipHeaderInfo& Header, std::string_view Path, uint32_t NameStart)
    : FCompressedSize(Header.compressed_size()),
      FUncompressedSize(Header.uncompressed_size()),
      FRelativeOffset(Header.relative_offset()),
      FPath(Path.data()),
      FPathLength(uint32_t(Path.size())),
      FNameStart(NameStart),
      FCrc32(Header.crc32()),
      FDosDateTime(Header.last_mod_file_date_time()),
      FExternalAttributes(Header.external_file_attributes()),
      FDiskStart(Header.disk_number_start()),
      FFlags(Header.general_purpose_bit_flag()),
      FMethod(Header.compression_method()),
      FStoredNameLength(Header.filename_length()),
      FAesStrength(Header.AES_Extra() ? Header.AES_Extra()->Strength : 0),
      FState(uint8_t((Header.HasUnknownAesStrength() ? UnknownAesBit : 0)
                     | (Header.EncryptionStrength() << StrengthShift)))
{
    // Only entries with a comment get the rare record, so a common entry costs one null pointer.
    if (Header.HasComment()) {
        TRare& rare = Rare();
        rare.CommentLength = Header.file_comment_length();
        rare.CentralOffset = Header.central_offset();
        rare.Comment = Header.filecomment();
    }
}

TZipEntry::TZipEntry(const TZipEntry& Other)
{
    *this = Other;
}

TZipEntry& TZipEntry::operator=(const TZipEntry& Other)
{
    if (this == &Other)
        return *this;
    FCompressedSize = Other.FCompressedSize;
    FUncompressedSize = Other.FUncompressedSize;
    FRelativeOffset = Other.FRelativeOffset;
    FPath = Other.FPath;
    FPathLength = Other.FPathLength;
    FNameStart = Other.FNameStart;
    // The rare record is copied into its own allocation, so copies never share a comment or damage
    // text. A null record stays null, while the path pointer is shared.
    FRare = Other.FRare ? std::make_unique<TRare>(*Other.FRare) : nullptr;
    FCrc32 = Other.FCrc32;
    FDosDateTime = Other.FDosDateTime;
    FExternalAttributes = Other.FExternalAttributes;
    FDiskStart = Other.FDiskStart;
    FFlags = Other.FFlags;
    FMethod = Other.FMethod;
    FStoredNameLength = Other.FStoredNameLength;
    FAesStrength = Other.FAesStrength;
    FState = Other.FState;
    return *this;
}

TZipEntry::~TZipEntry() = default;

String TZipEntry::directory() const
{
    // Example: for the path "a/b/c.txt" with NameStart 4, this gives "a/b/" and filename gives
    // "c.txt".
    return Utf8ToUtf16(Path().substr(0, FNameStart));
}

String TZipEntry::filename() const
{
    return Utf8ToUtf16(Path().substr(FNameStart));
}

String TZipEntry::FullName() const
{
    return Utf8ToUtf16(Path());
}

bool TZipEntry::Encrypted() const
{
    return (FFlags & FlagEncrypted) != 0 || HasUnknownAesStrength() || EncryptionStrength() != esPKStandard;
}

const RawBytes& TZipEntry::filecomment() const
{
    // This shared empty value lets the method return a reference even when there is no rare
    // record.
    static const RawBytes none;
    return FRare ? FRare->Comment : none;
}

void TZipEntry::SetNewFileComment(const RawBytes& Comment)
{
    TRare& rare = Rare();
    rare.Comment = Comment;
    rare.CommentLength = uint16_t(Comment.size());
}

void TZipEntry::SetDamage(const String& Value)
{
    Rare().Damage = Value;
}

TZipEntry::TRare& TZipEntry::Rare()
{
    // Later calls reuse the record, so setting the comment keeps any damage text and the other way
    // round.
    if (!FRare)
        FRare = std::make_unique<TRare>();
    return *FRare;
}

} // namespace tamarack

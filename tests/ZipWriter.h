#pragma once
// Test-only archive writer. It builds valid archives by default and has a
// named knob for every lie a test needs: sizes, CRCs, offsets, counts, extra
// fields, prefixes, missing directories. Never used by the engine itself.
//
//     TZipWriter zip;
//     zip.Entries.push_back(StoredEntry("a.txt", "hello"));
//     zip.Entries.push_back(DeflatedEntry("dir/b.txt", "some text"));
//     zip.Comment = "archive comment";
//     std::string bytes = zip.Bytes();

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "platform/Stream.h"

namespace tamarack {

// ---- Little-endian output and zlib helpers --------------------------------

inline void PutLE16(std::string& out, uint32_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

inline void PutLE32(std::string& out, uint32_t v)
{
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

inline void PutLE64(std::string& out, uint64_t v)
{
    PutLE32(out, uint32_t(v));
    PutLE32(out, uint32_t(v >> 32));
}

inline uint32_t Crc32Of(std::string_view data)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

// Deflate through zlib: WindowBits -15 gives raw data as the deflate method
// stores it, 15 the zlib format; with a preset dictionary when one is given.
inline std::string ZlibDeflate(std::string_view data, int windowBits, int level = Z_DEFAULT_COMPRESSION,
                               std::string_view dictionary = {})
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    if (!dictionary.empty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary.data()), uInt(dictionary.size()));
    std::string out(deflateBound(&zs, uLong(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

// Raw deflate (no zlib header), as the deflate method stores it.
inline std::string RawDeflate(std::string_view data, int level = Z_DEFAULT_COMPRESSION)
{
    return ZlibDeflate(data, -15, level);
}

// ---- Extra-field blocks ----------------------------------------------------

// One block: tag, declared size (defaults to the data's length), data.
inline std::string ExtraBlock(uint16_t tag, std::string_view data,
                              std::optional<uint16_t> declaredSize = std::nullopt)
{
    std::string out;
    PutLE16(out, tag);
    PutLE16(out, declaredSize.value_or(uint16_t(data.size())));
    out.append(data);
    return out;
}

// Zip64 block with the 8-byte values given, in order, and an optional 4-byte disk.
inline std::string Zip64Extra(std::vector<uint64_t> values, std::optional<uint32_t> diskStart = std::nullopt)
{
    std::string data;
    for (uint64_t v : values)
        PutLE64(data, v);
    if (diskStart)
        PutLE32(data, *diskStart);
    return ExtraBlock(0x0001, data);
}

// AES block: strength 1/2/3 = 128/192/256-bit key; method is the real one.
inline std::string AesExtra(uint8_t strength, uint16_t method, uint16_t version = 1)
{
    std::string data;
    PutLE16(data, version);
    data += "AE";
    data.push_back(char(strength));
    PutLE16(data, method);
    return ExtraBlock(0x9901, data);
}

// Unicode-path block holding utf8Path; the version and CRC are not checked by readers.
inline std::string UnicodePathExtra(std::string_view utf8Path, uint32_t nameCrc = 0, uint8_t version = 1)
{
    std::string data;
    data.push_back(char(version));
    PutLE32(data, nameCrc);
    data.append(utf8Path);
    return ExtraBlock(0x7075, data);
}

// ---- Entries and archive ---------------------------------------------------

// 2020-06-15 12:30:00: a valid stamp, so tests see it back unchanged.
inline constexpr uint32_t DefaultDosStamp = 0x50CF63C0;

struct TZipEntryRecipe {
    std::string Name;                     // stored name bytes, written as given
    bool Utf8Flag = false;                // sets general-purpose bit 11
    std::string Data;                     // the bytes stored after the local header
    std::optional<std::string> Content;   // uncompressed content when Data is compressed
    uint16_t Method = 0;
    uint16_t Flags = 0;                   // bit 0 encrypted; bit 3 also writes a descriptor
    uint16_t VersionMadeBy = 20;          // host byte 0 (DOS)
    uint16_t VersionNeeded = 20;
    uint32_t DosStamp = DefaultDosStamp;
    uint16_t InternalAttributes = 0;
    uint32_t ExternalAttributes = 0x20;
    uint16_t DiskNumberStart = 0;
    std::string Extra;                    // raw extra-field bytes, both headers
    std::optional<std::string> LocalExtra; // replaces Extra in the local header only
    std::string Comment;                  // entry comment (central header)

    // Escape both sizes (and the offset in the central header) and put the
    // real values into a Zip64 block written ahead of Extra.
    bool Zip64 = false;

    // Lies. Unset means the true value. They apply to both headers; with
    // bit 3 the local header carries zeros for CRC and sizes, as writers do.
    std::optional<uint32_t> Crc;
    std::optional<uint32_t> CompressedSize;
    std::optional<uint32_t> UncompressedSize;
    std::optional<uint32_t> RelativeOffset;     // central header only
    std::optional<uint16_t> NameLength;         // both headers
    std::optional<uint16_t> CentralExtraLength;
    std::optional<uint16_t> LocalExtraLength;
    std::optional<uint32_t> LocalSignature;
    std::optional<uint32_t> CentralSignature;
    bool DescriptorSignature = true;            // descriptor starts with 50 4B 07 08
};

inline uint32_t TrueCrc(const TZipEntryRecipe& e) { return Crc32Of(e.Content.value_or(e.Data)); }
inline uint64_t TrueUncompressedSize(const TZipEntryRecipe& e) { return e.Content.value_or(e.Data).size(); }

// An entry stored as is.
inline TZipEntryRecipe StoredEntry(std::string name, std::string content)
{
    TZipEntryRecipe e;
    e.Name = std::move(name);
    e.Data = std::move(content);
    return e;
}

// An entry compressed with the deflate method.
inline TZipEntryRecipe DeflatedEntry(std::string name, std::string content)
{
    TZipEntryRecipe e;
    e.Name = std::move(name);
    e.Data = RawDeflate(content);
    e.Content = std::move(content);
    e.Method = 8;
    return e;
}

// A directory entry: no data, DOS directory attribute.
inline TZipEntryRecipe DirectoryEntry(std::string name)
{
    TZipEntryRecipe e;
    e.Name = std::move(name);
    e.ExternalAttributes = 0x10;
    return e;
}

class TZipWriter {
public:
    std::vector<TZipEntryRecipe> Entries;
    std::string Comment;                  // archive comment

    std::string Prefix;                   // bytes before the first entry (an sfx stub)
    // Offsets count from the start of the file; false writes them as if the
    // prefix were absent, as a stub glued on afterwards leaves them.
    bool AdjustOffsetsForPrefix = true;
    std::string Suffix;                   // bytes after the whole trailer

    bool WriteCentral = true;             // false: no central directory
    bool WriteTrailer = true;             // false: no end records at all

    // Writes the Zip64 end record and locator. With EscapeTrailer the end
    // record's counts, size and offset hold their escape values.
    bool Zip64Trailer = false;
    bool EscapeTrailer = true;

    // Lies in the end record (unset: true or escaped value).
    std::optional<uint16_t> ThisDisk, StartCentralDisk, EntriesThisDisk, EntryCount;
    std::optional<uint32_t> CentralSize, CentralOffset;
    std::optional<uint16_t> CommentLength;
    // Lies in the Zip64 end record and locator.
    std::optional<uint32_t> Zip64ThisDisk, Zip64StartCentralDisk;
    std::optional<uint64_t> Zip64EntriesThisDisk, Zip64EntryCount, Zip64CentralSize, Zip64CentralOffset;
    std::optional<uint32_t> Zip64RecordSignature;
    std::optional<uint64_t> LocatorOffset;
    std::optional<uint32_t> LocatorDisk, LocatorDiskCount;

    std::string Bytes() const
    {
        std::string out = Prefix;
        const uint64_t base = AdjustOffsetsForPrefix ? 0 : Prefix.size();
        std::vector<uint64_t> localOffsets;
        for (const TZipEntryRecipe& e : Entries) {
            localOffsets.push_back(out.size() - base);
            WriteLocal(out, e);
        }
        const uint64_t centralStart = out.size() - base;
        if (WriteCentral)
            for (size_t i = 0; i < Entries.size(); ++i)
                WriteCentralHeader(out, Entries[i], localOffsets[i]);
        const uint64_t centralBytes = out.size() - base - centralStart;
        if (WriteTrailer)
            WriteEndRecords(out, base, centralStart, centralBytes);
        out += Suffix;
        return out;
    }

    std::vector<uint8_t> Vector() const
    {
        const std::string b = Bytes();
        return std::vector<uint8_t>(b.begin(), b.end());
    }

    void WriteToFile(const std::filesystem::path& path) const
    {
        const std::string b = Bytes();
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(b.data(), std::streamsize(b.size()));
        if (!f)
            throw std::runtime_error("cannot write " + path.string());
    }

private:
    static uint16_t FlagsOf(const TZipEntryRecipe& e)
    {
        return uint16_t(e.Flags | (e.Utf8Flag ? 0x0800 : 0));
    }

    static std::string Zip64Block(const TZipEntryRecipe& e, bool central, uint64_t offset)
    {
        if (!e.Zip64)
            return {};
        std::vector<uint64_t> values{TrueUncompressedSize(e), e.Data.size()};
        if (central)
            values.push_back(offset);
        return Zip64Extra(values);
    }

    static void WriteLocal(std::string& out, const TZipEntryRecipe& e)
    {
        const bool descriptor = (e.Flags & 0x0008) != 0;
        const std::string extra = Zip64Block(e, false, 0) + e.LocalExtra.value_or(e.Extra);
        const uint32_t escape = e.Zip64 ? 0xFFFFFFFF : 0;
        PutLE32(out, e.LocalSignature.value_or(0x04034b50));
        PutLE16(out, e.Zip64 ? 45 : e.VersionNeeded);
        PutLE16(out, FlagsOf(e));
        PutLE16(out, e.Method);
        PutLE32(out, e.DosStamp);
        PutLE32(out, descriptor ? 0 : e.Crc.value_or(TrueCrc(e)));
        PutLE32(out, descriptor ? escape : e.CompressedSize.value_or(e.Zip64 ? escape : uint32_t(e.Data.size())));
        PutLE32(out, descriptor ? escape
                                : e.UncompressedSize.value_or(e.Zip64 ? escape : uint32_t(TrueUncompressedSize(e))));
        PutLE16(out, e.NameLength.value_or(uint16_t(e.Name.size())));
        PutLE16(out, e.LocalExtraLength.value_or(uint16_t(extra.size())));
        out += e.Name;
        out += extra;
        out += e.Data;
        if (descriptor) {
            if (e.DescriptorSignature)
                PutLE32(out, 0x08074b50);
            PutLE32(out, e.Crc.value_or(TrueCrc(e)));
            if (e.Zip64) {
                PutLE64(out, e.Data.size());
                PutLE64(out, TrueUncompressedSize(e));
            } else {
                PutLE32(out, e.CompressedSize.value_or(uint32_t(e.Data.size())));
                PutLE32(out, e.UncompressedSize.value_or(uint32_t(TrueUncompressedSize(e))));
            }
        }
    }

    static void WriteCentralHeader(std::string& out, const TZipEntryRecipe& e, uint64_t offset)
    {
        const std::string extra = Zip64Block(e, true, offset) + e.Extra;
        const uint32_t escape = 0xFFFFFFFF;
        PutLE32(out, e.CentralSignature.value_or(0x02014b50));
        PutLE16(out, e.VersionMadeBy);
        PutLE16(out, e.Zip64 ? 45 : e.VersionNeeded);
        PutLE16(out, FlagsOf(e));
        PutLE16(out, e.Method);
        PutLE32(out, e.DosStamp);
        PutLE32(out, e.Crc.value_or(TrueCrc(e)));
        PutLE32(out, e.CompressedSize.value_or(e.Zip64 ? escape : uint32_t(e.Data.size())));
        PutLE32(out, e.UncompressedSize.value_or(e.Zip64 ? escape : uint32_t(TrueUncompressedSize(e))));
        PutLE16(out, e.NameLength.value_or(uint16_t(e.Name.size())));
        PutLE16(out, e.CentralExtraLength.value_or(uint16_t(extra.size())));
        PutLE16(out, uint16_t(e.Comment.size()));
        PutLE16(out, e.DiskNumberStart);
        PutLE16(out, e.InternalAttributes);
        PutLE32(out, e.ExternalAttributes);
        PutLE32(out, e.RelativeOffset.value_or(e.Zip64 ? escape : uint32_t(offset)));
        out += e.Name;
        out += extra;
        out += e.Comment;
    }

    void WriteEndRecords(std::string& out, uint64_t base, uint64_t centralStart, uint64_t centralBytes) const
    {
        const uint64_t count = WriteCentral ? Entries.size() : 0;
        const bool escaped = Zip64Trailer && EscapeTrailer;
        if (Zip64Trailer) {
            const uint64_t recordPos = out.size() - base;
            PutLE32(out, Zip64RecordSignature.value_or(0x06064b50));
            PutLE64(out, 44);
            PutLE16(out, 45);
            PutLE16(out, 45);
            PutLE32(out, Zip64ThisDisk.value_or(0));
            PutLE32(out, Zip64StartCentralDisk.value_or(0));
            PutLE64(out, Zip64EntriesThisDisk.value_or(count));
            PutLE64(out, Zip64EntryCount.value_or(count));
            PutLE64(out, Zip64CentralSize.value_or(centralBytes));
            PutLE64(out, Zip64CentralOffset.value_or(centralStart));
            PutLE32(out, 0x07064b50);
            PutLE32(out, LocatorDisk.value_or(0));
            PutLE64(out, LocatorOffset.value_or(recordPos));
            PutLE32(out, LocatorDiskCount.value_or(1));
        }
        PutLE32(out, 0x06054b50);
        PutLE16(out, ThisDisk.value_or(escaped ? 0xFFFF : 0));
        PutLE16(out, StartCentralDisk.value_or(escaped ? 0xFFFF : 0));
        PutLE16(out, EntriesThisDisk.value_or(escaped ? 0xFFFF : uint16_t(count)));
        PutLE16(out, EntryCount.value_or(escaped ? 0xFFFF : uint16_t(count)));
        PutLE32(out, CentralSize.value_or(escaped ? 0xFFFFFFFF : uint32_t(centralBytes)));
        PutLE32(out, CentralOffset.value_or(escaped ? 0xFFFFFFFF : uint32_t(centralStart)));
        PutLE16(out, CommentLength.value_or(uint16_t(Comment.size())));
        out += Comment;
    }
};

// Replaces the stream's contents with bytes and rewinds it.
inline void LoadStream(TMemoryStream& stream, std::string_view bytes)
{
    stream.Clear();
    stream.Write(bytes.data(), int32_t(bytes.size()));
    stream.SetPosition(0);
}

} // namespace tamarack

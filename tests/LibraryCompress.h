#pragma once
// Test-only writers of the methods that libraries or tools encode: each
// answers the bytes an archive stores for the method. No common tool writes
// XZ or Zstandard entries, so the tests and write_method_archives make those
// here.

#include <lzma.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "archive/ZipRecords.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

namespace tamarack {

// bzip2 comes from the command-line tool (a package the scripts install),
// with blocks of Level times 100,000 bytes.
inline std::string Bzip2Compress(std::string_view Data, int Level = 9)
{
    TTempDir temp;
    const std::filesystem::path in = temp.Path() / "in", out = temp.Path() / "in.bz2";
    std::ofstream(in, std::ios::binary).write(Data.data(), std::streamsize(Data.size()));
    const std::string command = "bzip2 -" + std::to_string(Level) + " '" + in.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("bzip2 compression failed");
    std::ifstream file(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs Data through an encoder already set up on Stream.
inline std::string LzmaEncode(lzma_stream& Stream, std::string_view Data)
{
    // Raw LZMA has no stored blocks: noise grows by a few percent.
    std::string out(Data.size() + Data.size() / 8 + 1024, '\0');
    Stream.next_in = reinterpret_cast<const uint8_t*>(Data.data());
    Stream.avail_in = Data.size();
    Stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    Stream.avail_out = out.size();
    const lzma_ret result = lzma_code(&Stream, LZMA_FINISH);
    out.resize(Stream.total_out);
    lzma_end(&Stream);
    if (result != LZMA_STREAM_END)
        throw std::runtime_error("LZMA compression failed");
    return out;
}

// How the tests' LZMA streams are made: the literal coder's lc and lp, the
// position bits pb, the dictionary and whether the stream ends with a marker.
struct TLzmaShape {
    uint32_t LiteralContextBits = 3;
    uint32_t LiteralPositionBits = 0;
    uint32_t PositionBits = 2;
    uint32_t DictionarySize = 1 << 20;
    bool EndMarker = true;
};

// The LZMA method's data: the 4-byte header (version 9.20, properties
// size 5), the properties and the raw stream made with Options.
inline std::string LzmaZipCompressOptions(std::string_view Data, lzma_options_lzma& Options, bool EndMarker)
{
    // The extended filter leaves the marker out.
    lzma_filter filters[2] = {{EndMarker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &Options},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t properties[5];
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK
        || lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw std::runtime_error("LZMA encoder setup failed");
    return std::string("\x09\x14\x05\x00", 4) + std::string(reinterpret_cast<char*>(properties), 5)
        + LzmaEncode(stream, Data);
}

// With a preset's options; the stream ends with a marker.
inline std::string LzmaZipCompress(std::string_view Data, uint32_t Preset = 6)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, Preset);
    return LzmaZipCompressOptions(Data, options, true);
}

// A preset's options with the shape's values.
inline std::string LzmaZipCompress(std::string_view Data, const TLzmaShape& Shape)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.lc = Shape.LiteralContextBits;
    options.lp = Shape.LiteralPositionBits;
    options.pb = Shape.PositionBits;
    options.dict_size = Shape.DictionarySize;
    options.ext_flags = 0;
    return LzmaZipCompressOptions(Data, options, Shape.EndMarker);
}

// LzmaZipCompress's data with its properties naming a dictionary of
// NamedSize bytes: a decoder allocates what the header names, though no
// match reaches further back than the writer's own dictionary.
inline std::string LzmaZipCompressNaming(std::string_view Data, uint32_t NamedSize)
{
    std::string zipped = LzmaZipCompress(Data);
    // After the 4-byte header and the lc/lp/pb byte, little-endian.
    for (int i = 0; i < 4; ++i)
        zipped[5 + i] = char(NamedSize >> (8 * i));
    return zipped;
}

inline std::string XzCompress(std::string_view Data)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_easy_encoder(&stream, 6, LZMA_CHECK_CRC64) != LZMA_OK)
        throw std::runtime_error("XZ encoder setup failed");
    return LzmaEncode(stream, Data);
}

inline std::string ZstdCompress(std::string_view Data)
{
    std::string out(ZSTD_compressBound(Data.size()), '\0');
    const size_t size = ZSTD_compress(out.data(), out.size(), Data.data(), Data.size(), 19);
    if (ZSTD_isError(size))
        throw std::runtime_error("Zstandard compression failed");
    out.resize(size);
    return out;
}

// An entry of one of the methods above; LZMA entries carry the marker flag.
inline TZipEntryRecipe LibraryEntry(std::string Name, std::string Content, uint16_t Method)
{
    TZipEntryRecipe e;
    e.Name = std::move(Name);
    switch (Method) {
    case MethodBzip2: e.Data = Bzip2Compress(Content); break;
    case MethodLzma: e.Data = LzmaZipCompress(Content); e.Flags = FlagLzmaEndMarker; break;
    case MethodXz: e.Data = XzCompress(Content); break;
    case MethodZstandard:
    case MethodZstandardOld: e.Data = ZstdCompress(Content); break;
    default: throw std::invalid_argument("not a library method");
    }
    e.Content = std::move(Content);
    e.Method = Method;
    e.VersionNeeded = 63;
    return e;
}

} // namespace tamarack

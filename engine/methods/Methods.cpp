// The method table and what reads it by number.
#include "engine/methods/Methods.h"

#include <array>

#include "archive/ZipRecords.h"
#include "engine/methods/Decoders.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// Sized by its rows, so that a method is added by its row alone.
constexpr auto CompressionMethods = std::to_array<TCompressionMethod>({
    {MethodStored, u"STOR", &CopyStoredData},
    {MethodShrunk, u"SHR", &DecodeShrunk},
    {MethodReduced1, u"RED1", &DecodeReduced, 1},
    {MethodReduced1 + 1, u"RED2", &DecodeReduced, 2},
    {MethodReduced1 + 2, u"RED3", &DecodeReduced, 3},
    {MethodReduced4, u"RED4", &DecodeReduced, 4},
    {MethodImploded, u"IMP", &DecodeImploded},
    {MethodTokenized, u"TOK", nullptr},
    {MethodDeflated, u"DEF", &DecodeDeflated},
    {MethodDeflate64, u"DF64", &DecodeDeflate64},
    // Methods of today's writers: bzip2 and LZMA by our own decoders, the
    // others by their libraries.
    {MethodBzip2, u"BZ2", &DecodeBzip2, 0, true},
    {MethodLzma, u"LZMA", &DecodeLzma},
    {MethodZstandardOld, u"ZSTD", &DecodeZstandard},
    {MethodZstandard, u"ZSTD", &DecodeZstandard},
    {MethodXz, u"XZ", &DecodeXz},
    // Our own decoder: no packaged library reads PPMd.
    {MethodPpmd, u"PPMD", &DecodePpmd},
});

} // namespace

const TCompressionMethod* FindCompressionMethod(uint16_t Number)
{
    for (const TCompressionMethod& method : CompressionMethods)
        if (method.Number == Number)
            return &method;
    return nullptr;
}

String MethodName(uint16_t Method)
{
    const TCompressionMethod* method = FindCompressionMethod(Method);
    return method != nullptr ? String(method->Name) : IntToStr(Method);
}

} // namespace tamarack

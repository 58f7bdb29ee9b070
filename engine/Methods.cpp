// The method table and what reads it by number.
#include "engine/Methods.h"

#include <array>

#include "archive/ZipRecords.h"
#include "engine/ExtractContext.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// Sized by its rows, so that a method is added by its row alone.
constexpr auto CompressionMethods = std::to_array<TCompressionMethod>({
    {MethodStored, u"STOR", &ExtractContext::CopyStored},
    {MethodShrunk, u"SHR", &ExtractContext::DecodeShrunk},
    {MethodReduced1, u"RED1", &ExtractContext::DecodeReduced},
    {MethodReduced1 + 1, u"RED2", &ExtractContext::DecodeReduced},
    {MethodReduced1 + 2, u"RED3", &ExtractContext::DecodeReduced},
    {MethodReduced4, u"RED4", &ExtractContext::DecodeReduced},
    {MethodImploded, u"IMP", &ExtractContext::DecodeImploded},
    {MethodTokenized, u"TOK", nullptr},
    {MethodDeflated, u"DEF", &ExtractContext::InflateEntry},
    {MethodDeflate64, u"DF64", &ExtractContext::DecodeDeflate64},
    // Methods of today's writers, decoded by their libraries.
    {MethodBzip2, u"BZ2", &ExtractContext::DecodeBzip2},
    {MethodLzma, u"LZMA", &ExtractContext::DecodeLzma},
    {MethodZstandardOld, u"ZSTD", &ExtractContext::DecodeZstandard},
    {MethodZstandard, u"ZSTD", &ExtractContext::DecodeZstandard},
    {MethodXz, u"XZ", &ExtractContext::DecodeXz},
    // Our own decoder: no packaged library reads PPMd.
    {MethodPpmd, u"PPMD", &ExtractContext::DecodePpmd},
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

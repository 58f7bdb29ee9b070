// The method table and what reads it by number.
#include "engine/Methods.h"

#include <array>

#include "archive/ZipRecords.h"
#include "engine/ExtractContext.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr std::array<TCompressionMethod, 9> CompressionMethods{{
    {MethodStored, u"STOR", &ExtractContext::CopyStored},
    {MethodShrunk, u"SHR", &ExtractContext::DecodeShrunk},
    {MethodReduced1, u"RED1", &ExtractContext::DecodeReduced},
    {MethodReduced1 + 1, u"RED2", &ExtractContext::DecodeReduced},
    {MethodReduced1 + 2, u"RED3", &ExtractContext::DecodeReduced},
    {MethodReduced4, u"RED4", &ExtractContext::DecodeReduced},
    {MethodImploded, u"IMP", &ExtractContext::DecodeImploded},
    {MethodTokenized, u"TOK", nullptr},
    {MethodDeflated, u"DEF", &ExtractContext::InflateEntry},
}};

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

#pragma once
// The compression methods the component knows: number, name in listings and
// decoder. Dispatch, listings and the no-decoder path all read this one
// table, so a method is added in one place.

#include <cstdint>

#include "platform/Types.h"

namespace tamarack {

struct ExtractContext;

// Decodes the current entry through the context's pipeline.
using TMethodDecoder = void (ExtractContext::*)();

struct TCompressionMethod {
    uint16_t Number;
    const char16_t* Name;    // as listings show it
    TMethodDecoder Decoder;  // null: the method is known but not decoded
};

// The method numbered Number; null for a number the table does not hold.
const TCompressionMethod* FindCompressionMethod(uint16_t Number);

// The short name of a compression method as listings show it ("STOR",
// "DEF" ...); the number itself for a method without a name.
String MethodName(uint16_t Method);

} // namespace tamarack

#pragma once
// The compression methods the component knows: number, name in listings and
// decoder. Dispatch, listings and the no-decoder path all read this one
// table, so a method is added in one place.

#include <cstdint>

#include "platform/Types.h"

namespace tamarack {

class TEntryPipeline;

// What a decoder is told besides the entry's data: its method's variant
// (the compression factor of the reduce methods, from the method's row)
// and the entry's general-purpose flags.
struct TDecoderParams {
    uint16_t Variant = 0;
    uint16_t Flags = 0;
};

// Decodes the entry the pipeline has started, from its compressed data
// into its output window.
using TMethodDecoder = void (*)(TEntryPipeline& Pipe, const TDecoderParams& Params);

struct TCompressionMethod {
    uint16_t Number;
    const char16_t* Name;    // as listings show it
    TMethodDecoder Decoder;  // null: the method is known but not decoded
    uint16_t Variant = 0;
    // The decoder spreads one entry over the cores itself; its caller's
    // thread, which only writes, needs no second stage beside it.
    bool UsesTheCores = false;
};

// The method numbered Number; null for a number the table does not hold.
const TCompressionMethod* FindCompressionMethod(uint16_t Number);

// The short name of a compression method as listings show it ("STOR",
// "DEF" ...); the number itself for a method without a name.
String MethodName(uint16_t Method);

} // namespace tamarack

#pragma once
// Engine-internal: how ZLibDecompressBuffer sizes its block.

#include <cstdint>

namespace tamarack {

// The first size and the growth step of ZLibDecompressBuffer's block when
// no estimate is given: the input size rounded up to a multiple of 256.
int64_t DecompressBlockStep(int64_t InSize);

} // namespace tamarack

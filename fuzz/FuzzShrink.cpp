// Shrunk entries: three bytes of entry size, then the compressed data.
#include "fuzz/FuzzDecoder.h"

#include "archive/ZipRecords.h"

using namespace tamarack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < fuzz::EntrySizeBytes)
        return 0;
    fuzz::DecodeTwice(Data + fuzz::EntrySizeBytes, Size - fuzz::EntrySizeBytes, MethodShrunk, 0,
                      fuzz::EntrySizeFrom(Data), &DecodeShrunk);
    return 0;
}

// Reduced entries: a byte choosing the compression factor, three bytes of
// entry size, then the compressed data.
#include "fuzz/FuzzDecoder.h"

#include "archive/ZipRecords.h"

using namespace tamarack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1 + fuzz::EntrySizeBytes)
        return 0;
    const uint16_t method = uint16_t(MethodReduced1 + Data[0] % 4);
    fuzz::DecodeTwice(Data + 1 + fuzz::EntrySizeBytes, Size - 1 - fuzz::EntrySizeBytes, method, 0,
                      fuzz::EntrySizeFrom(Data + 1), &DecodeReduced);
    return 0;
}

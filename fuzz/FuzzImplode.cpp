// Imploded entries: a byte whose bits 1 and 2 are the entry's flags
// (dictionary size, literal tree), three bytes of entry size, then the
// compressed data.
#include "fuzz/FuzzDecoder.h"

#include "archive/ZipRecords.h"

using namespace tamarack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1 + fuzz::EntrySizeBytes)
        return 0;
    const uint16_t flags = Data[0] & 0x06;
    fuzz::DecodeTwice(Data + 1 + fuzz::EntrySizeBytes, Size - 1 - fuzz::EntrySizeBytes,
                      MethodImploded, flags, fuzz::EntrySizeFrom(Data + 1),
                      &DecodeImploded);
    return 0;
}

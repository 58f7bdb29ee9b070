// LZMA entries: a byte whose bit 1 is the entry's end-marker flag, three
// bytes of entry size, then the compressed data (the method's header,
// properties and stream). The properties stay as the input has them: the
// dictionary is never larger than the entry, at most 1 MiB here.
#include "fuzz/FuzzDecoder.h"

#include "archive/ZipRecords.h"

using namespace tamarack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1 + fuzz::EntrySizeBytes)
        return 0;
    const uint16_t flags = Data[0] & FlagLzmaEndMarker;
    fuzz::DecodeTwice(Data + 1 + fuzz::EntrySizeBytes, Size - 1 - fuzz::EntrySizeBytes, MethodLzma, flags,
                      fuzz::EntrySizeFrom(Data + 1), &DecodeLzma);
    return 0;
}

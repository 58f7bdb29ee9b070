// PPMd entries: three bytes of entry size, then the compressed data, whose
// first two bytes are the model's header. Its memory size is cut to 1 or
// 2 MiB: runs stay fast, and short inputs already fill the model, so that
// restarting and cutting it down are reached. Order and restoration method
// stay as the input has them.
#include "fuzz/FuzzDecoder.h"

#include <vector>

#include "archive/ZipRecords.h"

using namespace tamarack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < fuzz::EntrySizeBytes)
        return 0;
    std::vector<uint8_t> entry(Data + fuzz::EntrySizeBytes, Data + Size);
    if (entry.size() >= 2) {
        entry[0] &= 0x1F;  // memory bits 5 to 7
        entry[1] &= 0xF0;  // memory bits 8 to 11
    }
    fuzz::DecodeTwice(entry.data(), entry.size(), MethodPpmd, 0, fuzz::EntrySizeFrom(Data),
                      &DecodePpmd);
    return 0;
}

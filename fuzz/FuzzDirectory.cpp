// Reads the input's directory in each incomplete-archive mode and asks
// everything the component answers about it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzCommon.h"
#include "platform/Exceptions.h"

using namespace tamarack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    for (TIncompleteZipMode mode : {izAssumeMulti, izAssumeBad, izAssumeNotAZip}) {
        TMemoryStream stream;
        fuzz::LoadInput(stream, Data, Size);
        TOttar zip(nullptr);
        zip.SetArchiveStream(&stream);
        zip.SetIncompleteZipMode(mode);
        try {
            zip.ReadZip();
            fuzz::QueryEntries(zip);
            zip.Sort(ByName);
            fuzz::QueryEntries(zip);
        } catch (const Exception&) {
        }
    }
    return 0;
}

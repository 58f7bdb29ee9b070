// Reads a set of disks: the input is the parts of a split set, which are
// written side by side as files, read as one archive and tested.
//
// Input: one byte whose low three bits give the number of cuts, that many
// 16-bit little-endian lengths of the parts before the last, then the
// parts one after the other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzCommon.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

using namespace tamarack;

namespace {

const std::string& SetFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/tamarack-fuzz-set-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    return folder;
}

void WritePart(int Number, bool Last, const uint8_t* Data, size_t Size)
{
    char name[32];
    std::snprintf(name, sizeof name, Last ? "/set.zip" : "/set.z%02d", Number);
    FILE* file = std::fopen((SetFolder() + name).c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (Size > 0)
        std::fwrite(Data, 1, Size, file);
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const int cuts = Data[0] & 7;
    size_t at = 1 + 2 * size_t(cuts);
    if (Size < at)
        return 0;
    for (int i = 0; i < cuts; ++i) {
        const size_t length = std::min<size_t>(Data[1 + 2 * i] | Data[2 + 2 * i] << 8, Size - at);
        WritePart(i + 1, false, Data + at, length);
        at += length;
    }
    WritePart(cuts + 1, true, Data + at, Size - at);
    // A part from an earlier input must not stand in for a missing one.
    for (int stale = cuts + 1; stale <= 8; ++stale) {
        char name[32];
        std::snprintf(name, sizeof name, "/set.z%02d", stale);
        ::unlink((SetFolder() + name).c_str());
    }

    TOttar zip(nullptr);
    zip.SetZipName(Utf8ToUtf16(SetFolder() + "/set.zip"));
    zip.SetMemoryBudget(fuzz::FuzzMemoryBudget());
    zip.SetPassword("Geheim!");
    try {
        zip.ReadZip();
        fuzz::QueryEntries(zip);
        zip.CheckArchive();
    } catch (const Exception&) {
    }
    return 0;
}

#pragma once
// Shared by the fuzz targets: the input as an archive stream and the reads
// every target runs on it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Ottar.h"
#include "platform/Stream.h"
#include "platform/StringList.h"

namespace tamarack::fuzz {

// The memory budget of the fuzzed runs: as large as one allocation may be
// under run.sh's -malloc_limit_mb, so that an input naming a larger
// dictionary is refused as the budget refuses it, not reported.
inline const std::shared_ptr<TMemoryBudget>& FuzzMemoryBudget()
{
    static const std::shared_ptr<TMemoryBudget> budget = std::make_shared<TMemoryBudget>(uint64_t(256) << 20);
    return budget;
}

inline void LoadInput(TMemoryStream& Stream, const uint8_t* Data, size_t Size)
{
    if (Size > 0)
        Stream.Write(Data, int32_t(Size));
    Stream.Seek(0, soBeginning);
}

// Every entry query, the comments and the list; the designed errors are
// left to the caller.
inline void QueryEntries(TOttar& Zip)
{
    const int32_t count = Zip.Count();
    for (int32_t i = 0; i < count; ++i) {
        (void)Zip.EntryFileName(i);
        (void)Zip.EntryPathName(i);
        (void)Zip.EntryFullName(i);
        (void)Zip.EntryDateTime(i);
        (void)Zip.EntryUncompressedSize(i);
        (void)Zip.EntryEncrypted(i);
        (void)Zip.EntryComment(i);
        (void)Zip.EntryDecryptHeader(i);
    }
    (void)Zip.ZipHasComment();
    (void)Zip.ZipComment();
    (void)Zip.isZip64();
    TStringList list;
    Zip.FillList(list);
}

} // namespace tamarack::fuzz

// Engine-internal header: a decompression library's streaming decoder as
// the one loop that drives every library-decoded method sees it
// (TEntryPipeline::RunLibraryDecoder in LibraryDecoding.cpp).
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace tamarack {

// Bytes a library reads from or writes into, moved on as it goes.
struct TByteSpan {
    uint8_t* Data = nullptr;
    uint32_t Size = 0;

    void Advance(uint32_t Count)
    {
        Data += Count;
        Size -= Count;
    }
};

class TLibraryDecoder {
public:
    // DataName names the data in causes: "XZ", "Zstandard" ...
    explicit TLibraryDecoder(const char16_t* ADataName) : DataName(ADataName) {}
    virtual ~TLibraryDecoder() = default;
    TLibraryDecoder(const TLibraryDecoder&) = delete;
    TLibraryDecoder& operator=(const TLibraryDecoder&) = delete;

    // Decodes from Input into Output, moving both on; true once the stream
    // has ended and all its output is out. Raises EEntryDataError for
    // damaged data (through DamagedData).
    virtual bool Decode(TByteSpan& Input, TByteSpan& Output) = 0;

    // Raises EEntryDataError: "invalid NAME data", with ": Detail" when given.
    [[noreturn]] void DamagedData(const String& Detail = String()) const;

    const char16_t* const DataName;
};

} // namespace tamarack

#include "engine/Crc32.h"

#include <libdeflate.h>

namespace tamarack {

void UpdateCrc32(uint32_t& Crc, const uint8_t* Buffer, int64_t Count)
{
    if (Count <= 0)
        return;
    // The library takes and returns the finished (complemented) value.
    Crc = ~libdeflate_crc32(~Crc, Buffer, static_cast<size_t>(Count));
}

} // namespace tamarack

#include "engine/Crc32.h"

#include <isa-l/crc.h>

namespace tamarack {

void UpdateCrc32(uint32_t& Crc, const uint8_t* Buffer, int64_t Count)
{
    if (Count <= 0)
        return;
    // The library takes and returns the finished (complemented) value and
    // counts in 64 bits.
    Crc = ~crc32_gzip_refl(~Crc, Buffer, static_cast<uint64_t>(Count));
}

} // namespace tamarack

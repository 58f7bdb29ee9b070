#include "engine/Crc32.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/PipelineRig.h"
#include "tests/TestSupport.h"

namespace tamarack {
namespace {

// The bulk update and the byte step must give the format's CRC for any
// length, also when a running register is continued piece by piece.
TEST(Crc32, BulkUpdateAndByteStepAgreeWithTheFormat)
{
    const std::string data = NoiseBytes(1000);
    for (size_t length : {size_t(0), size_t(1), size_t(3), size_t(64), size_t(1000)}) {
        SCOPED_TRACE(length);
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
        uint32_t stepped = 0xFFFFFFFF;
        for (size_t i = 0; i < length; ++i)
            stepped = Crc32Step(bytes[i], stepped);
        uint32_t bulk = 0xFFFFFFFF;
        UpdateCrc32(bulk, bytes, int64_t(length / 2));
        UpdateCrc32(bulk, bytes + length / 2, int64_t(length - length / 2));
        EXPECT_EQ(~stepped, ReferenceCrc(data.substr(0, length)));
        EXPECT_EQ(bulk, stepped);
    }
    EXPECT_EQ(~Crc32Step('a', 0xFFFFFFFF), 0xE8B7BE43u);  // the CRC-32 of "a"
    uint32_t untouched = 0x12345678;
    UpdateCrc32(untouched, nullptr, -5);
    EXPECT_EQ(untouched, 0x12345678u);
}

} // namespace
} // namespace tamarack

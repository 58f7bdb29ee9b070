#pragma once
// A writer of bit streams, least significant bit first, as the decoders
// read them.

#include <cstdint>
#include <string>

namespace tamarack {

class TBitWriter {
public:
    // The low Count bits of Value, lowest first.
    TBitWriter& Put(uint32_t Value, int32_t Count)
    {
        for (int32_t i = 0; i < Count; ++i) {
            if (FBits % 8 == 0)
                FBytes.push_back('\0');
            if ((Value >> i) & 1)
                FBytes.back() = char(FBytes.back() | (1 << (FBits % 8)));
            ++FBits;
        }
        return *this;
    }
    // Every byte of Bytes in 8 bits.
    TBitWriter& PutBytes(const std::string& Bytes)
    {
        for (char c : Bytes)
            Put(uint8_t(c), 8);
        return *this;
    }
    // Count zero bits at once.
    TBitWriter& PutZeros(int64_t Count)
    {
        FBits += Count;
        FBytes.resize(size_t((FBits + 7) / 8), '\0');
        return *this;
    }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
    int64_t FBits = 0;
};

} // namespace tamarack

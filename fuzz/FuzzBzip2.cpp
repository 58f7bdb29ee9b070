// bzip2 data as one entry's: decoded on one thread and on three, which must
// agree byte for byte and on the error. The output is only hashed, as a
// small input can ask for a great deal of it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/methods/Bzip2Decoder.h"

using namespace tamarack;

namespace {

class TInputSource final : public bzip2::TSource {
public:
    TInputSource(const uint8_t* AData, size_t ASize) : Data(AData), Size(ASize) {}
    // Odd piece sizes, so that marks straddle reads.
    size_t Read(uint8_t* Dest, size_t Count) override
    {
        const size_t n = std::min({Count, Size - Pos, size_t(1000)});
        std::memcpy(Dest, Data + Pos, n);
        Pos += n;
        return n;
    }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
};

class THashSink final : public bzip2::TSink {
public:
    void Write(const uint8_t* Data, size_t Size) override
    {
        for (size_t i = 0; i < Size; ++i)
            Hash = (Hash ^ Data[i]) * 0x100000001B3ull;
        Length += Size;
    }
    uint64_t Hash = 0xCBF29CE484222325ull;
    uint64_t Length = 0;
};

struct TOutcome {
    uint64_t Hash;
    uint64_t Length;
    std::string Error;
};

TOutcome DecodeWith(const uint8_t* Data, size_t Size, int32_t Threads)
{
    TInputSource source(Data, Size);
    THashSink sink;
    std::string error;
    try {
        bzip2::Decode(source, sink, Threads);
    } catch (const bzip2::EDataError& e) {
        error = e.what();
    }
    return {sink.Hash, sink.Length, error};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const TOutcome alone = DecodeWith(Data, Size, 1);
    const TOutcome shared = DecodeWith(Data, Size, 3);
    if (alone.Hash != shared.Hash || alone.Length != shared.Length || alone.Error != shared.Error) {
        std::fprintf(stderr, "FUZZ: one thread gave %llu bytes (%s), three %llu (%s)\n",
                     static_cast<unsigned long long>(alone.Length), alone.Error.c_str(),
                     static_cast<unsigned long long>(shared.Length), shared.Error.c_str());
        std::abort();
    }
    return 0;
}

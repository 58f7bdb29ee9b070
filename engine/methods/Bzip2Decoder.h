#pragma once
// Decodes the bzip2 data of one entry (one stream or several in a row) with
// its blocks spread over threads, handing each block's bytes on in order.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tamarack::bzip2 {

// Where the compressed bytes come from.
class TSource {
public:
    virtual ~TSource() = default;
    // Up to Count bytes into Dest; 0 once the data is used up.
    virtual size_t Read(uint8_t* Dest, size_t Count) = 0;
};

// Where the decoded bytes go: called once per block, in order, on the
// thread that called Decode.
class TSink {
public:
    virtual ~TSink() = default;
    virtual void Write(const uint8_t* Data, size_t Size) = 0;
};

// Damaged or truncated data; the message says which and why.
class EDataError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decodes everything Source gives: streams follow one another until the
// data ends or what follows a stream is not the start of another (such
// bytes are ignored). Threads decode blocks at once (1: all on the calling
// thread); at most 2 * Threads blocks are held at a time. Raises EDataError,
// and whatever Source and Sink raise, after which no thread is left
// running.
void Decode(TSource& Source, TSink& Sink, int32_t Threads);

} // namespace tamarack::bzip2

#pragma once
// A large block of memory that a decoder reads and writes all over (a
// model, a dictionary). Each page the processor has not looked up lately
// costs a walk through the page tables, and in a virtual machine two of
// them; huge pages cut that walk to a fraction where the system grants
// them. Each huge page is cleared whole when first touched, so they pay
// only for entries that touch much of the block.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tamarack {

class TLargeBlock {
public:
    // Size bytes, their contents unspecified; raises std::bad_alloc.
    // HugePages asks the system for huge pages for as many whole ones as
    // the block holds; without them, or where the system grants none, the
    // block is made of ordinary pages.
    TLargeBlock(size_t Size, bool HugePages);
    ~TLargeBlock();
    TLargeBlock(const TLargeBlock&) = delete;
    TLargeBlock& operator=(const TLargeBlock&) = delete;

    uint8_t* Data() const { return FData; }
    size_t Size() const { return FSize; }

private:
    // Ordinary pages come from the heap, which keeps a block freed for the
    // next entry's, saving the system the clearing of new pages.
    std::unique_ptr<uint8_t[]> FOrdinary;
    uint8_t* FData = nullptr;
    size_t FSize = 0;
    // With huge pages: what was mapped, Size rounded up to whole pages.
    size_t FMapped = 0;
};

} // namespace tamarack

#include "platform/LargeBlock.h"

#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace tamarack {

namespace {

constexpr size_t HugePageSize = size_t(2) << 20;

size_t RoundUp(size_t Value, size_t Unit) { return (Value + Unit - 1) / Unit * Unit; }

void* MapAnonymous(size_t Size)
{
    void* mapped = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return mapped;
}

} // namespace

TLargeBlock::TLargeBlock(size_t Size, bool HugePages) : FSize(Size)
{
    // Only whole aligned huge pages can be huge: what lies past the last
    // one stays on ordinary pages rather than take a huge page for a few
    // bytes.
    const size_t hugeBytes = HugePages ? Size / HugePageSize * HugePageSize : 0;
    if (hugeBytes == 0) {
        FOrdinary = std::make_unique_for_overwrite<uint8_t[]>(Size);
        FData = FOrdinary.get();
        return;
    }
    // Map a huge page more than needed and give back what lies before and
    // after the aligned range.
    FMapped = RoundUp(Size, size_t(::getpagesize()));
    auto* const mapped = static_cast<uint8_t*>(MapAnonymous(FMapped + HugePageSize));
    auto* const aligned = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(mapped), HugePageSize));
    const size_t before = size_t(aligned - mapped);
    if (before != 0)
        ::munmap(mapped, before);
    ::munmap(aligned + FMapped, HugePageSize - before);
    FData = aligned;
    // Without huge pages on offer the advice fails and the block keeps
    // ordinary pages.
    ::madvise(FData, hugeBytes, MADV_HUGEPAGE);
}

TLargeBlock::~TLargeBlock()
{
    if (FMapped != 0)
        ::munmap(FData, FMapped);
}

} // namespace tamarack

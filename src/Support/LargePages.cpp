/*
 * Maps anonymous, zero-filled memory whose start and length both fall on 2 MiB boundaries and
 * hints that it be backed by huge pages; unmap returns such a mapping, and preferHugePages gives
 * the same hint for the aligned interior of memory mapped elsewhere.
 */
#include "Support/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace corvalume {

LargePages LargePages::map(std::size_t bytes)
{
    // Zero is refused, and the upper bound keeps the rounding and the spare page below from
    // overflowing.
    if (bytes == 0 || bytes > SIZE_MAX - 2 * hugePageSize)
        return {};
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB.
    const std::size_t length = (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
    // Huge pages need an aligned start: map one more, then hand back the unaligned ends.
    void* mapped = mmap(nullptr, length + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // If mmap returns 1 MiB past a boundary, aligned is 1 MiB higher, and 1 MiB is handed back at
    // each end.
    const std::uintptr_t aligned = (start + hugePageSize - 1) / hugePageSize * hugePageSize;
    if (aligned > start)
        munmap(mapped, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + length), start + hugePageSize - aligned);
    auto* data = reinterpret_cast<unsigned char*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(data, length, MADV_HUGEPAGE);  // a hint: without it the mapping works in small pages
#endif
    return {data, length};
}

void LargePages::unmap(LargePages pages)
{
    if (pages.data)
        munmap(pages.data, pages.size);
}

void LargePages::preferHugePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end rounds down, so only whole huge pages inside the range get the hint.
    const std::uintptr_t first = (start + hugePageSize - 1) / hugePageSize * hugePageSize;
    const std::uintptr_t end = (start + bytes) / hugePageSize * hugePageSize;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace corvalume

#pragma once

#include <cstddef>

namespace corvalume {

// Memory for a large, short-lived buffer (a screenshot's pixels, an encoder's working memory), mapped on
// its own and in transparent huge pages where the system offers them. A fresh mapping otherwise takes a
// page fault for every 4 KiB written, which on a virtual machine costs more than the work done in it;
// in huge pages it takes one every 2 MiB.
struct LargePages {
    unsigned char* data = nullptr;  // zero-filled; null when nothing could be mapped
    std::size_t size = 0;           // the bytes asked for, rounded up to whole huge pages

    static constexpr std::size_t hugePageSize = std::size_t(2) << 20;

    static LargePages map(std::size_t bytes);
    // Gives the mapping back; nothing for an empty one.
    static void unmap(LargePages pages);
    // Asks for huge pages under the whole huge pages inside [data, data + bytes) of memory mapped
    // elsewhere (the allocator's, say): a hint, and nothing where no whole huge page fits.
    static void preferHugePages(void* data, std::size_t bytes);
};

}  // namespace corvalume

// SPDX-License-Identifier: MIT
#include "raster/pixel_memory.h"

#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

bool CPixelMemory::AllocateBlock(std::size_t size, void*& block, std::size_t& blockSize,
                                 std::uint8_t*& data) {
    // Anonymous mappings come zero-filled; an empty request still gets a page so that the data
    // pointer is never null.
    const bool huge = size >= kHugePage;
    blockSize = huge ? size + kHugePage : (size == 0 ? 1 : size);
    block = mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return false;
    }
    data = static_cast<std::uint8_t*>(block);
    if (huge) {
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        data += (kHugePage - address % kHugePage) % kHugePage;
        // Only a hint: without transparent huge pages the block works the same, just slower.
        madvise(data, size, MADV_HUGEPAGE);
    }
    return true;
}

void CPixelMemory::FreeBlock(void* block, std::size_t blockSize) {
    munmap(block, blockSize);
}

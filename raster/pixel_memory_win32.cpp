// SPDX-License-Identifier: MIT
#include "raster/pixel_memory.h"

#include <windows.h>

bool CPixelMemory::AllocateBlock(std::size_t size, void*& block, std::size_t& blockSize,
                                 std::uint8_t*& data) {
    // Committed pages come zero-filled; an empty request still gets a page so that the data
    // pointer is never null.
    blockSize = size == 0 ? 1 : size;
    block = VirtualAlloc(nullptr, blockSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) {
        return false;
    }
    data = static_cast<std::uint8_t*>(block);
    return true;
}

void CPixelMemory::FreeBlock(void* block, std::size_t) {
    VirtualFree(block, 0, MEM_RELEASE);
}

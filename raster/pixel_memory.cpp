// SPDX-License-Identifier: MIT
#include "raster/pixel_memory.h"

#include <utility>

// Hands one block of pixel memory from owner to owner: Allocate obtains it, moves pass it on and
// Release returns it. The block is kept apart from the data pointer, which may lie further inside
// it.
std::optional<CPixelMemory> CPixelMemory::Allocate(std::size_t size) {
    void* block = nullptr;
    std::size_t blockSize = 0;
    std::uint8_t* data = nullptr;
    if (!AllocateBlock(size, block, blockSize, data)) {
        return std::nullopt;
    }
    return CPixelMemory(data, size, block, blockSize);
}

// Clears the fields, so that a second call finds no block to free.
void CPixelMemory::Release() {
    if (m_pBlock != nullptr) {
        FreeBlock(m_pBlock, m_nBlockSize);
    }
    m_pBlock = nullptr;
    m_pData = nullptr;
    m_nSize = 0;
    m_nBlockSize = 0;
}

CPixelMemory::CPixelMemory(CPixelMemory&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_pBlock(std::exchange(other.m_pBlock, nullptr)),
      m_nBlockSize(std::exchange(other.m_nBlockSize, 0)) {}

CPixelMemory& CPixelMemory::operator=(CPixelMemory&& other) noexcept {
    if (this != &other) {
        // The old block goes back first, since the next lines overwrite the only pointer to it.
        Release();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_pBlock = std::exchange(other.m_pBlock, nullptr);
        m_nBlockSize = std::exchange(other.m_nBlockSize, 0);
    }
    return *this;
}

CPixelMemory::~CPixelMemory() {
    Release();
}

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Zero-filled memory for the pixels of one bitmap. A wallpaper can take hundreds of megabytes,
// so large blocks come straight from the system, aligned so that it can back them with huge
// pages: touching them then costs a fraction of the page faults.
class CPixelMemory {
public:
    static std::optional<CPixelMemory> Allocate(std::size_t size);

    CPixelMemory(CPixelMemory&& other) noexcept;
    CPixelMemory& operator=(CPixelMemory&& other) noexcept;
    CPixelMemory(const CPixelMemory&) = delete;
    CPixelMemory& operator=(const CPixelMemory&) = delete;
    ~CPixelMemory();

    std::uint8_t* Data() const { return m_pData; }
    std::size_t Size() const { return m_nSize; }

private:
    CPixelMemory(std::uint8_t* data, std::size_t size, void* block, std::size_t blockSize)
        : m_pData(data), m_nSize(size), m_pBlock(block), m_nBlockSize(blockSize) {}
    void Release();

    // Platform halves: a zero-filled block of at least `size` bytes with `data` inside it, and
    // its return to the system.
    static bool AllocateBlock(std::size_t size, void*& block, std::size_t& blockSize,
                              std::uint8_t*& data);
    static void FreeBlock(void* block, std::size_t blockSize);

    std::uint8_t* m_pData = nullptr;
    std::size_t m_nSize = 0;
    void* m_pBlock = nullptr;
    std::size_t m_nBlockSize = 0;
};

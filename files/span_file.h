// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "files/file_io.h"

// A file whose bytes are already in memory, read as any other file is, so that a picture held
// in memory takes the same way through a reader as one on disk. The span must outlive it.
class CSpanFile final : public IReadableFile {
public:
    explicit CSpanFile(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override;

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_nPosition = 0;
};

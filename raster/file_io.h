#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Where the bytes of a file go: a write either takes all of them or fails.
class IByteSink {
public:
    virtual ~IByteSink() = default;
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

// A file open for reading.
class IReadableFile {
public:
    virtual ~IReadableFile() = default;
    virtual std::uint64_t Size() const = 0;
    // Fills the whole buffer from the offset on, or fails.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
    // The next bytes in order: how many were read, 0 at the end, empty on a read error.
    virtual std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) = 0;
};

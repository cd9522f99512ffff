// SPDX-License-Identifier: MIT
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

// Where changes to a file go: each write puts all of its bytes at its offset, or fails.
class IPositionedSink {
public:
    virtual ~IPositionedSink() = default;
    virtual bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

// Which file a path named when it was opened, and the version of it that was there: the same
// file changed in place has another size or modification time, a file put in its place another
// device or index number.
struct CFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const CFileIdentity&, const CFileIdentity&) = default;
};

// A file open for reading.
class IReadableFile {
public:
    virtual ~IReadableFile() = default;
    // The file as it was when it was opened; empty where the system cannot tell files apart.
    virtual std::optional<CFileIdentity> Identity() const { return std::nullopt; }
    virtual std::uint64_t Size() const = 0;
    // Fills the whole buffer from the offset on, or fails.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
    // The next bytes in order: how many were read, 0 at the end, empty on a read error.
    virtual std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) = 0;
};

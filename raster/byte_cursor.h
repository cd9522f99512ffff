// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Reads little-endian fields from a span. Every read fails, rather than reading past the end,
// once fewer bytes are left than it needs; a failed read moves nothing.
class CByteCursor {
public:
    // The cursor only views the bytes; their owner must outlive it.
    explicit CByteCursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t Position() const { return m_nPosition; }
    // Cannot wrap, as the position never passes the end.
    std::size_t Remaining() const { return m_bytes.size() - m_nPosition; }
    bool AtEnd() const { return m_nPosition == m_bytes.size(); }

    // Comparing with what remains, instead of adding first, keeps a huge count from overflowing
    // the position. Skipping 0 bytes succeeds even at the end.
    bool Skip(std::size_t count) {
        if (count > Remaining()) {
            return false;
        }
        m_nPosition += count;
        return true;
    }

    std::optional<std::uint8_t> U8() {
        if (Remaining() < 1) {
            return std::nullopt;
        }
        return m_bytes[m_nPosition++];
    }

    std::optional<std::uint16_t> U16() {
        if (Remaining() < 2) {
            return std::nullopt;
        }
        const std::uint16_t value =
            static_cast<std::uint16_t>(m_bytes[m_nPosition] | (m_bytes[m_nPosition + 1] << 8));
        m_nPosition += 2;
        return value;
    }

    std::optional<std::uint32_t> U32() {
        if (Remaining() < 4) {
            return std::nullopt;
        }
        // Each upper byte is widened before its shift; as a plain int, a byte of 0x80 or more
        // shifted by 24 would reach the sign bit.
        const std::uint32_t value = m_bytes[m_nPosition] |
                                    (std::uint32_t{m_bytes[m_nPosition + 1]} << 8) |
                                    (std::uint32_t{m_bytes[m_nPosition + 2]} << 16) |
                                    (std::uint32_t{m_bytes[m_nPosition + 3]} << 24);
        m_nPosition += 4;
        return value;
    }

    // Takes the same four bytes as two's complement, so four bytes of 0xFF give -1.
    std::optional<std::int32_t> I32() {
        const std::optional<std::uint32_t> value = U32();
        if (!value) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(*value);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    // Stays between 0 and the span's size: each method checks the remaining bytes before moving
    // it.
    std::size_t m_nPosition = 0;
};

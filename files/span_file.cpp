// SPDX-License-Identifier: MIT
#include "files/span_file.h"

#include <algorithm>
#include <cstring>

// Serves reads from bytes in memory. ReadAt copies the whole range or nothing and leaves the
// position alone; Read copies what is left, 0 at the end, and advances it.
bool CSpanFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (offset > m_bytes.size() || buffer.size() > m_bytes.size() - offset) {
        return false;
    }
    if (!buffer.empty()) {
        std::memcpy(buffer.data(), m_bytes.data() + offset, buffer.size());
    }
    return true;
}

std::optional<std::size_t> CSpanFile::Read(std::span<std::uint8_t> buffer) {
    // The position never passes the size, so the subtraction cannot wrap.
    const std::size_t count = std::min(buffer.size(), m_bytes.size() - m_nPosition);
    if (count > 0) {
        std::memcpy(buffer.data(), m_bytes.data() + m_nPosition, count);
    }
    m_nPosition += count;
    return count;
}

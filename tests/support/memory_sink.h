// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "files/file_io.h"

// A file's bytes kept in memory, as the writers write them. It can be made to fail a write, as
// a full disk does: the write after `m_nWritesLeft` writes fails, and so does every one after.
class CMemorySink final : public IByteSink {
public:
    bool Write(std::span<const std::uint8_t> bytes) override {
        ++m_nWrites;
        if (m_nWritesLeft == 0) {
            return false;
        }
        --m_nWritesLeft;
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return true;
    }

    std::vector<std::uint8_t> m_bytes;
    int m_nWritesLeft = std::numeric_limits<int>::max();
    // Every write asked for, the failed ones too.
    int m_nWrites = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <utility>

// A value, or the reason why there is none. It has the names of std::expected, so that it can
// become one.
template <typename T, typename TError>
class [[nodiscard]] CResult {
public:
    CResult(T value) : m_value(std::move(value)) {}
    CResult(TError error) : m_error(std::move(error)) {}

    bool has_value() const { return m_value.has_value(); }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    // Why there is no value; meaningless when there is one.
    const TError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    TError m_error{};
};

// SPDX-License-Identifier: MIT
#include "files/ansi_path_win32.h"

#include <windows.h>

std::optional<std::wstring> WideFromAnsi(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) !=
        length) {
        return std::nullopt;
    }
    return wide;
}

std::optional<std::string> AnsiFromWide(const std::wstring& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // A best-fit stand-in ("a" for "ä" where the code page lacks it) would name another file,
    // so only exact forms count. The UTF-8 code page has every character and takes neither the
    // flag nor the question; it refuses only unpaired surrogates.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int size = static_cast<int>(text.size());
    BOOL substituted = FALSE;
    LPBOOL asked = utf8 ? nullptr : &substituted;
    const int length =
        WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, asked);
    if (length <= 0 || substituted) {
        return std::nullopt;
    }
    std::string ansi(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, text.data(), size, ansi.data(), length, nullptr,
                            asked) != length ||
        substituted) {
        return std::nullopt;
    }
    return ansi;
}

// SPDX-License-Identifier: MIT
#include "files/file_replace.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "files/file_identity_win32.h"

namespace {

constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

// The attributes that the new file takes over from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

class CHandleSink final : public IByteSink {
public:
    explicit CHandleSink(HANDLE file) : m_hFile(file) {}

    bool Write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const auto wanted = static_cast<DWORD>(std::min(bytes.size(), kMaxWriteChunk));
            DWORD written = 0;
            if (!WriteFile(m_hFile, bytes.data(), wanted, &written, nullptr) || written == 0) {
                return false;
            }
            bytes = bytes.subspan(written);
        }
        return true;
    }

private:
    HANDLE m_hFile;
};

class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_hHandle(handle) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    bool IsValid() const { return m_hHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_hHandle; }
    bool Close() {
        const bool closed = !IsValid() || CloseHandle(m_hHandle) != FALSE;
        m_hHandle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_hHandle;
};

// The path as the wide text that the file system keeps, read in the code page that the
// byte-oriented calls use, so that both name the same file.
std::optional<std::wstring> WideFromAnsi(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

// The full path of the file that an open handle refers to, past any symbolic link, so that a
// link stays a link and its target is what gets replaced.
std::optional<std::wstring> FinalPathOf(HANDLE file) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.resize(length + 1);
    }
}

// A temporary file beside the target whose name no other file has. The name starts with the
// target's so that a user who finds one left by a power cut can tell where it came from.
std::optional<std::wstring> CreateTemporaryBeside(const std::wstring& target, DWORD attributes,
                                                  HANDLE& file) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring stem = target.substr(0, slash + 1) + L"~" + target.substr(slash + 1) + L"." +
                              std::to_wstring(GetCurrentProcessId()) + L".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = stem + std::to_wstring(GetTickCount() + attempt) + L".tmp";
        file =
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return name;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

bool ReplaceFileContents(const std::string& path,
                         const std::function<bool(IByteSink&)>& writeContent,
                         const std::optional<CFileIdentity>& expected) {
    const std::optional<std::wstring> widePath = WideFromAnsi(path);
    if (!widePath) {
        return false;
    }
    // Opening for writing, with every kind of sharing allowed, asks what the replacement needs:
    // a read-only file, one that the user may not write, and one that another program holds
    // open without letting others write it all fail here and are left alone.
    std::optional<std::wstring> target;
    DWORD attributes = 0;
    {
        CHandle existing(CreateFileW(widePath->c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION information{};
        if (!existing.IsValid() || GetFileType(existing.Get()) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(existing.Get(), &information) ||
            (information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) !=
                0) {
            return false;
        }
        // A file that another program put in the place of the one read, or changed since,
        // is not what the new content was made from.
        if (expected && IdentityOfHandle(existing.Get()) != expected) {
            return false;
        }
        attributes = information.dwFileAttributes & kKeptAttributes;
        target = FinalPathOf(existing.Get());
    }
    if (!target) {
        return false;
    }

    HANDLE rawTemporary = INVALID_HANDLE_VALUE;
    const std::optional<std::wstring> temporary = CreateTemporaryBeside(
        *target, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, rawTemporary);
    if (!temporary) {
        return false;
    }
    CHandle temporaryFile(rawTemporary);
    CHandleSink sink(temporaryFile.Get());
    bool written = writeContent(sink);
    written = written && FlushFileBuffers(temporaryFile.Get()) != FALSE;
    written = temporaryFile.Close() && written;
    // One rename puts the new content in place: a reader sees the old file or the new one,
    // never a part of either.
    if (!written || !MoveFileExW(temporary->c_str(), target->c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary->c_str());
        return false;
    }
    return true;
}

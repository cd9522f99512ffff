// SPDX-License-Identifier: MIT
#include "files/file_replace.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/ansi_path_win32.h"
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

// The temporary files of a target are "~", the target's name, ".", the writer's process
// number, ".", a number and ".tmp", beside it: a user who finds one can tell where it came from.
// Both numbers are DWORDs, of at most ten digits.
constexpr std::size_t kTemporaryNameAdds = 1 + 1 + 10 + 1 + 10 + 4;

// What file systems allow where the volume does not say: NTFS, FAT's long names and exFAT all
// take 255 UTF-16 units.
constexpr DWORD kDefaultNameMax = 255;

// The start of the temporary names of the target, up to the process number: the folder, "~",
// the target's name and ".". A name too long for that within the volume's limit on a name is
// cut short, never between the two halves of a surrogate pair, so that a name of the longest
// kind still has a temporary file; the cleanup goes by the same start. Empty when the limit
// leaves no room even for the numbers.
std::wstring TemporaryStem(const std::wstring& target, std::size_t nameMax) {
    if (nameMax < kTemporaryNameAdds) {
        return L"";
    }
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring name = target.substr(slash + 1);
    std::size_t kept = std::min(name.size(), nameMax - kTemporaryNameAdds);
    if (kept > 0 && kept < name.size() && IS_LOW_SURROGATE(name[kept])) {
        --kept;
    }
    return target.substr(0, slash + 1) + L"~" + name.substr(0, kept) + L".";
}

// The volume's limit on the length of a name, in UTF-16 units.
std::size_t NameMaxOf(HANDLE file) {
    DWORD nameMax = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, &nameMax, nullptr, nullptr, 0) ||
        nameMax == 0) {
        nameMax = kDefaultNameMax;
    }
    return nameMax;
}

bool IsTemporaryName(std::wstring_view name, std::wstring_view stemName) {
    constexpr std::wstring_view kEnd = L".tmp";
    if (!name.starts_with(stemName) || !name.ends_with(kEnd)) {
        return false;
    }
    name = name.substr(stemName.size(), name.size() - stemName.size() - kEnd.size());
    const std::size_t dot = name.find(L'.');
    const auto digits = [](std::wstring_view part) {
        return !part.empty() &&
               std::ranges::all_of(part, [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    };
    return dot != std::wstring_view::npos && digits(name.substr(0, dot)) &&
           digits(name.substr(dot + 1));
}

// Removes the temporary files that killed writes of the same target left. A writer holds its
// temporary file open without sharing until the file is renamed, so a file that can be deleted
// has no writer any more; one that is still being written refuses the deletion.
void RemoveAbandonedTemporaries(const std::wstring& stem) {
    const std::size_t slash = stem.find_last_of(L"\\/");
    const std::wstring folder = stem.substr(0, slash + 1);
    const std::wstring stemName = stem.substr(slash + 1);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((stem + L"*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if ((found.dwFileAttributes & kNotAFile) == 0 &&
            IsTemporaryName(found.cFileName, stemName)) {
            DeleteFileW((folder + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A temporary file beside the target whose name no other file has, open without sharing and
// with the right to rename it, so that it can be put in place while still held.
std::optional<std::wstring> CreateTemporaryBeside(const std::wstring& stem, DWORD attributes,
                                                  HANDLE& file) {
    const std::wstring start = stem + std::to_wstring(GetCurrentProcessId()) + L".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = start + std::to_wstring(GetTickCount() + attempt) + L".tmp";
        file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, attributes,
                           nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return name;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Whether the path still names the file as it was read; always so when nothing was read.
bool IsUnchanged(const std::wstring& path, const std::optional<CFileIdentity>& expected) {
    if (!expected) {
        return true;
    }
    CHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.IsValid() && IdentityOfHandle(file.Get()) == expected;
}

// Renames the open temporary file over the target in one step. Renaming through the handle
// keeps the file held until it has its new name, so that no cleanup can take it for one
// that a killed write left.
bool RenameOver(HANDLE file, const std::wstring& target) {
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(target.begin(), target.end(), rename->FileName);
    return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != FALSE;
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
    std::size_t nameMax = kDefaultNameMax;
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
        nameMax = NameMaxOf(existing.Get());
    }
    const std::wstring stem = target ? TemporaryStem(*target, nameMax) : L"";
    if (stem.empty()) {
        return false;
    }
    RemoveAbandonedTemporaries(stem);

    HANDLE rawTemporary = INVALID_HANDLE_VALUE;
    const std::optional<std::wstring> temporary = CreateTemporaryBeside(
        stem, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, rawTemporary);
    if (!temporary) {
        return false;
    }
    CHandle temporaryFile(rawTemporary);
    CHandleSink sink(temporaryFile.Get());
    bool written = writeContent(sink);
    written = written && FlushFileBuffers(temporaryFile.Get()) != FALSE;
    // Asked again as late as possible: another program may have replaced the file meanwhile.
    // One rename then puts the new content in place: a reader sees the old file or the new
    // one, never a part of either.
    const bool renamed =
        written && IsUnchanged(*target, expected) && RenameOver(temporaryFile.Get(), *target);
    temporaryFile.Close();
    if (!renamed) {
        DeleteFileW(temporary->c_str());
        return false;
    }
    return true;
}

bool WriteFileInOneStep(const std::string& path,
                        const std::function<bool(IByteSink&)>& writeContent) {
    const std::optional<std::wstring> widePath = WideFromAnsi(path);
    if (!widePath || widePath->empty()) {
        return false;
    }
    // Anything under the name, a link that leads nowhere too, goes the way of a replacement,
    // which refuses what it cannot replace.
    if (GetFileAttributesW(widePath->c_str()) != INVALID_FILE_ATTRIBUTES ||
        GetLastError() != ERROR_FILE_NOT_FOUND) {
        return ReplaceFileContents(path, writeContent);
    }
    // The new file's name in full, and its folder's limit on a name, which the temporary name
    // must keep to as it does for a replacement.
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetFullPathNameW(widePath->c_str(), static_cast<DWORD>(buffer.size()),
                                  buffer.data(), nullptr);
        if (length == 0) {
            return false;
        }
        if (length < buffer.size()) {
            break;
        }
        buffer.resize(length + 1);
    }
    const std::wstring target(buffer.data(), length);
    const std::size_t slash = target.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash + 1 == target.size()) {
        return false;
    }
    std::size_t nameMax = kDefaultNameMax;
    {
        CHandle folder(CreateFileW(target.substr(0, slash + 1).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder.IsValid()) {
            return false;
        }
        nameMax = NameMaxOf(folder.Get());
    }
    const std::wstring stem = TemporaryStem(target, nameMax);
    if (stem.empty()) {
        return false;
    }
    RemoveAbandonedTemporaries(stem);
    HANDLE rawTemporary = INVALID_HANDLE_VALUE;
    const std::optional<std::wstring> temporary =
        CreateTemporaryBeside(stem, FILE_ATTRIBUTE_NORMAL, rawTemporary);
    if (!temporary) {
        return false;
    }
    CHandle temporaryFile(rawTemporary);
    CHandleSink sink(temporaryFile.Get());
    bool written = writeContent(sink);
    written = written && FlushFileBuffers(temporaryFile.Get()) != FALSE;
    const bool renamed = written && RenameOver(temporaryFile.Get(), target);
    temporaryFile.Close();
    if (!renamed) {
        DeleteFileW(temporary->c_str());
        return false;
    }
    return true;
}

void RemoveAbandonedReplacements(const std::string& folder) {
    const std::optional<std::wstring> wideFolder = WideFromAnsi(folder);
    if (!wideFolder || wideFolder->empty()) {
        return;
    }
    std::wstring prefix = *wideFolder;
    if (prefix.back() != L'\\' && prefix.back() != L'/') {
        prefix += L'\\';
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((prefix + L"~*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // "~", the target's (perhaps cut) name, ".": the stem of some target, which a
        // temporary name of that target starts with.
        const std::wstring_view name = found.cFileName;
        const std::size_t numbers = name.substr(0, name.size() - 4).find_last_of(L'.');
        const std::size_t stemEnd = numbers == std::wstring_view::npos || numbers == 0
                                        ? std::wstring_view::npos
                                        : name.substr(0, numbers).find_last_of(L'.');
        constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (stemEnd != std::wstring_view::npos && (found.dwFileAttributes & kNotAFile) == 0 &&
            IsTemporaryName(name, name.substr(0, stemEnd + 1))) {
            // A writer still at work holds its file without sharing, which refuses this.
            DeleteFileW((prefix + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// SPDX-License-Identifier: MIT
#include "app/platform_win32.h"

#include <windows.h>
// After windows.h, which the shell's headers build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <ctime>

#include "files/ansi_path_win32.h"
#include "files/file_identity_win32.h"
#include "files/file_replace.h"
#include "wallpaper/desktop_setting_win32.h"

namespace {

// The system's path limit, the terminating zero included.
constexpr DWORD kMaxPath = 260;

// ReadFile takes at most a DWORD of bytes at a time; a round gigabyte keeps each call modest.
constexpr std::size_t kMaxReadChunk = std::size_t{1} << 30;

class CWin32File final : public IReadableFile {
public:
    CWin32File(HANDLE file, std::uint64_t size)
        : m_hFile(file), m_nSize(size), m_identity(IdentityOfHandle(file)) {}
    ~CWin32File() override { CloseHandle(m_hFile); }
    CWin32File(const CWin32File&) = delete;
    CWin32File& operator=(const CWin32File&) = delete;

    std::optional<CFileIdentity> Identity() const override { return m_identity; }
    std::uint64_t Size() const override { return m_nSize; }

    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        while (!buffer.empty()) {
            const std::optional<std::size_t> count = ReadSome(offset, buffer);
            if (!count || *count == 0) {
                return false;
            }
            buffer = buffer.subspan(*count);
            offset += *count;
        }
        return true;
    }

    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
        const std::optional<std::size_t> count = ReadSome(m_nPosition, buffer);
        if (count) {
            m_nPosition += *count;
        }
        return count;
    }

private:
    // Every read names its offset, so that reads in order and reads at an offset never move
    // each other's position.
    std::optional<std::size_t> ReadSome(std::uint64_t offset, std::span<std::uint8_t> buffer) {
        if (buffer.empty()) {
            return 0;
        }
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD count = 0;
        const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxReadChunk));
        if (!ReadFile(m_hFile, buffer.data(), wanted, &count, &at)) {
            return GetLastError() == ERROR_HANDLE_EOF ? std::optional<std::size_t>(0)
                                                      : std::nullopt;
        }
        return count;
    }

    HANDLE m_hFile;
    std::uint64_t m_nSize;
    std::optional<CFileIdentity> m_identity;
    std::uint64_t m_nPosition = 0;
};

// The pauses between tries at a held file: short at first, since a run lets go soon, and never
// so long that the next run waits much past the release.
constexpr DWORD kFirstPauseMilliseconds = 2;
constexpr DWORD kLongestPauseMilliseconds = 100;

// Opens the file without sharing. While another process holds it so, the open fails with a
// sharing violation: it is tried again, after ever longer pauses, until the deadline on the
// system's monotonic clock.
HANDLE OpenUnsharedWaiting(const std::string& path) {
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG{kHoldWaitSeconds} * 1000;
    DWORD pause = kFirstPauseMilliseconds;
    for (;;) {
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) {
            return file;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return INVALID_HANDLE_VALUE;
        }
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, deadline - now)));
        pause = std::min(pause * 2, kLongestPauseMilliseconds);
    }
}

// Opens a file on a disk, never a device, a pipe or a folder. Without sharing, nobody else can
// open the file while it is held, and the open waits, for a bounded time, while anybody else
// holds it.
std::unique_ptr<IReadableFile> OpenDiskFile(const std::string& path, bool exclusive) {
    const HANDLE file = exclusive
                            ? OpenUnsharedWaiting(path)
                            : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<CWin32File>(file, static_cast<std::uint64_t>(size.QuadPart));
}

// Whether a wide path is absolute: on a drive ("C:\") or a share or device ("\\server").
bool IsAbsoluteWidePath(const std::wstring& path) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    return (path.size() >= 3 && path[1] == L':' && separator(path[2])) ||
           (path.size() >= 2 && separator(path[0]) && separator(path[1]));
}

// "Calendar Dials" in one of the user's application data folders, ending in a separator; empty
// where the system names no such folder or an unusable one; for the roaming one, the folder of
// the user's own companion files. Asked of the shell, which reads it from the user's profile as the
// system keeps it, not of the environment, which a program's starter may have changed or left out.
std::wstring KnownUserFolder(const KNOWNFOLDERID& known) {
    PWSTR folder = nullptr;
    std::wstring result;
    // Not verified: whether it exists is asked of each file, and nothing is made here.
    if (SUCCEEDED(SHGetKnownFolderPath(known, KF_FLAG_DONT_VERIFY, nullptr, &folder)) &&
        IsAbsoluteWidePath(folder)) {
        result = folder;
        if (result.back() != L'\\' && result.back() != L'/') {
            result += L'\\';
        }
        result += L"Calendar Dials\\";
    }
    CoTaskMemFree(folder);
    return result;
}

std::wstring UserSettingsFolder() {
    return KnownUserFolder(FOLDERID_RoamingAppData);
}

// The path of an existing file as the byte-oriented calls take it: its own name where the ANSI
// code page spells it exactly, otherwise its short name, which the system keeps in plain
// letters where the volume makes short names. Empty when neither names it.
std::string AnsiPathOfExistingFile(const std::wstring& path) {
    if (const std::optional<std::string> ansi = AnsiFromWide(path)) {
        return *ansi;
    }
    std::wstring shortPath(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
        if (length == 0) {
            return "";
        }
        if (length < shortPath.size()) {
            shortPath.resize(length);
            return AnsiFromWide(shortPath).value_or("");
        }
        shortPath.resize(length);
    }
}

bool IsLeadByteOfAnsiCodePage(std::uint8_t byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}

class CWin32Platform final : public IPlatform {
public:
    std::optional<std::string> ExecutablePath() override {
        char buffer[kMaxPath];
        const DWORD length = GetModuleFileNameA(nullptr, buffer, kMaxPath);
        // A path that fills the buffer was cut short, and a cut path names the wrong folder.
        if (length == 0 || length >= kMaxPath) {
            return std::nullopt;
        }
        return std::string(buffer, length);
    }

    CPathSyntax PathSyntax() const override { return {true, true, &IsLeadByteOfAnsiCodePage}; }

    // A file in the user's own folder is the user's choice, made for this user alone, and is
    // taken whenever it is there; the program folder's, which an install or an upgrade puts
    // in place for every user, serves the others. A user's file that is there but cannot be
    // read, or cannot be named in the code page (an empty path), abandons the pass when its
    // open fails, rather than quietly being passed over for the program folder's.
    std::string CompanionFile(const std::string& programFolder, const std::string& name) override {
        if (!m_userFolder) {
            m_userFolder = UserSettingsFolder();
        }
        const std::optional<std::wstring> wideName = WideFromAnsi(name);
        if (!m_userFolder->empty() && wideName) {
            const std::wstring userFile = *m_userFolder + *wideName;
            if (GetFileAttributesW(userFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
                return AnsiPathOfExistingFile(userFile);
            }
        }
        return programFolder + name;
    }

    std::optional<CDateFields> ReadLocalDate() override {
        // The 64-bit clock, so that the dials keep their date past January 2038.
        const __time64_t now = _time64(nullptr);
        if (now == -1) {
            return std::nullopt;
        }
        std::tm local{};
        if (_localtime64_s(&local, &now) != 0) {
            return std::nullopt;
        }
        return CDateFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_wday + 1};
    }

    std::optional<CWallpaperReading> ReadWallpaperPath(const std::string& programFolder) override {
        (void)programFolder;
        return ReadWallpaperWith(CreateWin32DesktopSetting());
    }

    void ApplyWallpaper(const CWallpaperReading& reading) override { ApplyReading(reading); }

    std::unique_ptr<IReadableFile> OpenForReading(const std::string& path) override {
        return OpenDiskFile(path, false);
    }

    std::unique_ptr<IReadableFile> OpenExclusive(const std::string& path) override {
        return OpenDiskFile(path, true);
    }

    bool ReplaceWholeFile(const std::string& path,
                          const std::function<bool(IByteSink&)>& writeContent,
                          const std::optional<CFileIdentity>& expected) override {
        return ReplaceFileContents(path, writeContent, expected);
    }

    // BMP files are written by the system's encoder here, whose headers and rows need not be
    // those of the file it replaces, so a changed copy would write other bytes than the whole
    // picture does.
    bool ReplaceWithChangedCopy(const std::string&, std::uint64_t,
                                const std::function<bool(IPositionedSink&)>&,
                                const std::optional<CFileIdentity>&) override {
        return false;
    }
    bool StampsBmpFilesInPlace() const override { return false; }

private:
    // Asked of the shell once, at the first companion file.
    std::optional<std::wstring> m_userFolder;
};

}  // namespace

std::string Win32UserSettingsFolder() {
    return AnsiFromWide(UserSettingsFolder()).value_or("");
}

std::string Win32UserDataFolder() {
    return AnsiFromWide(KnownUserFolder(FOLDERID_LocalAppData)).value_or("");
}

std::unique_ptr<IPlatform> CreateWin32Platform() {
    return std::make_unique<CWin32Platform>();
}

// SPDX-License-Identifier: MIT
// The replacement of a file on Windows against what killed runs and other programs leave
// around it, run under Wine: the temporary files of killed writes go, a write still going on
// keeps its own, and a file that another program changed while the new content was being
// written stays as that program left it; a name of the longest kind still has a temporary file.
// Prints each failed check and exits with 1 after any.

#include <windows.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "files/file_identity_win32.h"
#include "files/file_replace.h"

namespace {

int g_failures = 0;

void Check(bool condition, const std::string& what) {
    if (!condition) {
        std::cout << "FAILED: " << what << "\n";
        ++g_failures;
    }
}

class CFolder {
public:
    CFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        m_path = std::string(base) + "dials-replace-" + std::to_string(GetCurrentProcessId()) +
                 "-" + std::to_string(++s_count) + "\\";
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~CFolder() {
        for (const std::string& name : Names()) {
            SetFileAttributesA((m_path + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((m_path + name).c_str());
        }
        RemoveDirectoryA(m_path.c_str());
    }
    std::string operator/(const std::string& name) const { return m_path + name; }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found{};
        const HANDLE search = FindFirstFileA((m_path + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        std::ranges::sort(names);
        return names;
    }

private:
    static inline int s_count = 0;
    std::string m_path;
};

void Write(const std::string& path, const std::string& text) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Read(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "";
    }
    char buffer[256];
    DWORD count = 0;
    ReadFile(file, buffer, sizeof buffer, &count, nullptr);
    CloseHandle(file);
    return std::string(buffer, count);
}

std::optional<CFileIdentity> IdentityOf(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::optional<CFileIdentity> identity = IdentityOfHandle(file);
    CloseHandle(file);
    return identity;
}

std::function<bool(IByteSink&)> Writes(const std::string& text) {
    return [text](IByteSink& sink) {
        return sink.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
}

void TheTemporaryFilesOfKilledWritesGoAndALiveOneStays() {
    CFolder folder;
    Write(folder / "wall.bmp", "old");
    Write(folder / "~wall.bmp.1234.5678.tmp", "half a pic");
    Write(folder / "~wall.bmp.9.99.tmp", "half a pic");
    // A write still going on holds its file open without sharing.
    Write(folder / "~wall.bmp.77.88.tmp", "half a pic");
    const HANDLE held = CreateFileA((folder / "~wall.bmp.77.88.tmp").c_str(), GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(held != INVALID_HANDLE_VALUE, "the live temporary file could not be held");
    // Another file's, or not of that form: kept.
    const std::vector<std::string> kept = {"~other.bmp.1.2.tmp", "~wall.bmp.1.x.tmp",
                                           "~wall.bmp.12.tmp", "wall.bmp.1.2.tmp"};
    for (const std::string& name : kept) {
        Write(folder / name, "keep");
    }

    Check(ReplaceFileContents(folder / "wall.bmp", Writes("new")), "the replacement failed");
    CloseHandle(held);

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"wall.bmp", "~wall.bmp.77.88.tmp"});
    std::ranges::sort(expected);
    Check(folder.Names() == expected, "the folder does not hold what it should after the cleanup");
    Check(Read(folder / "wall.bmp") == "new", "the file does not hold the new content");
}

void AFileChangedDuringTheWriteIsNotReplaced() {
    struct CChange {
        const char* name;
        std::function<void(const CFolder&)> make;
        std::string content;
    };
    const CChange changes[] = {
        {"another file moved over it",
         [](const CFolder& f) {
             Write(f / "other", "old picture");
             MoveFileExA((f / "other").c_str(), (f / "wall.bmp").c_str(),
                         MOVEFILE_REPLACE_EXISTING);
         },
         "old picture"},
        {"rewritten in place, same size",
         [](const CFolder& f) {
             const HANDLE file = CreateFileA((f / "wall.bmp").c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             DWORD written = 0;
             WriteFile(file, "OLD", 3, &written, nullptr);
             CloseHandle(file);
         },
         "OLD picture"},
        {"removed", [](const CFolder& f) { DeleteFileA((f / "wall.bmp").c_str()); }, ""},
    };
    for (const CChange& change : changes) {
        CFolder folder;
        const std::string wallpaper = folder / "wall.bmp";
        Write(wallpaper, "old picture");
        // An old write time, so that any change moves it.
        const HANDLE file = CreateFileA(wallpaper.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const FILETIME old{0, 30000000};
        SetFileTime(file, nullptr, nullptr, &old);
        CloseHandle(file);
        const std::optional<CFileIdentity> identity = IdentityOf(wallpaper);
        Check(identity.has_value(), "no identity of the file");

        const bool replaced = ReplaceFileContents(
            wallpaper,
            [&](IByteSink& sink) {
                change.make(folder);
                return Writes("stamped")(sink);
            },
            identity);

        const std::string name = change.name;
        Check(!replaced, name + ": the changed file was replaced");
        Check(Read(wallpaper) == change.content, name + ": the change did not survive");
        const std::vector<std::string> left = folder.Names();
        Check(std::ranges::none_of(left, [](const std::string& n) { return n.starts_with("~"); }),
              name + ": a temporary file was left");
    }

    // Unchanged, the same file is replaced.
    CFolder folder;
    Write(folder / "wall.bmp", "old picture");
    Check(ReplaceFileContents(folder / "wall.bmp", Writes("stamped"),
                              IdentityOf(folder / "wall.bmp")),
          "an unchanged file was not replaced");
    Check(Read(folder / "wall.bmp") == "stamped", "the unchanged file lacks the new content");
    Check(folder.Names() == std::vector<std::string>{"wall.bmp"}, "a file was left beside it");
}

// A name of the longest kind that a path within the system's limit can have, at the root of a
// drive: its temporary name would pass the file system's limit on a name whole, so it is cut,
// and the leftover of a killed write under the same cut name goes.
void ALongNameHasATemporaryFileWithinTheNameLimit() {
    const std::string root = "C:\\";
    const std::string start = "dials-long-" + std::to_string(GetCurrentProcessId()) + "-";
    const std::string name = start + std::string(255 - start.size() - 4, 'w') + ".bmp";
    const std::string path = root + name;
    // What every temporary name of it begins with: the name cut to make room for "~", the
    // numbers, their dots and ".tmp".
    const std::string stem = "~" + name.substr(0, 255 - 27) + ".";
    const std::string leftover = root + stem + "1234.5678.tmp";
    Write(path, "old");
    Write(leftover, "half a pic");
    Check(Read(leftover) == "half a pic", "the leftover of the cut name could not be made");

    Check(ReplaceFileContents(path, Writes("new")),
          "a file of a 255-character name was not replaced");
    Check(Read(path) == "new", "the file of the long name does not hold the new content");
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((root + "~" + start + "*").c_str(), &found);
    Check(search == INVALID_HANDLE_VALUE, "a temporary file of the long name is left");
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        DeleteFileA(leftover.c_str());
    }
    DeleteFileA(path.c_str());
}

}  // namespace

int main() {
    TheTemporaryFilesOfKilledWritesGoAndALiveOneStays();
    AFileChangedDuringTheWriteIsNotReplaced();
    ALongNameHasATemporaryFileWithinTheNameLimit();
    std::cout << (g_failures == 0 ? "all checks passed\n" : "some checks failed\n");
    return g_failures == 0 ? 0 : 1;
}

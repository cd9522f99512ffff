// SPDX-License-Identifier: MIT
#include "tests/test_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

// Gives tests a scratch folder tied to an object's lifetime, whole-file reads and writes, and the
// places of the built encoders and the faketime library. ReadFileBytes alone tells a file that
// cannot be opened from an empty one; ReadWholeFile builds on it and ReadWholeText on that, so
// both give empty for either. The text overload of WriteWholeFile goes through the byte one.
CTemporaryFolder::CTemporaryFolder() {
    // A new name that no one has taken: creating the folder fails for a name that exists.
    std::random_device random;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; attempt < 100 && !error; ++attempt) {
        const std::filesystem::path candidate =
            base / ("calendar-dials-test-" + std::to_string(random()));
        // A folder of that name gives false without an error, so the loop draws another number; a
        // real error ends the loop and leaves m_path empty.
        if (std::filesystem::create_directory(candidate, error)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            m_path = candidate.string();
            return;
        }
    }
}

CTemporaryFolder::~CTemporaryFolder() {
    // The error_code overloads keep file system failures from throwing out of the destructor,
    // which would end the test program.
    std::error_code ignored;
    if (!m_path.empty()) {
        // A test may have taken away the folder's write permission, without which its entries
        // could not be removed.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::vector<std::string> CTemporaryFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives names in no set order.
    std::ranges::sort(names);
    return names;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                    std::istreambuf_iterator<char>());
    if (stream.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    return ReadFileBytes(path.string()).value_or(std::vector<std::uint8_t>{});
}

void WriteWholeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
    WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string ReadWholeText(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    return {bytes.begin(), bytes.end()};
}

std::function<bool(IByteSink&)> Writes(std::string text) {
    // The closure owns the text, so it can run after the caller's string is gone, and repeatedly.
    return [text = std::move(text)](IByteSink& sink) {
        return sink.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
}

std::string FakeTimeLibrary() {
    // It lives in the architecture's own folder under /usr/lib.
    std::error_code ignored;
    // If /usr/lib cannot be opened, the iterator equals the end and the result is empty.
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator("/usr/lib", ignored)) {
        const std::filesystem::path library = entry.path() / "faketime" / "libfaketime.so.1";
        if (std::filesystem::exists(library, ignored)) {
            return library.string();
        }
    }
    return {};
}

std::string BuiltProgramFolder() {
    return std::filesystem::path(CALENDAR_DIALS_BINARY).parent_path().string() + "/";
}

const std::vector<CImageEncoder>& BuiltEncoders() {
    // Made on the first call; the reference stays valid until the program exits.
    static const std::vector<CImageEncoder> encoders = ImageEncoders(BuiltProgramFolder());
    return encoders;
}

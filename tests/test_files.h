// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "encoders/image_encoders.h"
#include "files/file_io.h"

// A fresh folder under the system's temporary folder, removed with everything in it.
class CTemporaryFolder {
public:
    CTemporaryFolder();
    ~CTemporaryFolder();
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path m_path;
};

// The built program's folder, ending in a separator: the encoder module lies beside it.
std::string BuiltProgramFolder();
// The encoders of the built program, made once.
const std::vector<CImageEncoder>& BuiltEncoders();

// A whole file; empty when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);
// The same, with a file that cannot be read taken as empty.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteWholeFile(const std::filesystem::path& path, const std::string& text);
std::string ReadWholeText(const std::filesystem::path& path);

// Content for a file replacement: writes the text to the sink.
std::function<bool(IByteSink&)> Writes(std::string text);

// faketime's library, to be preloaded into the program itself rather than run through the
// faketime wrapper: the program's process is then the one a test waits for and kills, and no
// semaphore of the wrapper's, left over from a killed run, can collide with a later one of the
// same process number. Empty when it is not installed.
std::string FakeTimeLibrary();

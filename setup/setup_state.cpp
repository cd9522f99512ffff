// SPDX-License-Identifier: MIT
#include "setup/setup_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "files/file_replace.h"
#include "files/small_file.h"
#include "files/span_file.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"

std::string DialSetFolder(const std::string& programFolder, std::string_view set) {
    return programFolder + "dial-sets/" + std::string(set) + "/";
}

std::string SourceRecordPath(const std::string& copy) {
    return copy + kSourceRecordSuffix;
}

std::optional<std::string> ReadStateFile(const std::string& path, std::size_t maxBytes) {
    return ReadSmallFile(path, maxBytes);
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        struct stat status;
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 &&
            (errno != EEXIST || stat(part.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
            return false;
        }
        if (slash == std::string::npos || slash + 1 == folder.size()) {
            return true;
        }
    }
}

bool WriteStateFile(const std::string& path, std::string_view content) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash + 1))) {
        return false;
    }
    return WriteFileInOneStep(path, [content](IByteSink& sink) {
        return sink.Write(
            std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    });
}

std::optional<CBitmap> ReadBmpStateFile(const std::string& path) {
    const std::optional<std::string> bytes = ReadStateFile(path, kMaxPictureFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    CSpanFile file({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    CBmpResult<CBitmap> bitmap = LoadBmp(file);
    return bitmap ? std::optional<CBitmap>(std::move(*bitmap)) : std::nullopt;
}

bool WriteBmpStateFile(const std::string& path, const CBitmap& bitmap) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash + 1))) {
        return false;
    }
    return WriteFileInOneStep(path, [&bitmap](IByteSink& sink) { return WriteBmp(bitmap, sink); });
}

void RemoveLeftovers(const CUserFolders& folders) {
    if (!folders.settings.empty()) {
        RemoveAbandonedReplacements(folders.settings);
    }
    if (!folders.data.empty()) {
        RemoveAbandonedReplacements(folders.data);
        RemoveAbandonedReplacements(folders.data + kUnderDialsFolderName);
    }
}

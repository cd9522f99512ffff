// SPDX-License-Identifier: MIT
#include "setup/setup_state.h"

#include <cstdint>
#include <span>

#include "files/file_replace.h"
#include "files/small_file.h"
#include "files/span_file.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"

// Builds the paths of the setup's own files, and reads, writes and tidies those files through the
// shared file helpers. Text and BMP pictures take the same route: a read loads the whole file
// under a byte limit before anything is parsed, and a write makes the folder first, then gives
// WriteFileInOneStep a callback that fills the sink. Paths are joined as they stand, so a folder
// passed in must already end in its separator.
std::string DialSetFolder(const std::string& programFolder, std::string_view set) {
    return programFolder + "dial-sets/" + std::string(set) + "/";
}

std::string SourceRecordPath(const std::string& copy) {
    return copy + kSourceRecordSuffix;
}

std::optional<std::string> ReadStateFile(const std::string& path, std::size_t maxBytes) {
    return ReadSmallFile(path, maxBytes);
}

bool WriteStateFile(const std::string& path, std::string_view content) {
    const std::size_t slash = path.rfind('/');
    // The folder keeps its final slash. A bare name, or a file right under the root such as "/a"
    // with its slash at 0, has no folder to make.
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
    // The span points into `bytes`, which must stay alive until LoadBmp has returned.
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
    // With an empty data folder the second path would become the relative "under-dials/", in
    // whatever folder the setup runs.
    if (!folders.data.empty()) {
        RemoveAbandonedReplacements(folders.data);
        RemoveAbandonedReplacements(folders.data + kUnderDialsFolderName);
    }
}

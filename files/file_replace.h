// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <cstdint>

#include "files/file_io.h"

// Replaces the content of an existing file in one step: the new content goes to a temporary
// file in the same folder, is flushed to disk and then renamed over the file, which keeps its
// path, permissions and owner. A symbolic link stays a link: its target is replaced. Another
// hard link to the file keeps the old content, as a file of its own. A file that the user may
// not write, or whose permissions or owner the new file could not take, is left alone. On any
// failure the old file is untouched and no temporary file remains.
//
// A write that is killed leaves its temporary file behind. The writer holds a lock on it for as
// long as it exists under its name, so every later replacement of the same file removes those
// temporary files of it whose lock it can take: their writers are gone.
//
// For a file read earlier, where the system can tell files apart: when `expected` is given and
// the path no longer names that file as it was then, nothing is written.
bool ReplaceFileContents(const std::string& path,
                         const std::function<bool(IByteSink&)>& writeContent,
                         const std::optional<CFileIdentity>& expected = std::nullopt);

// The same replacement, with new content that is the file's own first `length` bytes changed
// where `writeChanges` writes over them. The system copies those bytes itself, from the file
// that `expected` identifies, and shares their blocks with it where the file system can, so
// that a change of a few rows of a large file reads and writes little more than those rows.
// A file shorter than `length` is left alone. Built for POSIX systems, where the program writes
// BMP files itself.
bool ReplaceFileWithChangedCopy(const std::string& path, std::uint64_t length,
                                const std::function<bool(IPositionedSink&)>& writeChanges,
                                const std::optional<CFileIdentity>& expected = std::nullopt);

// Writes the whole file in one step whether or not it exists yet: an existing file (or the
// target of a link to one) is replaced as ReplaceFileContents does; a missing one is created
// through a temporary file of the same kind, with the permissions that the user's new files get.
// A link that leads nowhere is not written through.
bool WriteFileInOneStep(const std::string& path,
                        const std::function<bool(IByteSink&)>& writeContent);

// Removes from the folder the temporary files of every replacement whose writer is gone, by the
// rule above, whatever file they were for.
void RemoveAbandonedReplacements(const std::string& folder);

#pragma once

#include <functional>
#include <string>

#include "raster/file_io.h"

// Replaces the content of an existing file in one step: the new content goes to a temporary
// file in the same folder, is flushed to disk and then renamed over the file, which keeps its
// path, permissions and owner. A symbolic link stays a link: its target is replaced. A file
// that the user may not write, or whose permissions or owner the new file could not take, is
// left alone. On any failure the old file is untouched and no temporary file remains.
bool ReplaceFileContents(const std::string& path,
                         const std::function<bool(IByteSink&)>& writeContent);

// SPDX-License-Identifier: MIT
#include "setup/user_file.h"

#include <cstdio>
#include <fstream>

// Writes the content to `path` with ".new" added and renames that over the file, so a failed write
// leaves the old file as it was.
bool WriteFileAtomically(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".new";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << content;
        // Closed before the test, because buffered bytes may fail only when they are flushed here.
        stream.close();
        if (stream.fail()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

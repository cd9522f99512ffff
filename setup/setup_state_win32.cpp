// SPDX-License-Identifier: MIT
#include "setup/setup_state.h"

#include <windows.h>

// Makes a folder path one prefix at a time from its root, with either kind of slash as the
// separator. In "C:\a\b\" the root ends at index 2, so "C:\a" and then "C:\a\b" are made. A path
// without a separator is refused.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    // Past a drive ("C:\") or a share ("\\server\share\"), whose folders are not ours to make.
    std::size_t start = folder.find_first_of("\\/");
    if (folder.starts_with("\\\\") || folder.starts_with("//")) {
        // In "\\server\share\a" the search from 2 skips the leading pair and finds the end of the
        // server, and the next one finds the end of the share.
        start = folder.find_first_of("\\/", 2);
        start = start == std::string::npos ? start : folder.find_first_of("\\/", start + 1);
    }
    if (start == std::string::npos) {
        return false;
    }
    for (std::size_t slash = folder.find_first_of("\\/", start + 1);;
         slash = folder.find_first_of("\\/", slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // A failed call is accepted where the folder already exists, whatever the error was.
        if (!CreateDirectoryA(part.c_str(), nullptr)) {
            const DWORD attributes = GetFileAttributesA(part.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return false;
            }
        }
        if (slash == std::string::npos || slash + 1 == folder.size()) {
            return true;
        }
    }
}

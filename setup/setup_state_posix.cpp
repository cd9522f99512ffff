// SPDX-License-Identifier: MIT
#include "setup/setup_state.h"

#include <sys/stat.h>

#include <cerrno>

// Makes a folder path one prefix at a time from the top: "/a/b/" gives "/a", then "/a/b". A prefix
// that is already a folder, or a link to one, counts as made, and a failure leaves the folders
// made before it.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        struct stat status;
        // errno is tested before stat runs, since stat may overwrite it.
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 &&
            (errno != EEXIST || stat(part.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
            return false;
        }
        if (slash == std::string::npos || slash + 1 == folder.size()) {
            return true;
        }
    }
}

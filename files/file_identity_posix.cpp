// SPDX-License-Identifier: MIT
#include "files/file_identity_posix.h"

#include <sys/stat.h>

namespace {

// Both queries pass their stat result through one conversion, so identities taken by descriptor
// and by path compare equal for the same unchanged file.
CFileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec),
            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<CFileIdentity> IdentityOfDescriptor(int descriptor) {
    struct stat status;
    // Asks about the open file itself, so a rename over its path meanwhile does not change the
    // answer.
    if (fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return IdentityOf(status);
}

std::optional<CFileIdentity> IdentityOfPath(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return IdentityOf(status);
}

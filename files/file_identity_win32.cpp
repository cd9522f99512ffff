// SPDX-License-Identifier: MIT
#include "files/file_identity_win32.h"

#include <windows.h>

// Packs what Windows reports about an open handle into the fields that a comparison reads, joining
// the values that come as two 32-bit halves.
std::optional<CFileIdentity> IdentityOfHandle(void* file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(static_cast<HANDLE>(file), &information)) {
        return std::nullopt;
    }
    // The write time counts 100-nanosecond steps; its epoch does not matter for a comparison.
    const std::uint64_t written =
        (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
        information.ftLastWriteTime.dwLowDateTime;
    CFileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    identity.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    // Ten million steps make a second, and each step left over is 100 nanoseconds: 25,000,003
    // steps give 2 seconds and 500,000,300 nanoseconds.
    identity.modifiedSeconds = static_cast<std::int64_t>(written / 10000000);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(written % 10000000 * 100);
    return identity;
}

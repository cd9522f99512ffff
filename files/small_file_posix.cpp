// SPDX-License-Identifier: MIT
#include "files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes) {
    // Opening a FIFO without a writer, or a device, would otherwise wait.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > maxBytes) {
        close(fd);
        return std::nullopt;
    }
    // The size is read again to the end: a file that grew meanwhile past the limit is refused.
    std::string text;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 || text.size() + static_cast<std::size_t>(count) > maxBytes) {
            close(fd);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    return text;
}

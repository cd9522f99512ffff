// SPDX-License-Identifier: MIT
// Preloaded into the program by the tests, and only by them: it stops the process just before a
// chosen call on a chosen file until the test lets it go, so that a test can change the
// wallpaper, kill the run or start other runs at exactly that step, every time, however slow
// or busy the machine is.
//
//   HOLD_AT_CALL=CALL:NAME[:N]  hold before the N-th (default: first) call of kind CALL whose
//                               file's last name matches the shell pattern NAME
//   HOLD_AT_CALL_FOLDER=FOLDER  where the test has made two FIFOs, "reached" and "release"
//
// The kinds of call: open (open, openat and their variants), mkstemp (the mkstemp family, by its
// template), write (write, pwrite and copy_file_range, by the file written), fsync (fsync,
// fdatasync) and close (by the file behind the descriptor), and rename (renameat and renameat2
// too, by either name). Once held, the library writes a line
// "CALL PATH" to "reached", then reads "release" until the test writes a byte to it or closes
// it, and only then makes the call. The variables are removed as the process starts, so that
// only the process that the test started can hold; the program never learns of them.
//
// Its own I/O goes straight to the kernel, past every other preloaded library and sanitizer
// interceptor, and it is built without the sanitizers so that it can be preloaded ahead of a
// sanitizer's run-time.

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kTextSize = 4096;

struct CHoldPlan {
    bool active = false;
    char call[32] = {};
    char pattern[kTextSize] = {};
    long occurrence = 1;
    char reached[kTextSize] = {};
    char release[kTextSize] = {};
};

CHoldPlan g_plan;
long g_seen = 0;
bool g_held = false;

bool CopyText(char* to, const char* from, std::size_t size) {
    const std::size_t length = strlen(from);
    if (length >= size) {
        return false;
    }
    memcpy(to, from, length + 1);
    return true;
}

// Reads the plan before the program runs, and removes it from the environment.
__attribute__((constructor)) void ReadPlan() {
    const char* spec = getenv("HOLD_AT_CALL");
    const char* folder = getenv("HOLD_AT_CALL_FOLDER");
    if (spec == nullptr || folder == nullptr) {
        return;
    }
    const char* colon = strchr(spec, ':');
    const std::size_t folderLength = strlen(folder);
    if (colon == nullptr || static_cast<std::size_t>(colon - spec) >= sizeof g_plan.call ||
        folderLength + 16 >= kTextSize) {
        return;
    }
    memcpy(g_plan.call, spec, static_cast<std::size_t>(colon - spec));
    if (!CopyText(g_plan.pattern, colon + 1, sizeof g_plan.pattern)) {
        return;
    }
    // A trailing ":N" counts the matching calls; a name with a colon of its own stays whole.
    if (char* last = strrchr(g_plan.pattern, ':')) {
        char* end = nullptr;
        const long occurrence = strtol(last + 1, &end, 10);
        if (end != last + 1 && *end == '\0' && occurrence > 0) {
            g_plan.occurrence = occurrence;
            *last = '\0';
        }
    }
    memcpy(g_plan.reached, folder, folderLength);
    memcpy(g_plan.reached + folderLength, "/reached", 9);
    memcpy(g_plan.release, folder, folderLength);
    memcpy(g_plan.release + folderLength, "/release", 9);
    g_plan.active = true;
    unsetenv("HOLD_AT_CALL");
    unsetenv("HOLD_AT_CALL_FOLDER");
}

int RawOpen(const char* path, int flags) {
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC, 0));
}

void RawWriteAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const long written = syscall(SYS_write, fd, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Tells the test where the process stands, then waits for its word. The release FIFO is opened
// first: a byte that the test wrote and closed before anyone had it open for reading would be
// lost with the FIFO's buffer.
void Hold(const char* call, const char* path) {
    const int release = RawOpen(g_plan.release, O_RDONLY);
    const int reached = RawOpen(g_plan.reached, O_WRONLY);
    if (reached >= 0) {
        RawWriteAll(reached, call, strlen(call));
        RawWriteAll(reached, " ", 1);
        RawWriteAll(reached, path, strlen(path));
        RawWriteAll(reached, "\n", 1);
        syscall(SYS_close, reached);
    }
    if (release >= 0) {
        char byte;
        // A byte or the end of the FIFO lets the call go; an interrupted read waits on.
        while (syscall(SYS_read, release, &byte, 1) < 0) {
        }
        syscall(SYS_close, release);
    }
}

const char* LastName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool Matches(const char* path) {
    return path != nullptr && fnmatch(g_plan.pattern, LastName(path), 0) == 0;
}

// Called before every call of a kind; holds at the planned one. Threads other than the
// program's main one rarely make these calls, and the count is kept under a lock-free add.
void MaybeHold(const char* call, const char* path, const char* otherPath = nullptr) {
    if (!g_plan.active || __atomic_load_n(&g_held, __ATOMIC_ACQUIRE) ||
        strcmp(call, g_plan.call) != 0) {
        return;
    }
    const char* matched = Matches(path) ? path : Matches(otherPath) ? otherPath : nullptr;
    if (matched == nullptr) {
        return;
    }
    if (__atomic_add_fetch(&g_seen, 1, __ATOMIC_ACQ_REL) != g_plan.occurrence) {
        return;
    }
    __atomic_store_n(&g_held, true, __ATOMIC_RELEASE);
    Hold(call, matched);
}

void MaybeHoldDescriptor(const char* call, int fd) {
    if (!g_plan.active || __atomic_load_n(&g_held, __ATOMIC_ACQUIRE) ||
        strcmp(call, g_plan.call) != 0) {
        return;
    }
    char link[64];
    char path[kTextSize];
    const char digits[] = "0123456789";
    // "/proc/self/fd/" and the number, without a formatting function that could be
    // intercepted.
    char number[16];
    int length = 0;
    for (unsigned value = static_cast<unsigned>(fd); length == 0 || value > 0; value /= 10) {
        number[length++] = digits[value % 10];
    }
    memcpy(link, "/proc/self/fd/", 14);
    for (int i = 0; i < length; ++i) {
        link[14 + i] = number[length - 1 - i];
    }
    link[14 + length] = '\0';
    const long size = syscall(SYS_readlinkat, AT_FDCWD, link, path, sizeof path - 1);
    if (size <= 0) {
        return;
    }
    path[size] = '\0';
    MaybeHold(call, path);
}

template <typename F>
F Next(F& cache, const char* name) {
    F found = __atomic_load_n(&cache, __ATOMIC_ACQUIRE);
    if (found == nullptr) {
        found = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        __atomic_store_n(&cache, found, __ATOMIC_RELEASE);
    }
    return found;
}

#define NEXT(type, name)                 \
    static type cached_##name = nullptr; \
    const type next = Next(cached_##name, #name)

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using OpenAt2Fn = int (*)(int, const char*, int);
using MkostempsFn = int (*)(char*, int, int);
using MkstempFn = int (*)(char*);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);
using CopyFileRangeFn = ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned);
using FdFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);
using RenameAtFn = int (*)(int, const char*, int, const char*);
using RenameAt2Fn = int (*)(int, const char*, int, const char*, unsigned);

// The mode argument is there only when the flags create a file.
mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    MaybeHold("open", path);
    NEXT(OpenFn, open);
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    MaybeHold("open", path);
    NEXT(OpenFn, open64);
    return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    MaybeHold("open", path);
    NEXT(OpenAtFn, openat);
    return next(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    MaybeHold("open", path);
    NEXT(OpenAtFn, openat64);
    return next(folder, path, flags, mode);
}

// What the fortified headers call when they cannot check the flags as the program is compiled.
int __open_2(const char* path, int flags) {
    MaybeHold("open", path);
    NEXT(Open2Fn, __open_2);
    return next(path, flags);
}

int __open64_2(const char* path, int flags) {
    MaybeHold("open", path);
    NEXT(Open2Fn, __open64_2);
    return next(path, flags);
}

int __openat_2(int folder, const char* path, int flags) {
    MaybeHold("open", path);
    NEXT(OpenAt2Fn, __openat_2);
    return next(folder, path, flags);
}

int __openat64_2(int folder, const char* path, int flags) {
    MaybeHold("open", path);
    NEXT(OpenAt2Fn, __openat64_2);
    return next(folder, path, flags);
}

int mkstemp(char* pattern) {
    MaybeHold("mkstemp", pattern);
    NEXT(MkstempFn, mkstemp);
    return next(pattern);
}

int mkstemp64(char* pattern) {
    MaybeHold("mkstemp", pattern);
    NEXT(MkstempFn, mkstemp64);
    return next(pattern);
}

int mkostemp(char* pattern, int flags) {
    MaybeHold("mkstemp", pattern);
    using MkostempFn = int (*)(char*, int);
    NEXT(MkostempFn, mkostemp);
    return next(pattern, flags);
}

int mkostemp64(char* pattern, int flags) {
    MaybeHold("mkstemp", pattern);
    using MkostempFn = int (*)(char*, int);
    NEXT(MkostempFn, mkostemp64);
    return next(pattern, flags);
}

int mkostemps(char* pattern, int suffixLength, int flags) {
    MaybeHold("mkstemp", pattern);
    NEXT(MkostempsFn, mkostemps);
    return next(pattern, suffixLength, flags);
}

int mkostemps64(char* pattern, int suffixLength, int flags) {
    MaybeHold("mkstemp", pattern);
    NEXT(MkostempsFn, mkostemps64);
    return next(pattern, suffixLength, flags);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    MaybeHoldDescriptor("write", fd);
    NEXT(WriteFn, write);
    return next(fd, bytes, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    MaybeHoldDescriptor("write", fd);
    NEXT(PwriteFn, pwrite);
    return next(fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
    MaybeHoldDescriptor("write", fd);
    NEXT(Pwrite64Fn, pwrite64);
    return next(fd, bytes, count, offset);
}

ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t count,
                        unsigned flags) {
    MaybeHoldDescriptor("write", to);
    NEXT(CopyFileRangeFn, copy_file_range);
    return next(from, fromOffset, to, toOffset, count, flags);
}

int fsync(int fd) {
    MaybeHoldDescriptor("fsync", fd);
    NEXT(FdFn, fsync);
    return next(fd);
}

int fdatasync(int fd) {
    MaybeHoldDescriptor("fsync", fd);
    NEXT(FdFn, fdatasync);
    return next(fd);
}

int close(int fd) {
    MaybeHoldDescriptor("close", fd);
    NEXT(FdFn, close);
    return next(fd);
}

int rename(const char* from, const char* to) {
    MaybeHold("rename", from, to);
    NEXT(RenameFn, rename);
    return next(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    MaybeHold("rename", from, to);
    NEXT(RenameAtFn, renameat);
    return next(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    MaybeHold("rename", from, to);
    NEXT(RenameAt2Fn, renameat2);
    return next(fromFolder, from, toFolder, to, flags);
}

}  // extern "C"

// SPDX-License-Identifier: MIT
// Runs a program the way it runs on a file system that keeps no locks: every flock call fails
// with the error named on the command line, as some network and FUSE mounts answer.
//
//   refuse_locks ENOLCK|ENOTSUP|EINVAL PROGRAM [ARGUMENT...]
//
// The kernel itself answers, through a seccomp filter that the program inherits; nothing is
// preloaded, and every other call is the system's own.

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: refuse_locks ENOLCK|ENOTSUP|EINVAL PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const struct {
        const char* name;
        unsigned value;
    } errors[] = {{"ENOLCK", ENOLCK}, {"ENOTSUP", ENOTSUP}, {"EINVAL", EINVAL}};
    unsigned error = 0;
    for (const auto& known : errors) {
        if (std::strcmp(argv[1], known.name) == 0) {
            error = known.value;
        }
    }
    if (error == 0) {
        std::fprintf(stderr, "refuse_locks: unknown error %s\n", argv[1]);
        return 2;
    }
    // The programs run here are of the build's own architecture, so the call's number alone
    // picks it out.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("refuse_locks: seccomp");
        return 2;
    }
    execv(argv[2], argv + 2);
    std::perror("refuse_locks: exec");
    return 2;
}

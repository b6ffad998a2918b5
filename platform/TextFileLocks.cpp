// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The advisory locks on state files and their folders.
#include "TextFile.h"
#include "TextFileInternal.h"

#include <algorithm>
#include <cerrno>

#include <sys/file.h>
#include <time.h>

namespace textfile {

void LockOrRaise(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) < 0)
        RaiseErrno(errno);
}

// Polls with LOCK_NB because flock itself takes no time limit; the lock is tried at least once
// before the wait can run out.
void LockFolder(int folder) {
    timespec pause{0, 1000000};
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            return;
        // A held lock or an interrupting signal means another try; other errors raise at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            RaiseErrno(errno);
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200.
        const long long waited =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= FolderLockWaitMilliseconds)
            RaiseInOutError(InOutCode::SharingViolation);
        ::nanosleep(&pause, nullptr);
        // Pauses run 1, 2, 4, 8, 16, then 20 ms.
        pause.tv_nsec = std::min(pause.tv_nsec * 2, 20000000L);
    }
}

} // namespace textfile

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

namespace {

long long NowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

LockDeadline::LockDeadline() : end_(NowMilliseconds() + LockWaitMilliseconds) {}

long long LockDeadline::Remaining() const {
    return std::max(0LL, end_ - NowMilliseconds());
}

// Another process's lock is looked at again after a pause that grows from
// 1 ms to 10 ms, and once more at the deadline.
void WaitForLock(int fd, int operation, const LockDeadline& deadline) {
    long long pause = 1;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            RaiseErrno(errno);
        const long long left = deadline.Remaining();
        if (left == 0)
            RaiseInOutError(InOutCode::SharingViolation);
        const long long nap = std::min(pause, left);
        const timespec wait{static_cast<time_t>(nap / 1000),
                            static_cast<long>(nap % 1000) * 1000000L};
        ::nanosleep(&wait, nullptr);
        pause = std::min(pause * 2, 10LL);
    }
}

} // namespace textfile

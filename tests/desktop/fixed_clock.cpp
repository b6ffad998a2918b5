// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// A preload library that stands the wall clock still, for the desktop tests:
// the realtime clock, gettimeofday and time all answer the moment given in
// FIXED_CLOCK ("<seconds since 1970 UTC>[.<fraction>]"); every other clock
// (monotonic, boot time, process and thread time) runs as it does, so timers
// still fire. Without FIXED_CLOCK, or with one that does not parse, every
// clock runs as usual.
//
//     LD_PRELOAD=.../libfixed_clock.so FIXED_CLOCK=1797942896.789 program
//
// Nothing here allocates, takes a lock or looks a symbol up, and the real
// clocks are read by the system call itself: a sanitizer's allocator reads
// the monotonic clock from inside its own lock, and a preload that called
// malloc (or dlsym, which may) on that path would wait on that lock for ever.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct Moment {
    bool fixed = false;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
};

// Parsed from the environment on every call: getenv neither allocates nor
// locks, and the text is short.
Moment FixedMoment() {
    Moment moment;
    const char* text = std::getenv("FIXED_CLOCK");
    if (text == nullptr || *text < '0' || *text > '9')
        return moment;
    std::int64_t seconds = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (seconds > (INT64_MAX - 9) / 10)
            return moment;
        seconds = seconds * 10 + (*text - '0');
    }
    long nanoseconds = 0;
    if (*text == '.') {
        ++text;
        long scale = 100000000;
        for (; *text >= '0' && *text <= '9'; ++text) {
            nanoseconds += (*text - '0') * scale;
            scale /= 10;
        }
    }
    if (*text != '\0')
        return moment;
    moment.fixed = true;
    moment.seconds = seconds;
    moment.nanoseconds = nanoseconds;
    return moment;
}

bool IsWallClock(clockid_t clock) {
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int clock_gettime(clockid_t clock, timespec* now) {
    if (IsWallClock(clock)) {
        const Moment moment = FixedMoment();
        if (moment.fixed) {
            now->tv_sec = static_cast<time_t>(moment.seconds);
            now->tv_nsec = moment.nanoseconds;
            return 0;
        }
    }
    return static_cast<int>(::syscall(SYS_clock_gettime, clock, now));
}

__attribute__((visibility("default"))) int gettimeofday(timeval* now, void* zone) {
    const Moment moment = FixedMoment();
    if (!moment.fixed)
        return static_cast<int>(::syscall(SYS_gettimeofday, now, zone));
    now->tv_sec = static_cast<time_t>(moment.seconds);
    now->tv_usec = static_cast<suseconds_t>(moment.nanoseconds / 1000);
    if (zone != nullptr) {
        auto* z = static_cast<struct timezone*>(zone);
        z->tz_minuteswest = 0;
        z->tz_dsttime = 0;
    }
    return 0;
}

__attribute__((visibility("default"))) time_t time(time_t* now) {
    timespec moment{};
    if (clock_gettime(CLOCK_REALTIME, &moment) != 0)
        return static_cast<time_t>(-1);
    if (now != nullptr)
        *now = moment.tv_sec;
    return moment.tv_sec;
}

} // extern "C"

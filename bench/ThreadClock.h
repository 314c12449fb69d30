#ifndef KORVEL_BENCH_THREADCLOCK_H
#define KORVEL_BENCH_THREADCLOCK_H

#include <time.h>

// The processor time of the calling thread: on a machine shared with other
// work, a ratio of two such times does not depend on how much of the
// processor the benchmark got.
struct ThreadClock {
    struct time_point {
        double seconds;
    };
    static time_point now() {
        timespec cpuTime;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuTime);
        return time_point{double(cpuTime.tv_sec) + double(cpuTime.tv_nsec) * 1e-9};
    }
};

inline double secondsSince(const ThreadClock::time_point& start) {
    return ThreadClock::now().seconds - start.seconds;
}

#endif

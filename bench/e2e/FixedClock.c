/* Preloaded into a conversion whose output is compared byte for byte with
 * another build's: the wall clock stands still and the monotonic clock starts
 * at the same point in every run, so that dates and the new project's database
 * id come out the same. The monotonic clock still moves (a microsecond per
 * reading), so that waits with a time-out end. */
#define _GNU_SOURCE
#include <sys/time.h>
#include <time.h>

/* The build hides symbols by default; these must replace the C library's. */
#define EXPORTED __attribute__((visibility("default")))

static const time_t kWallClock = 1700000000;
static long long monotonicMicroseconds = 1000000000LL;

EXPORTED time_t time(time_t* now) {
    if (now)
        *now = kWallClock;
    return kWallClock;
}

EXPORTED int gettimeofday(struct timeval* now, void* zone) {
    (void)zone;
    now->tv_sec = kWallClock;
    now->tv_usec = 0;
    return 0;
}

EXPORTED int clock_gettime(clockid_t clock, struct timespec* now) {
    if (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) {
        now->tv_sec = kWallClock;
        now->tv_nsec = 0;
        return 0;
    }
    const long long reading = __atomic_fetch_add(&monotonicMicroseconds, 1, __ATOMIC_RELAXED);
    now->tv_sec = reading / 1000000;
    now->tv_nsec = (reading % 1000000) * 1000;
    return 0;
}

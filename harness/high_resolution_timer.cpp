/*
 * Takes raw counts from QueryPerformanceCounter on Windows and from clock_gettime elsewhere. Two
 * now() counts and frequency() go to seconds_between, so callers need not know the counter's unit.
 */
#include "harness/high_resolution_timer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace simdspeed {

#ifdef _WIN32

std::int64_t HighResolutionTimer::frequency() {
    LARGE_INTEGER counts_per_second;
    QueryPerformanceFrequency(&counts_per_second);
    return counts_per_second.QuadPart;
}

std::int64_t HighResolutionTimer::now() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

#else

namespace {
constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
}

// CLOCK_MONOTONIC read in nanoseconds: a counter of 1e9 counts per second.
std::int64_t HighResolutionTimer::frequency() { return NANOSECONDS_PER_SECOND; }

std::int64_t HighResolutionTimer::now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    // The cast widens the seconds before the multiplication: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * NANOSECONDS_PER_SECOND + time.tv_nsec;
}

#endif

// Subtracting as integers first keeps precision that large counts would lose as doubles.
double seconds_between(std::int64_t start, std::int64_t stop, std::int64_t frequency) {
    return static_cast<double>(stop - start) / static_cast<double>(frequency);
}

}  // namespace simdspeed

/*
 * Returns two version strings taken from macros the build may define, each falling back to
 * "unknown" by itself.
 */
#include "stats/measuring/versions.h"

#ifndef SIMDSPEED_VERSION
#define SIMDSPEED_VERSION "unknown"
#endif
#ifndef SIMDSPEED_BENCHMARK_VERSION
#define SIMDSPEED_BENCHMARK_VERSION "unknown"
#endif

namespace simdspeed {

const char* program_version() { return SIMDSPEED_VERSION; }
const char* benchmark_library_version() { return SIMDSPEED_BENCHMARK_VERSION; }

}  // namespace simdspeed

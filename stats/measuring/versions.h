#pragma once

// The versions simdspeed-stats names: the project's and Google Benchmark's, as
// the build found them.

namespace simdspeed {

const char* program_version();
const char* benchmark_library_version();

}  // namespace simdspeed

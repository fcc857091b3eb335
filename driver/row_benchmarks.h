#pragma once

// The rows as Google Benchmark benchmarks, for simdspeed-stats.

#include <cstddef>

#include "driver/cpu_features.h"
#include "driver/report_sequence.h"

namespace simdspeed {

// Registers one benchmark per row of every group whose feature bit is set, in
// table order and named by the row's mnemonic (to which the library adds its
// "/manual_time"). One iteration is one call of the row's kernel; its manual
// time is the two phases' durations, and its counters SSE, NON and speedup are
// the rates of the report line. Returns how many rows were registered.
std::size_t register_row_benchmarks(const CpuFeatures& features, KernelCall call = call_kernel);

}  // namespace simdspeed

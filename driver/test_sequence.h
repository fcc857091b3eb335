#pragma once

#include <cstddef>
#include <ostream>

#include "driver/cpu_features.h"
#include "harness/benchmark_kernel.h"

namespace simdspeed {

struct Row {
    const wchar_t* label;
    BenchmarkKernel* kernel;
};

struct Group {
    bool CpuFeatures::*enabled;
    const wchar_t* header;
    const Row* rows;
    std::size_t row_count;
};

struct GroupTable {
    const Group* groups;
    std::size_t count;
};

// The fixed groups and rows of the report, in the order they run.
GroupTable test_groups();

// How a row's kernel is run; tests substitute fakes for the real kernels.
using KernelCall = void (*)(const Row& row, double& simd_seconds, double& scalar_seconds);

// Calls row.kernel with ELEMENT_COUNT.
void call_kernel(const Row& row, double& simd_seconds, double& scalar_seconds);

// For each group whose feature bit is set: its header, one line per row, and an
// empty line.
void run_test_sequence(const CpuFeatures& features, std::wostream& out,
                       KernelCall call = call_kernel);

}  // namespace simdspeed

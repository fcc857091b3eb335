#pragma once

#include <cstdint>

namespace simdspeed {

// Elements in every buffer of every kernel call.
constexpr std::uint64_t ELEMENT_COUNT = 100000;
// Passes in each timed phase.
constexpr int PASS_COUNT = 1000;
// Every kernel seeds its generator alike, so rows of equal shape see equal data.
constexpr std::uint32_t GENERATOR_SEED = 123456789;
// Element operations credited to each phase, whatever the work per step.
constexpr double OPERATIONS_PER_PHASE = 1e8;

// A kernel measures one row: it writes the duration of its packed phase and of
// its scalar phase, in seconds. On an allocation failure it does not return.
using BenchmarkKernel = void(std::uint64_t element_count, double& simd_seconds,
                             double& scalar_seconds);

}  // namespace simdspeed

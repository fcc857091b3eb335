#pragma once

// Subnormals in simdspeed-stats' timed phases (--simdspeed_subnormals). The
// rows' data are raw bit patterns, so that subnormal operands and results
// occur, and some instructions take longer on them (docs/subnormals.md). Kept,
// the default, the phases run in the thread's floating-point control state as
// the report's do. Flushed, every timed phase runs with flush-to-zero and
// denormals-are-zero set (MXCSR bits 15 and 6): subnormal results become zero
// and subnormal operands are read as zero. The state is set before each phase
// and put back after it, outside the timed stretches, by the thread that
// measures, through the workload's PhaseControl (harness/kernel_skeleton.h);
// the report's program holds none of this code.

#include <cstdint>
#include <string>

#include "harness/kernel_skeleton.h"

namespace simdspeed {

enum class Subnormals { keep, flush };

constexpr std::uint32_t MXCSR_DENORMALS_ARE_ZERO = 1u << 6;
constexpr std::uint32_t MXCSR_FLUSH_TO_ZERO = 1u << 15;

// "keep" or "flush", as the flag and the structured object write it.
const char* subnormals_name(Subnormals subnormals);

// The setting a flag's value names; false for any other value.
bool subnormals_named(const std::string& name, Subnormals& subnormals);

// What the setting adds to a benchmark's name before "/elements:":
// "/subnormals:flush", or nothing where they are kept.
std::string subnormals_segment(Subnormals subnormals);

// The control state of the timed phases: none where subnormals are kept; with
// flush, FTZ and DAZ set before each phase and the thread's MXCSR put back
// after it.
PhaseControl phase_control_of(Subnormals subnormals);

// The calling thread's MXCSR.
std::uint32_t current_mxcsr();

}  // namespace simdspeed

#pragma once

// The kernel skeleton with the core's clock measured during each phase, for
// simdspeed-stats: the steps of run_kernel (and run_packed_kernel), whose
// timed phases are each a sequence of stretches of whole passes with a chain
// of the clock (harness/phase_clock.h) before the first, between two, and
// after the last:
//
//   chain | stretch of passes | chain | stretch of passes | ... | chain
//
// A stretch lasts up to STRETCH_SECONDS (one pass where a pass takes longer);
// the number of passes of the next one is figured from the last. The counter is
// read right before a stretch's first pass and right after its last, and
// nothing but the passes runs between: no chain is ever inside a pass or a
// stretch. The phase's seconds are its stretches' seconds (the chains' time is
// not among them), and its cycles each stretch's seconds times the mean of the
// clocks of the chains on either side.
//
// Each phase runs in the workload's floating-point control state (PhaseControl,
// set before the phase and put back after it by the caller's code), where the
// workload gives one: simdspeed-stats' --simdspeed_subnormals=flush.
//
// The report's kernels never run it: run_kernel keeps its one interval per
// phase, in the thread's control state as it is.

#include <algorithm>
#include <cstdint>

#include "harness/kernel_skeleton.h"
#include "harness/phase_clock.h"

namespace simdspeed {

// A timed phase in stretches: pass_count passes of the phase's pass. Kept out
// of line, so that the audit finds the stretches of each row's phases as this
// function's code.
template <class Row, Phase P, class Clock>
SIMDSPEED_NOINLINE ClockedPhase clocked_phase(const KernelBuffers<Row>& buffers, std::uint64_t element_count,
                                              int pass_count) {
    typename Row::Element* const a = buffers.a;
    typename Row::Element* const b = buffers.b;
    ClockedPhase phase;
    phase.ticks_per_second = Clock::ticks_per_second();
    ChainTiming before = Clock::chain();
    phase.clock.chain_seconds = before.seconds;
    int passes = 1;
    for (int done = 0; done < pass_count;) {
        const int stretch = std::min(passes, pass_count - done);
        const std::uint64_t start = Clock::now();
        for (int p = 0; p < stretch; ++p) {
            if constexpr (P == Phase::packed) {
                packed_pass<Row>(a, b, element_count);
            } else {
                scalar_pass<Row>(a, b, element_count);
            }
            compiler_barrier(a);
            compiler_barrier(b);
        }
        const std::uint64_t stop = Clock::now();
        const ChainTiming after = Clock::chain();
        passes = add_stretch(phase, stretch, stop - start, before, after);
        before = after;
        done += stretch;
    }
    return phase;
}

// A clocked skeleton's durations: its packed phase's, and its scalar phase's
// where it has one. Out of line, so that no clocked skeleton builds them in its
// row's instruction set.
PhaseDurations clocked_durations(const ClockedPhase& packed, const ClockedPhase* scalar);

// The workload's control state set before a phase (before its gate, so that
// the phase follows the gate at once) and put back after it, outside the
// stretches: the skeleton's calls of the caller's code, never inside a pass.
// In an unnamed namespace, as every inline helper of the kernels, so that each
// translation unit keeps its own copy.
namespace {

SIMDSPEED_ALWAYS_INLINE std::uint32_t enter_control(const PhaseControl& control) {
    return control.enter != nullptr ? control.enter() : 0;
}

SIMDSPEED_ALWAYS_INLINE void leave_control(const PhaseControl& control, std::uint32_t replaced) {
    if (control.leave != nullptr) {
        control.leave(replaced);
    }
}

}  // namespace

// A phase timed in clocked stretches (clocked_phase), in the workload's
// control state, after its gate. Its state: the counter's rate (calibrated,
// once per process, before the buffers are obtained) and the workload, read
// where each step needs it.
template <class Clock>
struct ClockedTiming {
    SIMDSPEED_ALWAYS_INLINE static std::uint64_t element_count(double, const Workload* workload) {
        return workload->element_count;
    }

    template <class Row, Phase P>
    SIMDSPEED_ALWAYS_INLINE static ClockedPhase phase(const KernelBuffers<Row>& buffers, double,
                                                      const Workload* workload) {
        const std::uint32_t replaced = enter_control(workload->control);
        open_gate(workload->gate);
        ClockedPhase timed = clocked_phase<Row, P, Clock>(buffers, workload->element_count, workload->pass_count);
        leave_control(workload->control, replaced);
        return timed;
    }

    SIMDSPEED_ALWAYS_INLINE static PhaseDurations durations(double, const Workload*, const ClockedPhase& packed) {
        return clocked_durations(packed, nullptr);
    }
    SIMDSPEED_ALWAYS_INLINE static PhaseDurations durations(double, const Workload*, const ClockedPhase& packed,
                                                            const ClockedPhase& scalar) {
        return clocked_durations(packed, &scalar);
    }
};

// The kernel skeleton, clocked: run_kernel's steps (harness/skeleton_sequence.h),
// with each timed phase in clocked stretches, in the workload's control state.
// Allocator and Clock are the program's (AlignedBuffer, the time-stamp
// counter) unless a test scripts them.
template <class Row, class Allocator = AlignedBuffer, class Clock = TimeStampClock>
PhaseDurations run_clocked_kernel(const Workload& workload) {
    return run_skeleton<Row, Allocator, TimedPhases::both, ClockedTiming<Clock>>(Clock::ticks_per_second(),
                                                                                  &workload);
}

// The packed phase alone, clocked (its scalar_seconds stay 0): run_packed_kernel's
// steps, in the workload's control state.
template <class Row, class Allocator = AlignedBuffer, class Clock = TimeStampClock>
PhaseDurations run_clocked_packed_kernel(const Workload& workload) {
    return run_skeleton<Row, Allocator, TimedPhases::packed_alone, ClockedTiming<Clock>>(Clock::ticks_per_second(),
                                                                                          &workload);
}

}  // namespace simdspeed

#include "harness/clocked_skeleton.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "stats/machine/subnormals.h"
#include "harness/row_table.h"
#include "kernels/groups.h"

namespace simdspeed {
namespace {

// A clock whose counter moves only where the script says: by each pass's
// ticks, and by CHAIN_TICKS for each chain, whose rates come from a list. It
// logs what happens, in order: "chain", "read" (the counter) and "pass".
struct ScriptedClock {
    static constexpr std::uint64_t CHAIN_TICKS = 7;
    static constexpr double TICKS_PER_SECOND = 1e9;  // a tick is a nanosecond
    static inline std::uint64_t ticks = 0;
    static inline std::vector<double> chain_hz;  // the last one repeats
    static inline std::size_t chains = 0;
    static inline std::vector<std::string> log;

    static void reset(std::vector<double> rates) {
        ticks = 0;
        chain_hz = std::move(rates);
        chains = 0;
        log.clear();
    }
    static std::uint64_t now() {
        log.push_back("read");
        return ticks;
    }
    static double ticks_per_second() { return TICKS_PER_SECOND; }
    static ChainTiming chain() {
        log.push_back("chain");
        ticks += CHAIN_TICKS;
        const double hz = chain_hz[std::min(chains, chain_hz.size() - 1)];
        ++chains;
        return {hz, CHAIN_TICKS / TICKS_PER_SECOND};
    }
};

// A one-buffer row whose passes take the scripted ticks: each packed pass the
// next of a list (the last repeats), each scalar step a fixed number.
struct ScriptedRow : RowShape<std::uint32_t, 1, Extension::sse2> {
    static inline std::vector<std::uint64_t> packed_pass_ticks;
    static inline std::size_t packed_passes = 0;
    static inline std::uint64_t scalar_step_ticks = 0;
    static void packed_blocks(std::uint32_t*, std::uint64_t) {
        ScriptedClock::log.push_back("pass");
        ScriptedClock::ticks += packed_pass_ticks[std::min(packed_passes, packed_pass_ticks.size() - 1)];
        ++packed_passes;
    }
    static void scalar_step(std::uint32_t*) { ScriptedClock::ticks += scalar_step_ticks; }
};

Workload workload_of(int pass_count) {
    Workload workload;
    workload.element_count = 8;
    workload.pass_count = pass_count;
    return workload;
}

PhaseDurations scripted_packed_phase(std::vector<std::uint64_t> pass_ticks, int pass_count, std::vector<double> rates) {
    ScriptedClock::reset(std::move(rates));
    ScriptedRow::packed_pass_ticks = std::move(pass_ticks);
    ScriptedRow::packed_passes = 0;
    return run_clocked_packed_kernel<ScriptedRow, AlignedBuffer, ScriptedClock>(workload_of(pass_count));
}

// A phase's seconds are its stretches' (the chains' ticks are not among them),
// and its cycles each stretch's seconds times the mean of the clocks of the
// chains on either side.
TEST(ClockedPhase, CyclesAreEachStretchsSecondsTimesTheClockBesideIt) {
    struct Case {
        const char* name;
        std::uint64_t pass_ticks;
        int passes;
        std::vector<double> rates;
        double seconds, cycles;
        int stretches;
    };
    const Case cases[] = {
        // Stretches of 1, 3 and 3 passes: 30, 90 and 90 us, at 3, 3.5 and 4 GHz.
        {"passes of 30 us", 30000, 7, {2e9, 4e9, 3e9, 5e9}, 210e-6, 30e-6 * 3e9 + 90e-6 * 3.5e9 + 90e-6 * 4e9, 3},
        // Each pass a stretch of its own.
        {"passes of 250 us", 250000, 3, {4e9, 2e9, 2e9, 4e9}, 750e-6, 250e-6 * (3e9 + 2e9 + 3e9), 3},
        // A chain the counter did not see gives way to the other.
        {"a blind chain", 50000, 1, {0.0, 4e9}, 50e-6, 50e-6 * 4e9, 1},
        {"no pass", 50000, 0, {4e9}, 0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        const PhaseDurations durations = scripted_packed_phase({c.pass_ticks}, c.passes, c.rates);
        EXPECT_NEAR(durations.simd_seconds, c.seconds, 1e-12) << c.name;
        EXPECT_NEAR(durations.simd_clock.cycles, c.cycles, 1e-3) << c.name;
        EXPECT_EQ(durations.simd_clock.stretches, c.stretches) << c.name;
        EXPECT_DOUBLE_EQ(durations.simd_clock.chain_seconds, (c.stretches + 1) * 7e-9) << c.name;
        EXPECT_EQ(durations.scalar_seconds, 0.0) << c.name;
    }
}

// Chains run before the first pass, after the last, and between passes at least
// every STRETCH_SECONDS where passes are shorter; never inside a pass nor inside
// a stretch, whose counter reads hold nothing but passes.
TEST(ClockedPhase, ChainsRunBetweenPassesAtLeastEveryStretchAndNeverInsideOne) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> pass_ticks;
        int passes;
    };
    const Case cases[] = {
        {"steady passes of 12 us", {12000}, 1000},
        {"passes of 7 us", {7000}, 301},
        {"passes longer than a stretch", {180000}, 5},
        {"passes that slow down from 10 to 40 us", {10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000,
                                                    10000, 10000, 10000, 10000, 10000, 10000, 40000},
         200},
    };
    for (const Case& c : cases) {
        const PhaseDurations durations = scripted_packed_phase(c.pass_ticks, c.passes, {3e9});
        const std::vector<std::string>& log = ScriptedClock::log;
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.front(), "chain") << c.name;
        EXPECT_EQ(log.back(), "chain") << c.name;
        // chain (read pass+ read chain)*, each stretch's passes timed.
        int passes = 0;
        int stretches = 0;
        int over_the_limit = 0;
        std::size_t pass_index = 0;
        for (std::size_t i = 1; i < log.size();) {
            ASSERT_EQ(log[i], "read") << c.name << " at " << i;
            std::size_t end = i + 1;
            std::uint64_t stretch_ticks = 0;
            int stretch_passes = 0;
            while (end < log.size() && log[end] == "pass") {
                stretch_ticks += c.pass_ticks[std::min(pass_index++, c.pass_ticks.size() - 1)];
                ++stretch_passes;
                ++end;
            }
            ASSERT_GE(stretch_passes, 1) << c.name << " at " << i;
            ASSERT_LT(end + 1, log.size()) << c.name;
            ASSERT_EQ(log[end], "read") << c.name << " at " << end;
            ASSERT_EQ(log[end + 1], "chain") << c.name << " at " << end + 1;
            if (stretch_passes > 1 && stretch_ticks > STRETCH_SECONDS * ScriptedClock::TICKS_PER_SECOND) {
                ++over_the_limit;
            }
            passes += stretch_passes;
            ++stretches;
            i = end + 2;
        }
        EXPECT_EQ(passes, c.passes) << c.name;
        EXPECT_EQ(durations.simd_clock.stretches, stretches) << c.name;
        // Past a slowdown, the next two stretches run longer: one that holds the
        // change, and one figured from it.
        EXPECT_LE(over_the_limit, c.pass_ticks.size() > 1 ? 2 : 0) << c.name << ": stretches past the limit";
    }
}

// Both phases of the clocked skeleton carry their clocks, the scalar phase's
// from its own chains.
TEST(ClockedPhase, TheClockedSkeletonClocksBothPhases) {
    ScriptedClock::reset({4e9, 4e9, 2e9});
    ScriptedRow::packed_pass_ticks = {20000};
    ScriptedRow::packed_passes = 0;
    ScriptedRow::scalar_step_ticks = 5000;  // a pass of 8 steps: 40 us
    const PhaseDurations durations = run_clocked_kernel<ScriptedRow, AlignedBuffer, ScriptedClock>(workload_of(2));
    EXPECT_NEAR(durations.simd_seconds, 40e-6, 1e-12);
    EXPECT_NEAR(durations.simd_clock.cycles, 20e-6 * 4e9 + 20e-6 * 3e9, 1e-3) << "stretches of 1 pass, then 1";
    EXPECT_NEAR(durations.scalar_seconds, 80e-6, 1e-12);
    EXPECT_NEAR(durations.scalar_clock.cycles, 80e-6 * 2e9, 1e-3) << "two stretches of a pass each";
    EXPECT_EQ(durations.scalar_clock.stretches, 2);
}

// A one-buffer row whose every pass notes, in the scripted clock's log, the
// MXCSR it runs in and the bits of two products as MULPS makes them in that
// state: of two normal numbers whose product is subnormal, and of a subnormal
// operand by one.
struct ControlStateRow : RowShape<std::uint32_t, 1, Extension::sse2> {
    struct Seen {
        std::uint32_t mxcsr;
        std::uint32_t underflowing_product;
        std::uint32_t subnormal_by_one;
    };
    static inline std::vector<Seen> seen;

    static std::uint32_t bits_of(__m128 value) {
        const float first = _mm_cvtss_f32(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &first, sizeof(bits));
        return bits;
    }
    static void note() {
        ScriptedClock::log.push_back("pass");
        // Read at run time, so that no product is made when the test is built.
        volatile float small = 1e-20f;
        volatile float subnormal = 1e-40f;
        volatile float one = 1.0f;
        seen.push_back({_mm_getcsr(), bits_of(_mm_mul_ps(_mm_set1_ps(small), _mm_set1_ps(small))),
                        bits_of(_mm_mul_ps(_mm_set1_ps(subnormal), _mm_set1_ps(one)))});
    }
    static void packed_blocks(std::uint32_t*, std::uint64_t) { note(); }
    static void scalar_step(std::uint32_t*) { note(); }
};

// The control state of the test: the setting's, with its calls logged.
PhaseControl tested_control;

std::uint32_t logged_enter() {
    ScriptedClock::log.push_back("enter");
    return tested_control.enter();
}

void logged_leave(std::uint32_t replaced) {
    ScriptedClock::log.push_back("leave");
    tested_control.leave(replaced);
}

// Each timed phase runs in the workload's control state, set before the phase
// and put back after it, on the thread that measures, outside every stretch:
// with subnormals flushed, a product that would be subnormal is zero, and so is
// one of a subnormal operand; kept, both are what the data make, as in the
// report. After the kernel the thread's MXCSR is what it was.
TEST(ClockedPhase, EachPhaseRunsInTheWorkloadsControlStateAndTheThreadsStateIsPutBackAfterIt) {
    constexpr std::uint32_t FLUSHING = MXCSR_FLUSH_TO_ZERO | MXCSR_DENORMALS_ARE_ZERO;
    constexpr std::uint32_t EXCEPTION_FLAGS = 0x3f;  // sticky: what the products raise
    constexpr std::uint32_t EXPONENT = 0x7f800000;
    const float subnormal = 1e-40f;
    std::uint32_t subnormal_bits = 0;
    std::memcpy(&subnormal_bits, &subnormal, sizeof(subnormal_bits));
    const struct {
        Subnormals subnormals;
        bool packed_alone;
        std::size_t phases;
        std::size_t passes_noted;  // 3 packed passes, and 3 scalar passes of 8 steps
    } cases[] = {
        {Subnormals::keep, false, 2, 3 + 24},
        {Subnormals::flush, false, 2, 3 + 24},
        {Subnormals::flush, true, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(subnormals_name(c.subnormals)) + (c.packed_alone ? ", packed phase alone" : ""));
        const bool flushed = c.subnormals == Subnormals::flush;
        const std::uint32_t before = current_mxcsr();
        ASSERT_EQ(before & FLUSHING, 0u) << "the test thread flushes subnormals already";
        ScriptedClock::reset({3e9});
        ControlStateRow::seen.clear();
        tested_control = phase_control_of(c.subnormals);
        Workload workload = workload_of(3);
        if (flushed) {
            workload.control = {logged_enter, logged_leave};
        } else {
            EXPECT_EQ(tested_control.enter, nullptr) << "kept, the thread's state as it is";
        }
        if (c.packed_alone) {
            run_clocked_packed_kernel<ControlStateRow, AlignedBuffer, ScriptedClock>(workload);
        } else {
            run_clocked_kernel<ControlStateRow, AlignedBuffer, ScriptedClock>(workload);
        }
        if (flushed) {
            EXPECT_EQ(current_mxcsr(), before) << "put back as it was, the flags the phases raised gone with it";
        } else {
            EXPECT_EQ(current_mxcsr() & ~EXCEPTION_FLAGS, before & ~EXCEPTION_FLAGS);
        }
        ASSERT_EQ(ControlStateRow::seen.size(), c.passes_noted);
        for (const ControlStateRow::Seen& pass : ControlStateRow::seen) {
            EXPECT_EQ(pass.mxcsr & FLUSHING, flushed ? FLUSHING : 0u);
            EXPECT_EQ(pass.mxcsr & ~FLUSHING & ~EXCEPTION_FLAGS, before & ~EXCEPTION_FLAGS) << "FTZ and DAZ alone";
            if (flushed) {
                EXPECT_EQ(pass.underflowing_product, 0u) << "flushed to zero";
                EXPECT_EQ(pass.subnormal_by_one, 0u) << "the operand read as zero";
            } else {
                EXPECT_NE(pass.underflowing_product, 0u);
                EXPECT_EQ(pass.underflowing_product & EXPONENT, 0u) << "a subnormal product";
                EXPECT_EQ(pass.subnormal_by_one, subnormal_bits);
            }
        }
        if (!flushed) {
            continue;
        }
        // enter, then the phase (its chains, reads and passes), then leave, once
        // per phase; a stretch, between two reads, holds passes alone.
        std::size_t entered = 0;
        bool in_phase = false;
        bool in_stretch = false;
        for (const std::string& event : ScriptedClock::log) {
            if (event == "enter" || event == "leave") {
                EXPECT_NE(in_phase, event == "enter") << "enter and leave in turn";
                EXPECT_FALSE(in_stretch) << event << " inside a stretch";
                in_phase = event == "enter";
                entered += in_phase ? 1 : 0;
            } else {
                EXPECT_TRUE(in_phase) << event << " outside the phase's control state";
                in_stretch = event == "read" ? !in_stretch : in_stretch;
            }
        }
        EXPECT_FALSE(in_phase) << "the last phase left";
        EXPECT_EQ(entered, c.phases);
    }
}

TEST(ClockedPhase, NextStretchFillsTheTargetWithWholePasses) {
    EXPECT_EQ(next_stretch_passes(1, 12e-6, 100e-6), 8);
    EXPECT_EQ(next_stretch_passes(8, 96e-6, 100e-6), 8);
    EXPECT_EQ(next_stretch_passes(8, 400e-6, 100e-6), 2);
    EXPECT_EQ(next_stretch_passes(3, 1e-3, 100e-6), 1) << "a pass longer than the target is a stretch of its own";
    EXPECT_EQ(next_stretch_passes(3, 0.0, 100e-6), 6) << "a stretch the counter did not see";
}

}  // namespace
}  // namespace simdspeed

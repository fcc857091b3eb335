// Rows measured on several cores at once: the thread lists a user may ask for,
// the barrier that makes the threads' phases overlap, the aggregate phase time,
// and each thread's full work on its own buffers.

#include "stats/machine/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "harness/aligned_buffer.h"
#include "harness/clocked_skeleton.h"
#include "kernels/sse/arithmetic.h"

namespace simdspeed {
namespace {

struct ThreadListCase {
    const char* text;
    std::vector<std::size_t> counts;  // empty: refused
    const char* says = "";
};

TEST(ThreadCounts, AListWithAllAmongItsCountsWithinTheCoresEachOnceAndNothingElse) {
    const ThreadListCase cases[] = {
        {"1,2,4", {1, 2, 4}},
        {"4,1,2", {1, 2, 4}},
        {"all", {8}},
        {"1,2,all", {1, 2, 8}},
        {"all,1", {1, 8}},
        {"8", {8}},
        {"4,1,4", {}, "4 threads twice"},
        {"2,2", {}, "2 threads twice"},
        {"1,8,all", {}, "8 threads twice (all: the 8 cores this process may run on)"},
        {"all,all", {}, "8 threads twice"},
        {"1,al", {}, "not a list"},
        {"0", {}, "a thread count of 0"},
        {"1,9", {}, "9 threads, but this process may run on 8 cores"},
        {"", {}, "not a list"},
        {"1,,2", {}, "not a list"},
        {"two", {}, "not a list"},
        {"-1", {}, "not a list"},
        {"1.5", {}, "not a list"},
        {"2,", {}, "not a list"},
    };
    for (const ThreadListCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::size_t> counts;
        std::string error;
        const bool read = parse_thread_counts(c.text, 8, counts, error);
        EXPECT_EQ(read, !c.counts.empty()) << error;
        if (read) {
            EXPECT_EQ(counts, c.counts);
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
}

TEST(ThreadCounts, OneCoreIsNamedInTheSingular) {
    std::vector<std::size_t> counts;
    std::string error;
    EXPECT_FALSE(parse_thread_counts("2", 1, counts, error));
    EXPECT_NE(error.find("may run on 1 core"), std::string::npos) << error;
}

TEST(ThreadCounts, TThreadsRunOnTheFirstTAllowedCores) {
    const std::vector<int> allowed = {3, 5, 8, 13};
    EXPECT_EQ(cores_for(1, allowed), (std::vector<int>{3}));
    EXPECT_EQ(cores_for(3, allowed), (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(cores_for(4, allowed), allowed);
    EXPECT_EQ(cores_for(6, allowed), allowed) << "no more cores than are allowed";
}

// A thread's phase ends after its passes' seconds and, where its clock was
// measured, its chains' seconds, which ran between its stretches of passes.
PhaseDurations with_chains(double packed, double packed_chains, double scalar, double scalar_chains) {
    PhaseDurations phases{packed, scalar};
    phases.simd_clock = {packed * 3e9, packed_chains, 10};
    phases.scalar_clock = {scalar * 3e9, scalar_chains, 10};
    return phases;
}

TEST(OverlappingPhases, RunFromTheEarliestStartToTheLatestEnd) {
    const struct {
        const char* name;
        std::vector<ThreadPhases> threads;
        double packed;
        double scalar;
    } cases[] = {
        {"no clocks", {{1.0, 3.0, {0.5, 1.0}}, {1.1, 3.2, {0.3, 1.0}}}, 0.5, 1.2},  // 1.0 to 1.5, 3.0 to 4.2
        // The first thread's packed phase ends at 1.55 with its chains, the
        // second's scalar phase at 4.3.
        {"chains", {{1.0, 3.0, with_chains(0.5, 0.05, 1.0, 0.05)}, {1.1, 3.2, with_chains(0.3, 0.1, 1.0, 0.1)}},
         0.55, 1.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PhaseDurations aggregate = overlapping_phases(c.threads);
        EXPECT_DOUBLE_EQ(aggregate.simd_seconds, c.packed);
        EXPECT_DOUBLE_EQ(aggregate.scalar_seconds, c.scalar);
    }
}

// The cores of the test: up to four, where the process may use them.
std::vector<int> some_cores(std::size_t most) {
    std::vector<int> cores = allowed_cores();
    cores.resize(std::min(cores.size(), most));
    return cores;
}

// A fake phase of 30 ms, after the gate: every thread's phase begins before
// any thread's ends, because none begins before all have reached the barrier.
TEST(RunOnCores, TheBarrierMakesThePhasesOverlap) {
    const std::vector<int> cores = some_cores(4);
    if (cores.size() < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    std::vector<ThreadPhases> phases;
    std::string error;
    const bool ran = run_on_cores(cores, Workload{}, [](const Workload& workload) {
        PhaseDurations durations;
        for (double* seconds : {&durations.simd_seconds, &durations.scalar_seconds}) {
            workload.gate.before_phase(workload.gate.context);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            *seconds = 0.030;
        }
        return durations;
    }, phases, error);
    ASSERT_TRUE(ran) << error;
    ASSERT_EQ(phases.size(), cores.size());
    for (const ThreadPhases& early : phases) {
        for (const ThreadPhases& late : phases) {
            EXPECT_LT(late.packed_start, early.packed_start + 0.030);
            EXPECT_LT(late.scalar_start, early.scalar_start + 0.030);
        }
        EXPECT_GE(early.scalar_start, early.packed_start + 0.030) << "the scalar phase follows the packed one";
    }
}

double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A thread's gate as the test sees it from outside: the thread that is late
// sleeps before it reaches the real gate; every thread notes when it reached
// it and when it came back to the test next (the next gate, or the end of its
// measurement).
struct WatchedGate {
    PhaseGate real;
    bool late = false;
    int passed = 0;
    double arrived[2] = {0.0, 0.0};  // at the real gate, each phase
    double next[2] = {0.0, 0.0};     // back after the phase: at the next gate (before any sleep), at the end
};

constexpr auto LATE_BY = std::chrono::milliseconds(80);

void watched_gate(void* context) {
    WatchedGate& gate = *static_cast<WatchedGate*>(context);
    if (gate.passed == 1) {
        gate.next[0] = steady_now();
    }
    if (gate.late) {
        std::this_thread::sleep_for(LATE_BY);
    }
    gate.arrived[gate.passed++] = steady_now();
    open_gate(gate.real);
}

// The row's real measurement (the clocked skeleton simdspeed-stats runs), with
// one thread reaching each gate 80 ms after the others: the barrier holds
// every thread until the late one arrives, each thread notes its phase's start
// only once the gate has opened, and neither a thread's phase nor the
// aggregate, from the common start to the last end, holds the wait: each lies
// between the gate's opening and the moment the threads were back.
TEST(RunOnCores, AThreadThatArrivesLateHoldsTheOthersAtTheGateAndNoPhaseTimesTheWait) {
    const std::vector<int> cores = some_cores(4);
    if (cores.size() < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    std::vector<WatchedGate> gates(cores.size());
    std::atomic<std::size_t> started{0};
    Workload workload;
    workload.element_count = 4096;
    workload.pass_count = 3;
    std::vector<ThreadPhases> phases;
    std::string error;
    const bool ran = run_on_cores(cores, workload, [&](const Workload& own) {
        WatchedGate& gate = gates[started++];
        gate.real = own.gate;
        gate.late = &gate == &gates.back();
        Workload watched = own;
        watched.gate = {watched_gate, &gate};
        const PhaseDurations durations = run_clocked_kernel<Addps>(watched);
        gate.next[1] = steady_now();
        return durations;
    }, phases, error);
    ASSERT_TRUE(ran) << error;
    ASSERT_EQ(started, cores.size());
    const PhaseDurations aggregate = overlapping_phases(phases);
    for (int phase = 0; phase < 2; ++phase) {
        SCOPED_TRACE(phase == 0 ? "packed" : "scalar");
        double opened = 0.0;  // the last arrival: the gate opens no earlier
        double back = 0.0;    // the last thread back after the phase
        for (const WatchedGate& gate : gates) {
            opened = std::max(opened, gate.arrived[phase]);
            back = std::max(back, gate.next[phase]);
        }
        for (std::size_t t = 0; t < phases.size(); ++t) {
            const double start = phase == 0 ? phases[t].packed_start : phases[t].scalar_start;
            const double seconds = phase == 0 ? phases[t].durations.simd_seconds : phases[t].durations.scalar_seconds;
            EXPECT_GE(start, opened) << "thread " << t << " noted its start before the gate opened";
            EXPECT_GT(seconds, 0.0) << "thread " << t;
            EXPECT_LE(seconds, back - opened) << "thread " << t << "'s phase holds the wait";
        }
        const double seconds = phase == 0 ? aggregate.simd_seconds : aggregate.scalar_seconds;
        EXPECT_GT(seconds, 0.0);
        EXPECT_LE(seconds, back - opened) << "the aggregate phase holds the wait";
    }
}

TEST(RunOnCores, AThreadThatCannotBePinnedIsAnErrorAndNothingRuns) {
    std::vector<ThreadPhases> phases;
    std::string error;
    int runs = 0;
    std::mutex mutex;
    const bool ran = run_on_cores({allowed_cores().front(), 1 << 20}, Workload{}, [&](const Workload&) {
        std::lock_guard<std::mutex> lock(mutex);
        ++runs;
        return PhaseDurations{};
    }, phases, error);
    EXPECT_FALSE(ran);
    EXPECT_NE(error.find("could not be pinned to core"), std::string::npos) << error;
    EXPECT_EQ(runs, 0);
}

// Hands out real buffers and keeps, per thread, what each held at its release.
struct ThreadRecordingAllocator {
    static inline std::mutex mutex;
    static inline std::map<std::thread::id, std::vector<std::vector<float>>> released;
    static inline std::map<void*, std::size_t> sizes;

    static void* obtain(std::size_t bytes, std::size_t page_offset) {
        void* block = AlignedBuffer::obtain(bytes, page_offset);
        std::lock_guard<std::mutex> lock(mutex);
        sizes[block] = bytes;
        return block;
    }
    static void release(void* block) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto* values = static_cast<const float*>(block);
            released[std::this_thread::get_id()].emplace_back(values, values + sizes[block] / sizeof(float));
        }
        AlignedBuffer::release(block);
    }
};

// Each thread makes its full passes over every element of buffers of its own,
// from the same seed, so that every thread ends with the bits one thread alone
// leaves.
TEST(RunOnCores, EveryThreadDoesTheWholeWorkOfOneOnItsOwnBuffers) {
    const std::vector<int> cores = some_cores(4);
    if (cores.size() < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    const auto job = [](const Workload& workload) {
        PhaseDurations durations;
        run_kernel<Addps, ThreadRecordingAllocator>(workload.element_count, workload.pass_count,
                                                    durations.simd_seconds, durations.scalar_seconds, workload.gate);
        return durations;
    };
    Workload workload;
    workload.element_count = 4096;
    workload.pass_count = 3;
    ThreadRecordingAllocator::released.clear();
    std::vector<ThreadPhases> alone;
    std::string error;
    ASSERT_TRUE(run_on_cores({cores.front()}, workload, job, alone, error)) << error;
    ASSERT_EQ(ThreadRecordingAllocator::released.size(), 1u);
    const std::vector<std::vector<float>> one = ThreadRecordingAllocator::released.begin()->second;
    ASSERT_EQ(one.size(), 2u) << "B, then A";

    ThreadRecordingAllocator::released.clear();
    ThreadRecordingAllocator::sizes.clear();
    std::vector<ThreadPhases> together;
    ASSERT_TRUE(run_on_cores(cores, workload, job, together, error)) << error;
    ASSERT_EQ(ThreadRecordingAllocator::released.size(), cores.size()) << "each thread its own buffers";
    for (const auto& [thread, buffers] : ThreadRecordingAllocator::released) {
        ASSERT_EQ(buffers.size(), 2u);
        for (std::size_t b = 0; b < 2; ++b) {
            EXPECT_EQ(std::memcmp(buffers[b].data(), one[b].data(), one[b].size() * sizeof(float)), 0)
                << "buffer " << b << " of a thread";
        }
    }
    for (const ThreadPhases& thread : together) {
        EXPECT_GT(thread.durations.simd_seconds, 0.0);
        EXPECT_GT(thread.durations.scalar_seconds, 0.0);
    }
}

}  // namespace
}  // namespace simdspeed

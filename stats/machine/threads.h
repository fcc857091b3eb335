#pragma once

// A row measured on several cores at once: one thread per core, each pinned to
// its core, each running the row's whole measurement (its own buffers at the
// row's placement, its own generator seeded as every kernel seeds it), with a
// barrier before each timed phase so that the threads' phases overlap. A
// phase's time is from the threads' common start to the last thread's end: a
// parallel loop waits for its slowest thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/kernel_skeleton.h"

namespace simdspeed {

// The cores this process may run on, in ascending order (one, where the
// system does not say).
std::vector<int> allowed_cores();

// The cores that T threads run on, one each: the first T of the allowed cores
// (all of them, where there are fewer).
std::vector<int> cores_for(std::size_t threads, const std::vector<int>& allowed);

// Reads a list of thread counts, ascending or not, in which "all" stands for
// every allowed core: "1,2,4,8", "all", "1,2,all". False, with the reason, for
// a malformed list, a count of 0, a count given twice (all among them: "2,all"
// on two cores) or one above the cores the process may use.
bool parse_thread_counts(const std::string& text, std::size_t cores, std::vector<std::size_t>& counts,
                         std::string& error);

// Lets the given number of threads wait until all have arrived, as many times
// as they like.
class Barrier {
public:
    explicit Barrier(std::size_t threads);
    void arrive_and_wait();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// One thread's phases: when each began (the steady clock's seconds, read at
// the barrier's release) and how long each took.
struct ThreadPhases {
    double packed_start = 0.0;
    double scalar_start = 0.0;
    PhaseDurations durations;
};

// Each phase's span, from its start to its end: its seconds, and where a clock
// was measured during it the seconds of its chains, which run between its
// stretches of passes and are not among its seconds. Its clocks stay.
PhaseDurations phase_spans(const PhaseDurations& phases);

// The aggregate phases of threads that ran together: from the earliest start
// to the latest end of each phase, a thread's end being its start and its
// phase's span.
PhaseDurations overlapping_phases(const std::vector<ThreadPhases>& threads);

// Runs `job` on one thread per core (cores[0], cores[1], ...), each pinned to
// its core, each handed a workload whose gate waits at a barrier shared by all
// and notes when its phase begins. False, with the reason, where a thread
// cannot be started or pinned; nothing is measured then.
using ThreadJob = std::function<PhaseDurations(const Workload& workload)>;
bool run_on_cores(const std::vector<int>& cores, const Workload& workload, const ThreadJob& job,
                  std::vector<ThreadPhases>& phases, std::string& error);

}  // namespace simdspeed

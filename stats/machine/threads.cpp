/*
 * Runs one job on several pinned threads at once and turns their separate timings into one figure
 * per phase. A requested list of thread counts is checked against the cores the affinity mask
 * allows, and the cores picked from that mask go to run_on_cores. There the threads first agree,
 * under a mutex, that all were pinned; then each runs the job with a gate that meets the others at
 * a shared Barrier and writes the phase's start into that thread's own ThreadPhases slot. Those
 * slots may be read only after the join, when overlapping_phases can merge them.
 */
#include "stats/machine/threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace simdspeed {

std::vector<int> allowed_cores() {
    std::vector<int> cores;
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
        // Bit n of the process mask stands for core n, so a mask of binary 1101 gives cores 0, 2
        // and 3, already ascending.
        for (int core = 0; core < static_cast<int>(8 * sizeof(process)); ++core) {
            if ((process >> core & 1) != 0) {
                cores.push_back(core);
            }
        }
    }
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &set)) {
                cores.push_back(core);
            }
        }
    }
#endif
    // Also reached when the affinity query fails; the list is never empty, so "all" stands for at
    // least 1.
    if (cores.empty()) {
        cores.push_back(0);
    }
    return cores;
}

std::vector<int> cores_for(std::size_t threads, const std::vector<int>& allowed) {
    // The min keeps the end iterator inside the list: 4 threads on allowed cores 0, 2 and 5 give
    // those three.
    return {allowed.begin(), allowed.begin() + static_cast<std::ptrdiff_t>(std::min(threads, allowed.size()))};
}

bool parse_thread_counts(const std::string& text, std::size_t cores, std::vector<std::size_t>& counts,
                         std::string& error) {
    counts.clear();
    const std::string flag = "--simdspeed_threads=" + text + ": ";
    const std::string all = "all: the " + std::to_string(cores) + (cores == 1 ? " core" : " cores") +
                            " this process may run on";
    bool all_given = false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        const std::string item = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        std::size_t count = cores;
        if (item == "all") {
            // The count stays at the core count set above; the flag only lets the duplicate
            // message explain where a number came from.
            all_given = true;
        } else if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos || item.size() > 6) {
            // An empty item, as in "1,,2" or after a trailing comma, ends here too. The limit of
            // six digits keeps std::stoul from throwing on a number out of range.
            error = flag + "not a list of thread counts (such as 1,2,4 or 1,2,all)";
            return false;
        } else {
            count = std::stoul(item);
        }
        if (count == 0) {
            error = flag + "a thread count of 0";
            return false;
        }
        counts.push_back(count);
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    // Sorting puts equal counts side by side for adjacent_find and the largest last for the check
    // against the cores. With 2 cores, "2,all" becomes 2,2 and is refused as a duplicate.
    std::sort(counts.begin(), counts.end());
    const auto twice = std::adjacent_find(counts.begin(), counts.end());
    if (twice != counts.end()) {
        error = flag + std::to_string(*twice) + " threads twice" + (all_given ? " (" + all + ")" : "");
        counts.clear();
        return false;
    }
    if (counts.back() > cores) {
        error = flag + std::to_string(counts.back()) + " threads, but this process may run on " +
                std::to_string(cores) + (cores == 1 ? " core" : " cores");
        counts.clear();
        return false;
    }
    return true;
}

struct Barrier::State {
    std::mutex mutex;
    std::condition_variable released;
    std::size_t threads;
    std::size_t waiting = 0;
    // Goes up by one at each release, and is what the waiters watch.
    std::size_t generation = 0;
};

Barrier::Barrier(std::size_t threads) : state_(std::make_shared<State>()) { state_->threads = threads; }

void Barrier::arrive_and_wait() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    const std::size_t generation = state_->generation;
    if (++state_->waiting == state_->threads) {
        // The count restarts before anyone is woken, so the barrier is at once ready for the next
        // round. With three threads, two wait on generation 0; the third resets the count and
        // makes it 1. One that returns early then waits on generation 1 and cannot hold back a
        // sleeper from round 0, as waiting on the count itself could.
        state_->waiting = 0;
        ++state_->generation;
        state_->released.notify_all();
        return;
    }
    state_->released.wait(lock, [&] { return state_->generation != generation; });
}

PhaseDurations phase_spans(const PhaseDurations& phases) {
    // Works on a copy that keeps its clocks, so passing a result in again would add the chain
    // seconds twice.
    PhaseDurations spans = phases;
    spans.simd_seconds += phases.simd_clock.chain_seconds;
    spans.scalar_seconds += phases.scalar_clock.chain_seconds;
    return spans;
}

PhaseDurations overlapping_phases(const std::vector<ThreadPhases>& threads) {
    PhaseDurations aggregate;
    if (threads.empty()) {
        return aggregate;
    }
    // Seeded from a real thread, since a start of 0.0 would win every min. Starts of 10.0 and 10.1
    // with spans of 2.0 and 2.5 give an end of 12.6 and an aggregate of 2.6 seconds.
    double packed_start = threads.front().packed_start;
    double packed_end = packed_start;
    double scalar_start = threads.front().scalar_start;
    double scalar_end = scalar_start;
    for (const ThreadPhases& thread : threads) {
        const PhaseDurations spans = phase_spans(thread.durations);
        packed_start = std::min(packed_start, thread.packed_start);
        packed_end = std::max(packed_end, thread.packed_start + spans.simd_seconds);
        scalar_start = std::min(scalar_start, thread.scalar_start);
        scalar_end = std::max(scalar_end, thread.scalar_start + spans.scalar_seconds);
    }
    aggregate.simd_seconds = packed_end - packed_start;
    aggregate.scalar_seconds = scalar_end - scalar_start;
    return aggregate;
}

namespace {

// One clock for all threads, which makes their starts comparable with each other.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A thread's gate: the shared barrier, then the time its phase begins.
struct Gate {
    Barrier* barrier;
    ThreadPhases* phases;
    // Counts the gate's calls: the first notes the packed start, a later one the scalar start, so
    // the job has to time its packed phase first.
    int passed = 0;
};

void wait_and_note(void* context) {
    Gate& gate = *static_cast<Gate*>(context);
    // The time is read after the release, so waiting for slower threads is not counted in the
    // phase.
    gate.barrier->arrive_and_wait();
    (gate.passed++ == 0 ? gate.phases->packed_start : gate.phases->scalar_start) = steady_seconds();
}

// Pins the calling thread to the core.
bool pin_self(int core, std::string& error) {
    const std::string which = "a thread could not be pinned to core " + std::to_string(core) + ": ";
#ifdef _WIN32
    // The range is tested before the shift, because shifting by the mask's width or more is
    // undefined.
    if (core < 0 || core >= static_cast<int>(8 * sizeof(DWORD_PTR)) ||
        SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << core) == 0) {
        error = which + "the system refused";
        return false;
    }
    return true;
#elif defined(__linux__)
    if (core < 0 || core >= CPU_SETSIZE) {
        error = which + "no such core";
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    // Returns its error number rather than setting errno, hence strerror on the status.
    const int status = pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    if (status != 0) {
        error = which + std::strerror(status);
        return false;
    }
    return true;
#else
    static_cast<void>(core);
    error = which + "this system has no way to pin a thread";
    return false;
#endif
}

}  // namespace

bool run_on_cores(const std::vector<int>& cores, const Workload& workload, const ThreadJob& job,
                  std::vector<ThreadPhases>& phases, std::string& error) {
    const std::size_t count = cores.size();
    phases.assign(count, ThreadPhases{});
    // Sized once, like phases above: the threads hold pointers into both, so neither may be
    // resized before the join.
    std::vector<Gate> gates(count);
    Barrier barrier(count);
    // Each thread pins itself, says whether it could, and waits for the word to
    // go; a thread that could not be pinned makes them all leave unmeasured.
    std::mutex mutex;
    std::condition_variable word;
    std::size_t ready = 0;
    bool go = false;
    bool abandon = false;
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        gates[i] = {&barrier, &phases[i]};
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined before the return.
        threads.emplace_back([&, i] {
            std::string why;
            const bool pinned = pin_self(cores[i], why);
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Only the first failure writes the reason, under the lock, so later ones do not
                // overwrite it.
                if (!pinned && !abandon) {
                    abandon = true;
                    error = why;
                }
                ++ready;
                word.notify_all();
                // A thread that fails leaves at once, and one that gets here after a failure does
                // not wait at all. None reaches the barrier, which would otherwise wait for a
                // thread that never comes.
                word.wait(lock, [&] { return go || abandon; });
                if (abandon) {
                    return;
                }
            }
            // A copy per thread, as each needs a gate pointing at its own slot.
            Workload own = workload;
            own.gate = {wait_and_note, &gates[i]};
            phases[i].durations = job(own);
        });
    }
    bool pinned = true;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waiting for all to be ready keeps any job from starting while another thread is still
        // being pinned; a failure ends the wait early.
        word.wait(lock, [&] { return ready == count || abandon; });
        pinned = !abandon;
        go = pinned;
        abandon = !pinned;
    }
    word.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return pinned;
}

}  // namespace simdspeed

#include "stats/measuring/settled_runs.h"

#include <algorithm>

// The library's statistics over one benchmark's repetitions, as it makes its
// aggregates; its header does not declare it.
namespace benchmark {
std::vector<BenchmarkReporter::Run> ComputeStats(const std::vector<BenchmarkReporter::Run>& reports);
}  // namespace benchmark

namespace simdspeed {

using Run = benchmark::BenchmarkReporter::Run;

void SettledRuns::hold(const std::string& benchmark, Settle settle) {
    Held& held = held_[benchmark];
    held.pending.push_back(std::move(settle));
    held.settled.emplace_back();
}

std::vector<Run> SettledRuns::settle(const std::vector<Run>& runs) {
    std::vector<Run> settled = runs;
    for (Run& run : settled) {
        const auto found = held_.find(run.benchmark_name());
        if (found == held_.end() || run.run_type != Run::RT_Iteration || run.error_occurred) {
            continue;
        }
        Held& held = found->second;
        const auto index = static_cast<std::size_t>(run.repetition_index);
        if (index >= held.pending.size() || !held.pending[index]) {
            continue;
        }
        if (!held.settled[index]) {
            held.settled[index] = held.pending[index]();
        }
        const SettledRepetition& figures = *held.settled[index];
        run.counters = figures.counters;
        if (figures.manual_seconds) {
            // A phase alone timed from its row's repetition: its own timed
            // iteration measured nothing, and its one thread was busy for the
            // phase's time, which stands for its processor time too.
            run.real_accumulated_time = *figures.manual_seconds * static_cast<double>(run.iterations);
            run.cpu_accumulated_time = run.real_accumulated_time;
        }
    }
    return settled;
}

bool HeldReporter::ReportContext(const Context& context) {
    inner_.SetOutputStream(&GetOutputStream());
    inner_.SetErrorStream(&GetErrorStream());
    return inner_.ReportContext(context);
}

void HeldReporter::ReportRuns(const std::vector<Run>& reported) {
    if (reported.empty()) {
        return;
    }
    const bool repetitions = std::all_of(reported.begin(), reported.end(),
                                         [](const Run& run) { return run.run_type == Run::RT_Iteration; });
    if (repetitions) {
        kept_.push_back({reported, false});
    } else if (!kept_.empty()) {
        kept_.back().aggregated = true;  // the library reports them right after their repetitions
    }
}

void HeldReporter::release() {
    // The library numbers the benchmarks it runs in the order they were registered.
    std::stable_sort(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) {
        return a.repetitions.front().family_index < b.repetitions.front().family_index;
    });
    for (const Kept& kept : kept_) {
        const std::vector<Run> repetitions = settled_.settle(kept.repetitions);
        inner_.ReportRuns(repetitions);
        if (kept.aggregated) {
            const std::vector<Run> aggregates = benchmark::ComputeStats(repetitions);
            if (!aggregates.empty()) {
                inner_.ReportRuns(aggregates);
            }
        }
    }
    kept_.clear();
}

void HeldReporter::Finalize() {
    release();
    inner_.Finalize();
}

}  // namespace simdspeed

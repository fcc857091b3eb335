/*
 * Picks a benchmark's best successful repetition and inserts it among the aggregates the library
 * reports. The two aggregates-only flags are read and cleared first, and the values read then tell
 * each reporter whether to hold repetitions back. A reporter made by with_best passes each batch
 * of runs through its own RunsShown, which remembers a batch of repetitions alone and adds the
 * best of them to the batch of aggregates that follows. The result therefore depends on
 * repetitions arriving before their aggregates.
 */
#include "stats/measuring/best_aggregate.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "catalogue/counter_names.h"

// The library's flags, as it defines them; its header does not declare them.
namespace benchmark {
extern bool FLAGS_benchmark_display_aggregates_only;
extern bool FLAGS_benchmark_report_aggregates_only;
}  // namespace benchmark

namespace simdspeed {

namespace {

// What a repetition is judged by, in this order: the first figure that every
// successful repetition has.
struct Judged {
    const char* counter;
    bool lowest;  // the lowest is best; else the highest
};

const Judged JUDGED_BY[] = {
    // A compiled form's phase, a wider form's packed phase, then a row's, in cycles.
    {counter::compiled_cycles_per_element, true},
    {counter::wide_packed_cycles_per_element, true},
    {counter::wide_packed_cycles_per_block, true},
    {counter::packed_cycles_per_element, true},
    {counter::packed_cycles_per_block, true},
    // No clock known: the packed rate.
    {counter::compiled_rate, false},
    {counter::wide_packed_rate, false},
    {counter::packed_rate, false},
};

// True for an empty index list, so best_repetition has to return before this when nothing
// succeeded.
bool every_one_has(const std::vector<BenchmarkRun>& runs, const std::vector<std::size_t>& indices,
                   const char* counter) {
    return std::all_of(indices.begin(), indices.end(),
                       [&](std::size_t i) { return runs[i].counters.count(counter) != 0; });
}

bool is_repetition(const BenchmarkRun& run) { return run.run_type == BenchmarkRun::RT_Iteration; }

}  // namespace

// Failed repetitions are dropped first, so a counter one of them lacks does not rule that counter
// out for the rest.
std::size_t best_repetition(const std::vector<BenchmarkRun>& repetitions) {
    std::vector<std::size_t> succeeded;
    for (std::size_t i = 0; i < repetitions.size(); ++i) {
        if (!repetitions[i].error_occurred) {
            succeeded.push_back(i);
        }
    }
    if (succeeded.empty()) {
        return repetitions.size();
    }
    for (const Judged& judged : JUDGED_BY) {
        if (every_one_has(repetitions, succeeded, judged.counter)) {
            // min_element serves both directions because the comparison is turned round where the
            // highest is best: rates of 8, 12 and 12 give index 1, the first of the two equals.
            // The lookups by at() cannot throw, since every_one_has has just found the counter in
            // each candidate.
            const auto by = [&](std::size_t a, std::size_t b) {
                const double x = repetitions[a].counters.at(judged.counter).value;
                const double y = repetitions[b].counters.at(judged.counter).value;
                return judged.lowest ? x < y : x > y;
            };
            return *std::min_element(succeeded.begin(), succeeded.end(), by);
        }
    }
    return *std::min_element(succeeded.begin(), succeeded.end(), [&](std::size_t a, std::size_t b) {
        return repetitions[a].GetAdjustedRealTime() < repetitions[b].GetAdjustedRealTime();
    });
}

BenchmarkRun best_aggregate(const BenchmarkRun& repetition) {
    BenchmarkRun best = repetition;
    best.run_type = BenchmarkRun::RT_Aggregate;
    best.aggregate_name = "best";
    // Marks the figures as times, not as percentages such as the library's cv.
    best.aggregate_unit = benchmark::kTime;
    best.repetition_index = BenchmarkRun::no_repetition_index;
    return best;
}

AggregatesOnly take_aggregates_only() {
    AggregatesOnly only;
    // Both flags must be read before either is cleared. Asking for aggregates alone in the file
    // implies the same for the display, but not the reverse. A second call would find both flags
    // false and lose the request.
    only.file = benchmark::FLAGS_benchmark_report_aggregates_only;
    only.display = only.file || benchmark::FLAGS_benchmark_display_aggregates_only;
    benchmark::FLAGS_benchmark_report_aggregates_only = false;
    benchmark::FLAGS_benchmark_display_aggregates_only = false;
    return only;
}

std::vector<BenchmarkRun> RunsShown::of(const std::vector<BenchmarkRun>& reported) {
    // all_of is true of an empty list, so without this return an empty call would overwrite the
    // remembered repetitions.
    if (reported.empty()) {
        return reported;
    }
    if (std::all_of(reported.begin(), reported.end(), is_repetition)) {
        // Kept even when the batch is shown in full, because the best is still needed once the
        // aggregates come.
        repetitions_ = reported;
        const auto succeeded = std::count_if(reported.begin(), reported.end(),
                                             [](const BenchmarkRun& run) { return !run.error_occurred; });
        return aggregates_only_ && succeeded >= 2 ? std::vector<BenchmarkRun>{} : reported;
    }
    std::vector<BenchmarkRun> shown = reported;
    if (!repetitions_.empty()) {
        // After the last aggregate of the repetitions' benchmark.
        const std::string& name = repetitions_.front().run_name.str();
        // Searching backwards finds the last aggregate of that name, and base() is the position
        // just after it, so insert puts the best there and anything later in the batch stays
        // behind it.
        const auto last = std::find_if(shown.rbegin(), shown.rend(), [&](const BenchmarkRun& run) {
            return !is_repetition(run) && run.run_name.str() == name;
        });
        const std::size_t best = best_repetition(repetitions_);
        // Nothing is added when no aggregate carries the name or when no repetition succeeded, the
        // index then being equal to the size.
        if (last != shown.rend() && best < repetitions_.size()) {
            shown.insert(last.base(), best_aggregate(repetitions_[best]));
        }
        // Forgotten whether or not a best was inserted, so that a later batch cannot pick up
        // another benchmark's repetitions.
        repetitions_.clear();
    }
    return shown;
}

namespace {

class WithBest : public benchmark::BenchmarkReporter {
public:
    WithBest(benchmark::BenchmarkReporter& inner, bool aggregates_only) : inner_(inner), shown_(aggregates_only) {}

    bool ReportContext(const Context& context) override {
        // The streams are handed on here, before the inner reporter writes its context, so that
        // all its output goes where this reporter's was directed.
        inner_.SetOutputStream(&GetOutputStream());
        inner_.SetErrorStream(&GetErrorStream());
        return inner_.ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& reported) override {
        const std::vector<Run> shown = shown_.of(reported);
        // An empty result means the repetitions are held back, and the inner reporter is then not
        // called for them at all.
        if (!shown.empty()) {
            inner_.ReportRuns(shown);
        }
    }

    void Finalize() override { inner_.Finalize(); }

private:
    benchmark::BenchmarkReporter& inner_;
    RunsShown shown_;
};

}  // namespace

std::unique_ptr<benchmark::BenchmarkReporter> with_best(benchmark::BenchmarkReporter& inner, bool aggregates_only) {
    return std::make_unique<WithBest>(inner, aggregates_only);
}

}  // namespace simdspeed

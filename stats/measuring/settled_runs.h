#pragma once

// Figures settled once a run's repetitions are all in. With the repetitions
// interleaved over the selected benchmarks (--benchmark_enable_random_interleaving,
// simdspeed-stats' default), a benchmark's repetitions run before some of those
// it is anchored to: a wider form's speedup to the row's median speedup, a
// compiled form's to the hand-written one, a row on threads' scaling to the
// row's one-thread phases, a phase alone to the row's own repetitions. Each
// repetition's counters (and a phase alone's time) are then made from what it
// measured only when it is reported, and its benchmark is reported only once
// the run's benchmarks have all run (or, interrupted, with what has run), so
// that every anchor is the median of all its repetitions, as in the order
// where each benchmark's repetitions run back to back.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace simdspeed {

// What a repetition reports once settled: its counters and, where it takes its
// time from another benchmark's repetition (a phase alone), that time.
struct SettledRepetition {
    benchmark::UserCounters counters;
    std::optional<double> manual_seconds;
};

class SettledRuns {
public:
    using Settle = std::function<SettledRepetition()>;

    // The next repetition of the benchmark (its library name), in the order it
    // ran: how it is settled (null: a repetition that failed, reported as it is).
    void hold(const std::string& benchmark, Settle settle);

    // One benchmark's repetitions as the library reported them, with their
    // settled figures; each repetition is settled once, however many reporters
    // ask.
    std::vector<benchmark::BenchmarkReporter::Run> settle(const std::vector<benchmark::BenchmarkReporter::Run>& runs);

private:
    struct Held {
        std::vector<Settle> pending;
        std::vector<std::optional<SettledRepetition>> settled;
    };
    std::map<std::string, Held> held_;
};

// A reporter that keeps each benchmark's runs back until the run ends (its
// Finalize) or release() is called (an interruption), then hands `inner`
// every benchmark kept, in the order they were registered, its repetitions
// settled and the library's aggregates made again from them (with every
// statistic the benchmark asked for). `inner` and `settled` outlive it.
class HeldReporter : public benchmark::BenchmarkReporter {
public:
    HeldReporter(benchmark::BenchmarkReporter& inner, SettledRuns& settled) : inner_(inner), settled_(settled) {}

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& reported) override;
    void Finalize() override;

    // Hands `inner` what has been kept so far.
    void release();

private:
    struct Kept {
        std::vector<Run> repetitions;
        bool aggregated = false;  // the library gave aggregates of them
    };
    benchmark::BenchmarkReporter& inner_;
    SettledRuns& settled_;
    std::vector<Kept> kept_;
};

}  // namespace simdspeed

#pragma once

// What a run of simdspeed-stats keeps while its benchmarks run: the rows' own
// measurements, which the benchmarks beside them read (the phases alone, the
// wider forms, the threads), the rates of every repetition, which tell a
// benchmark that ran in two modes, and why a benchmark could not measure. The
// run owns one record and hands it to the benchmarks it registers.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness/kernel_skeleton.h"

namespace simdspeed {

// One repetition of a phase: its rate (element operations per second) and the
// core's clock the run names for it (cycles per second; 0: unknown).
struct PhaseRepetition {
    double rate;
    double core_hz;
};

// The repetitions of each benchmark, by the benchmark's name as registered and
// by phase ("packed", "scalar"; a wider form's "packed"), in the order they
// were measured: what tells a benchmark that runs in two modes.
using PhaseSamples = std::map<std::string, std::map<std::string, std::vector<PhaseRepetition>>>;

// The counters of each benchmark's repetitions, by the benchmark's name as
// registered and by the counter's name, in the order they were measured: what
// the run tells a figure that cannot be quoted by (stats/output/wide_figures.h).
using FigureSamples = std::map<std::string, std::map<std::string, std::vector<double>>>;

// A row's own measurements at one size, one per repetition of its benchmark.
class RowMeasurements {
public:
    void keep(const PhaseDurations& repetition);

    // The packed (or scalar) phase of the earliest repetition whose phase has
    // not been taken yet; false where none is left.
    bool take_phase(bool packed, double& seconds);
    // The packed (or scalar) phase of repetition `index`; false where there is none.
    bool phase_of(std::size_t index, bool packed, double& seconds) const;

    // What the row's wider forms and threads are compared with: its
    // repetitions, or, where it made none (a filter left its benchmark out),
    // one measurement made by `measure` the first time it is asked for, and
    // kept.
    const std::vector<PhaseDurations>& measured(const std::function<PhaseDurations()>& measure);

    // The medians of each phase's seconds over those, and of its clock's
    // cycles and chains' seconds (where every one of them carries a clock).
    PhaseDurations reference(const std::function<PhaseDurations()>& measure);

private:
    std::vector<PhaseDurations> repetitions_;
    std::size_t packed_taken_ = 0;
    std::size_t scalar_taken_ = 0;
    std::vector<PhaseDurations> stand_in_;
};

// The range of the clocks measured during the run's phases, cycles per second:
// every phase that carried a clock, each thread's and a wider form's 128-bit
// phase's among them. Zeros where none did.
struct PhaseClockRange {
    double lowest_hz = 0.0;
    double highest_hz = 0.0;
    std::size_t phases = 0;
};

class RunRecord {
public:
    // The measurements of the row's own benchmark of that name (ROW/elements:N),
    // for as long as the record lasts.
    RowMeasurements& row(const std::string& benchmark) { return rows_[benchmark]; }

    void keep_rate(const std::string& benchmark, const std::string& phase, double rate, double core_hz);
    const PhaseSamples& rates() const { return rates_; }

    // A counter of one repetition of a benchmark that measured.
    void keep_figure(const std::string& benchmark, const std::string& counter, double value);
    const FigureSamples& figures() const { return figures_; }

    // A phase's clock, measured during it (cycles per second).
    void keep_clock(double hz);
    const PhaseClockRange& clocks() const { return clocks_; }

    // A benchmark could not measure (a thread that could not be pinned): the
    // results are incomplete. failure() says why the last one could not, or is
    // empty.
    void note_failure(const std::string& why) { failure_ = why; }
    const std::string& failure() const { return failure_; }

private:
    std::map<std::string, RowMeasurements> rows_;
    PhaseSamples rates_;
    FigureSamples figures_;
    PhaseClockRange clocks_;
    std::string failure_;
};

}  // namespace simdspeed

#pragma once

// simdspeed-stats' results written where the user asked, or a failure said so:
// Google Benchmark reports nothing of a stream that did not take its output, so
// a full device or a closed descriptor would lose the results behind a success.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace simdspeed {

// A reporter for the output file that remembers whether the file took
// everything written to it, and keeps what it was given, so that the results
// so far can be written again elsewhere (an interrupted run's partial file). A
// CSV file is simdspeed-stats' own (csv_reporter.h) and holds the CSV alone:
// the context goes to the error stream, as the console shows it. The empty
// format is the library's own display (its console table), which it writes to
// standard output; no reporter for a format the library does not know.
//
// Each benchmark's best repetition is added after the library's aggregates
// (stats/measuring/best_aggregate.h), and its repetitions are held back where
// `aggregates_only` asks for its aggregates alone; what is kept, and written
// again, is what was shown.
class CheckedFileReporter {
public:
    explicit CheckedFileReporter(const std::string& format, bool aggregates_only = false);
    CheckedFileReporter(const CheckedFileReporter&) = delete;
    CheckedFileReporter& operator=(const CheckedFileReporter&) = delete;

    // The reporter to hand the library.
    benchmark::BenchmarkReporter* reporter() const { return shown_.get(); }
    // Whether the results reached the file: it was opened and written, and its
    // stream reported no failure when flushed after the last result.
    bool written() const { return state_.finalized && !state_.failed; }

    // Writes the context and the runs reported so far to `out`, in the same
    // format, as a complete file; whether the stream took it all.
    bool write_so_far(std::ostream& out) const;

    // A JSON file's members after "benchmarks" ("\"name\": value", without a
    // comma before), made when the file is finished.
    void set_json_trailer(std::function<std::string()> trailer) { state_.trailer = std::move(trailer); }

    struct StreamState {
        bool finalized = false;
        bool failed = false;
        const benchmark::BenchmarkReporter::Context* context = nullptr;  // lives through the run
        std::vector<benchmark::BenchmarkReporter::Run> runs;
        std::function<std::string()> trailer;
    };

private:
    std::string format_;
    StreamState state_;
    std::unique_ptr<benchmark::BenchmarkReporter> reporter_;
    std::unique_ptr<benchmark::BenchmarkReporter> shown_;  // around reporter_, or the library's display
};

// Whether everything written to standard output reached it.
bool standard_output_written();

// Whether file descriptor 1 is open (always, where there are no descriptors).
bool standard_output_open();

}  // namespace simdspeed

#pragma once

// simdspeed-stats' results written where the user asked, or a failure said so:
// Google Benchmark reports nothing of a stream that did not take its output, so
// a full device or a closed descriptor would lose the results behind a success.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace simdspeed {

// The file that --benchmark_out names, in the format --benchmark_out_format
// names (the last of each on the command line, as the library reads them).
struct OutputFile {
    std::string path;            // empty: none
    std::string format = "json";
};
OutputFile output_file_of(const std::vector<std::string>& arguments);

// The format of the display, as --benchmark_format names it ("console" unless
// the command line names another).
std::string display_format_of(const std::vector<std::string>& arguments);

// A reporter for the output file that remembers whether the file took
// everything written to it; no reporter for a format the library does not know,
// which the library reports itself.
class CheckedFileReporter {
public:
    explicit CheckedFileReporter(const std::string& format);
    CheckedFileReporter(const CheckedFileReporter&) = delete;
    CheckedFileReporter& operator=(const CheckedFileReporter&) = delete;

    benchmark::BenchmarkReporter* reporter() const { return reporter_.get(); }
    // Whether the results reached the file: it was opened and written, and its
    // stream reported no failure when flushed after the last result.
    bool written() const { return state_.finalized && !state_.failed; }

    struct StreamState {
        bool finalized = false;
        bool failed = false;
    };

private:
    StreamState state_;
    std::unique_ptr<benchmark::BenchmarkReporter> reporter_;
};

// Whether everything written to standard output reached it.
bool standard_output_written();

// Whether file descriptor 1 is open (always, where there are no descriptors).
bool standard_output_open();

}  // namespace simdspeed

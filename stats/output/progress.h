#pragma once

// simdspeed-stats' progress: which benchmark of how many is running, and an
// estimate of the time left, on one line of the error stream that it
// overwrites, only where that stream is a terminal; nothing of it reaches a
// file or a pipe. The line is cleared before the library writes its results,
// so that the two never share a line.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

namespace simdspeed {

class ProgressLine {
public:
    // `out` is shown the line when `shown` (the stream is a terminal).
    ProgressLine(std::FILE* out, bool shown, std::size_t benchmarks, int repetitions);

    // A repetition of the benchmark begins, and ends.
    void begin(const std::string& benchmark);
    void end();
    // Takes the line off the terminal.
    void clear();

    // The benchmarks whose repetitions have all been made.
    std::size_t benchmarks_done() const { return done_benchmarks_; }
    std::size_t benchmarks() const { return benchmarks_; }

    // "about 1 min 20 s left", from the repetitions made so far and their time.
    static std::string time_left(double elapsed_seconds, std::size_t done, std::size_t total);

private:
    std::FILE* out_;
    bool shown_;
    std::size_t benchmarks_;
    std::size_t repetitions_;
    std::size_t done_repetitions_ = 0;
    std::size_t done_benchmarks_ = 0;
    // Repetitions made of each benchmark begun, which a shuffled order
    // (--benchmark_enable_random_interleaving) interleaves.
    std::map<std::string, std::size_t> made_;
    std::string current_;
    bool on_screen_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Whether the stream is a terminal.
bool is_terminal(std::FILE* stream);

}  // namespace simdspeed

#pragma once

// A reporter that keeps what the library reports of every run, for the tests
// that run simdspeed-stats' benchmarks in their own process.

#include <vector>

#include <benchmark/benchmark.h>

namespace simdspeed::test {

class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    std::vector<Run> runs;
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& reported) override {
        runs.insert(runs.end(), reported.begin(), reported.end());
    }
};

}  // namespace simdspeed::test

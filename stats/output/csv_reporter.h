#pragma once

// simdspeed-stats' CSV, for the output file and the console alike. The
// library's own CSV reporter takes its columns from the first benchmark it is
// given and stops the run at a counter that benchmark lacked, and the
// benchmarks here do not share their counters (a row's SSE and NON, a wider
// form's packed and over_128, a row on threads' SSE_scaling): this one keeps
// the runs and writes them all at the end, under one header.
//
// The header: the library's columns (name, iterations, real_time, cpu_time,
// time_unit, bytes_per_second, items_per_second, label, error_occurred,
// error_message), then every counter that any run has, sorted by name as the
// library sorts them. A run's cell is empty where it has no such counter, so
// every record has every column. The name, label, error message and counter
// names are quoted as the library quotes them (in double quotes, a quote in
// them doubled), which Python's csv module and spreadsheets read; numbers are
// written in the fewest digits that read back as the same double (the JSON's
// values, where the library's CSV keeps six).

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace simdspeed {

class CsvReporter : public benchmark::BenchmarkReporter {
public:
    // The context, as the library writes it, to the error stream.
    bool ReportContext(const Context& context) override;
    // Kept until Finalize.
    void ReportRuns(const std::vector<Run>& runs) override;
    // The header and every run kept, to the output stream.
    void Finalize() override;

private:
    std::vector<Run> runs_;
};

// The CSV of these runs: the header, then one record per run.
void write_csv(std::ostream& out, const std::vector<benchmark::BenchmarkReporter::Run>& runs);

}  // namespace simdspeed

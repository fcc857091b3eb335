#include "stats/output/csv_reporter.h"

#include <charconv>
#include <cmath>
#include <set>
#include <string>

namespace simdspeed {

namespace {

// The library's columns, before the counters.
const char* const LIBRARY_COLUMNS[] = {"name",      "iterations",       "real_time",        "cpu_time",
                                       "time_unit", "bytes_per_second", "items_per_second", "label",
                                       "error_occurred", "error_message"};

// The counters that have columns of their own among the library's.
bool has_library_column(const std::string& counter) {
    return counter == "bytes_per_second" || counter == "items_per_second";
}

// Whole numbers from here up keep the shortest form: 1e+20 rather than twenty-one digits.
constexpr double WHOLE_NUMBERS_BELOW = 1e15;

std::string quoted(const std::string& text) {
    std::string field = "\"";
    for (const char c : text) {
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return field + "\"";
}

// The shortest digits that read back as the value; a whole number (a size in
// bytes, a count of cores) in digits alone, as 800000 rather than the shortest
// form's 8e+05.
std::string number(double value) {
    char digits[64];
    const bool whole = std::isfinite(value) && value == std::floor(value) && std::fabs(value) < WHOLE_NUMBERS_BELOW;
    const std::to_chars_result written =
        whole ? std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed)
              : std::to_chars(digits, digits + sizeof(digits), value);
    return std::string(digits, written.ptr);
}

std::string counter_cell(const benchmark::BenchmarkReporter::Run& run, const std::string& counter) {
    const auto found = run.counters.find(counter);
    return found == run.counters.end() ? "" : number(found->second.value);
}

// A run's record. An aggregate in percent (the cv) has its times as the
// fraction the JSON gives (the library's CSV scales it as a time); the
// library's big-O and RMS records (of a benchmark that states its complexity,
// which none here does) have no iterations or unit.
void write_record(std::ostream& out, const benchmark::BenchmarkReporter::Run& run,
                  const std::set<std::string>& counters) {
    out << quoted(run.benchmark_name());
    if (run.error_occurred) {
        out << ",,,,,,,,true," << quoted(run.error_message);
    } else {
        const bool complexity = run.report_big_o || run.report_rms;
        const bool fraction = run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate &&
                              run.aggregate_unit == benchmark::kPercentage;
        out << ',' << (complexity ? "" : std::to_string(run.iterations));
        out << ',' << number(fraction ? run.real_accumulated_time : run.GetAdjustedRealTime());
        out << ',' << number(fraction ? run.cpu_accumulated_time : run.GetAdjustedCPUTime());
        out << ',' << (complexity ? "" : benchmark::GetTimeUnitString(run.time_unit));
        out << ',' << counter_cell(run, "bytes_per_second");
        out << ',' << counter_cell(run, "items_per_second");
        out << ',' << (run.report_label.empty() ? "" : quoted(run.report_label));
        out << ",,";  // error_occurred, error_message
    }
    for (const std::string& counter : counters) {
        out << ',' << counter_cell(run, counter);
    }
    out << '\n';
}

}  // namespace

void write_csv(std::ostream& out, const std::vector<benchmark::BenchmarkReporter::Run>& runs) {
    std::set<std::string> counters;
    for (const auto& run : runs) {
        for (const auto& [name, counter] : run.counters) {
            if (!has_library_column(name)) {
                counters.insert(name);
            }
        }
    }
    const char* separator = "";
    for (const char* column : LIBRARY_COLUMNS) {
        out << separator << column;
        separator = ",";
    }
    for (const std::string& counter : counters) {
        out << ',' << quoted(counter);
    }
    out << '\n';
    for (const auto& run : runs) {
        write_record(out, run, counters);
    }
}

bool CsvReporter::ReportContext(const Context& context) {
    PrintBasicContext(&GetErrorStream(), context);
    return true;
}

void CsvReporter::ReportRuns(const std::vector<Run>& runs) { runs_.insert(runs_.end(), runs.begin(), runs.end()); }

void CsvReporter::Finalize() { write_csv(GetOutputStream(), runs_); }

}  // namespace simdspeed

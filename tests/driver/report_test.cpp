/*
 * Checks the text and the flushing of a single result line. The line is written to a string buffer
 * that records each flush, then compared with the expected line in full.
 */
#include "driver/report.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace simdspeed {
namespace {

// Counts flushes and what had been written when each came.
class FlushCountingBuffer : public std::wstringbuf {
public:
    std::wstring written_at_last_flush;
    int flushes = 0;

protected:
    // A flush of the stream ends up here. The text is copied at that moment, so a newline written
    // after the flush would be missing from the copy; returning 0 reports success and keeps the
    // stream's state good.
    int sync() override {
        ++flushes;
        written_at_last_flush = str();
        return 0;
    }
};

struct ReportCase {
    double simd_seconds;
    double scalar_seconds;
    const wchar_t* line;
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.simd_seconds << " s, " << c.scalar_seconds << " s"; }

class ReportResult : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportResult, WritesRatesAndTheirQuotientInDefaultFormatThenNewlineAndFlush) {
    FlushCountingBuffer buffer;
    std::wostream out(&buffer);
    report_result(out, L"ADDPS: ", GetParam().simd_seconds, GetParam().scalar_seconds);
    const std::wstring expected = std::wstring(GetParam().line) + L"\n";
    EXPECT_EQ(buffer.str(), expected);
    EXPECT_EQ(buffer.flushes, 1);
    EXPECT_EQ(buffer.written_at_last_flush, expected) << "the newline comes before the flush";
}

// The rates are 1e8 over the seconds: 1e8 / 0.025 = 4e9. Default format keeps six significant
// digits, so 100000 prints in full while a million turns into 1e+06. A zero duration divides to
// inf and is printed as such.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReportResult,
    ::testing::Values(
        ReportCase{0.03, 0.1, L"ADDPS: 3.33333 (SSE=3.33333e+09, NON=1e+09)"},
        ReportCase{0.025, 0.1, L"ADDPS: 4 (SSE=4e+09, NON=1e+09)"},
        ReportCase{0.1, 0.05, L"ADDPS: 0.5 (SSE=1e+09, NON=2e+09)"},
        ReportCase{0.0, 0.1, L"ADDPS: inf (SSE=inf, NON=1e+09)"},
        // Durations of 100 s and more bring the rates down into fixed notation.
        ReportCase{1000.0, 100.0, L"ADDPS: 0.1 (SSE=100000, NON=1e+06)"}));

}  // namespace
}  // namespace simdspeed

// Runs the built simdspeed and checks its report as a user would read it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "catalogue/cpu_features.h"
#include "tests/support/expected_report.h"
#include "tests/support/run_command.h"

namespace simdspeed {
namespace {

// No real loop over 100,000 elements, 1000 times, comes near this rate: a phase
// would have to finish in a tenth of a millisecond. Only a loop the build elided can.
constexpr double RATE_CEILING = 1e12;

struct ProgramRun {
    std::vector<std::string> lines;
    int exit_status = -1;
    double wall_seconds = 0.0;
};

using test::shell_quoted;

// The program as a shell command, behind its runner (an emulator) if it has one.
std::string program_command() {
    const std::string runner = SIMDSPEED_RUNNER;
    return (runner.empty() ? "" : runner + " ") + shell_quoted(SIMDSPEED_EXECUTABLE);
}

bool has_runner() { return !std::string(SIMDSPEED_RUNNER).empty(); }

#ifdef SIMDSPEED_SANITIZE
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// A Windows program writes its newline characters through a text-mode stream.
const std::string LINE_END = [] {
    const std::string program = SIMDSPEED_EXECUTABLE;
    return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0 ? "\r\n" : "\n";
}();

ProgramRun run_simdspeed(const std::string& arguments) {
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    const test::CommandResult result = test::run_command(program_command() + " " + arguments);
    run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exit_status = result.exit_status;
    const std::string& text = result.output;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find(LINE_END, begin)) != std::string::npos; begin = end + LINE_END.size()) {
        run.lines.push_back(text.substr(begin, end - begin));
    }
    EXPECT_EQ(begin, text.size()) << "the report ends with a line end";
    return run;
}

std::string narrow(const wchar_t* text) {
    std::string result;
    for (; *text != L'\0'; ++text) {
        result.push_back(static_cast<char>(*text));
    }
    return result;
}

std::string regex_escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST(Program, ReportHasEveryGroupOfThisProcessorWithPlausibleRatesAndIgnoresArguments) {
    const ProgramRun run = run_simdspeed("--help extra arguments");
    ASSERT_EQ(run.exit_status, 0);

    const std::vector<test::ExpectedLine> expected = test::expected_lines(detect_cpu_features());
    ASSERT_EQ(run.lines.size(), expected.size()) << "a header, the rows and an empty line per group";
    const std::string number = R"(([-+0-9.e]+|inf|-?nan))";
    double phase_seconds = 0.0;
    for (std::size_t line = 0; line < expected.size(); ++line) {
        const std::string& text = run.lines[line];
        SCOPED_TRACE(text);
        const std::string want = narrow(expected[line].text.c_str());
        if (!expected[line].is_row) {
            EXPECT_EQ(text, want);
            continue;
        }
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match,
                                     std::regex(regex_escaped(want) + number + R"( \(SSE=)" + number +
                                                ", NON=" + number + R"(\))")));
        const double speedup = std::stod(match[1]);
        const double simd_rate = std::stod(match[2]);
        const double scalar_rate = std::stod(match[3]);
        for (double rate : {simd_rate, scalar_rate}) {
            EXPECT_TRUE(std::isfinite(rate));
            EXPECT_GT(rate, 0.0);
            EXPECT_LT(rate, RATE_CEILING);
        }
        EXPECT_NEAR(speedup, simd_rate / scalar_rate, 2e-5 * speedup);
        phase_seconds += 1e8 / simd_rate + 1e8 / scalar_rate;
    }

    // A benchmark, not a timed test: almost all of the run is spent in its phases.
    // (Not so behind an emulator, whose own start-up would count too, nor under
    // the sanitizers, which slow the untimed fills more than the phases.)
    if (!has_runner() && !SANITIZED) {
        EXPECT_LT(run.wall_seconds, phase_seconds * 1.05 + 0.1)
            << "phases " << phase_seconds << " s, run " << run.wall_seconds << " s";
    }
}

TEST(Program, ANormalRunWritesNothingToTheErrorStream) {
    const test::CommandResult run = test::run_command("{ " + program_command() + " > /dev/null; } 2>&1");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
}

#ifndef _WIN32
// A full device and a closed descriptor: the report is lost, and the status and
// one line on the error stream say so.
TEST(Program, AReportThatCannotBeWrittenEndsWithStatusOneAndSaysSo) {
    for (const char* redirection : {"> /dev/full", ">&-"}) {
        SCOPED_TRACE(redirection);
        const test::CommandResult run =
            test::run_command("{ " + program_command() + " " + redirection + "; } 2>&1");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, "simdspeed: the report could not be written to standard output" + LINE_END);
    }
}
#endif

}  // namespace
}  // namespace simdspeed

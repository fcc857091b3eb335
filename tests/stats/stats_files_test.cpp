// simdspeed-stats' output files under real failures: a results file, or the
// partial file of an interrupted run, that cannot take everything written to
// it fails the run, and leaves the earlier file as it was with nothing beside
// it. The writes fail as they do on a user's machine: past a file-size limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored, so that write() fails with EFBIG), and
// on a small tmpfs of a mount namespace of the test's own, which has no room
// (ENOSPC).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/scratch_directory.h"

namespace simdspeed {
namespace {

#ifndef _WIN32

enum class Limit {
    file_size,         // the program's RLIMIT_FSIZE is limit_bytes
    file_size_by_end,  // its RLIMIT_FSIZE is the complete file's size less 100 bytes, in whole 512-byte blocks
    file_system,       // the target's directory is a tmpfs of limit_bytes, in a namespace of its own
};

struct FailedWriteCase {
    const char* name;
    Limit limit;
    std::uintmax_t limit_bytes;
    const char* format;  // of the results file
    bool interrupted;    // by SIGINT while it measures
    int status;
    std::vector<std::string> says;  // in the one line that says what failed; TARGET stands for the results file
};

// The benchmarks: two rows at two sizes each, or, for an interrupted run, two
// rows at every size and width, interrupted once it has measured some of them
// and long before it has measured all.
const std::string SHORT_RUN = "--benchmark_filter='^(ADDPS|PSADBW)/elements:(2000|100000)/' --benchmark_repetitions=1";
// Back to back, so that benchmarks have completed when the signal comes (interleaved, a
// benchmark completes only near the end of the run).
const std::string INTERRUPTED_RUN =
    "--benchmark_filter='^(PSADBW|ADDPS)/' --benchmark_repetitions=5 --benchmark_enable_random_interleaving=false";

std::string stats_command(const std::string& arguments) {
    return test::shell_quoted(SIMDSPEED_STATS) + " " + arguments;
}

std::string replaced(std::string text, const std::string& word, const std::string& by) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size())) {
        text.replace(at, word.size(), by);
    }
    return text;
}

// Why a mount namespace of the test's own cannot be made here, or "".
std::string why_no_namespace() {
    const test::CommandResult tried =
        test::run_command("unshare -rm sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=4k tmpfs \"$d\" && "
                          "umount \"$d\" && rmdir \"$d\"' 2>&1");
    return tried.exit_status == 0 ? "" : "no tmpfs in a namespace of the test's own here: " + tried.output;
}

// The size of the complete results file of a run like the case's.
std::uintmax_t complete_size(const std::string& format) {
    const test::ScratchDirectory directory("simdspeed_complete_results");
    const std::string target = directory.file("rows." + format);
    const test::CommandResult run = test::run_command(
        stats_command(SHORT_RUN + " --benchmark_format=json --benchmark_out_format=" + format +
                      " --benchmark_out=" + test::shell_quoted(target)) +
        " >/dev/null 2>&1");
    EXPECT_EQ(run.exit_status, 0);
    return std::filesystem::file_size(target);
}

std::vector<FailedWriteCase> failed_write_cases() {
    const std::vector<std::string> results = {"the results could not be written to TARGET ("};
    const std::vector<std::string> partial = {"interrupted by SIGINT after ", "; TARGET.partial could not be written (",
                                              "; TARGET is as it was"};
    // The JSON file is written as the library reports each benchmark, and its
    // last bytes when the run is over, by the library and by simdspeed-stats'
    // own end of it; the CSV and console files at the end. A full tmpfs (4 KiB,
    // the earlier file's page) takes nothing; one of 8 KiB, 4 KiB. The JSON
    // file of the short run is some 20 KB, its CSV 0.9 KB (the header 0.25 KB),
    // its console table 2.3 KB.
    return {
        {"JsonPastTheLimitWhileItIsMeasured", Limit::file_size, 4096, "json", false, 1, results},
        {"JsonPastTheLimitByItsLastBytes", Limit::file_size_by_end, 0, "json", false, 1, results},
        {"CsvPastTheLimit", Limit::file_size, 512, "csv", false, 1, results},
        {"ConsolePastTheLimit", Limit::file_size, 1024, "console", false, 1, results},
        {"JsonOnASmallFileSystem", Limit::file_system, 8192, "json", false, 1, results},
        {"InterruptedJsonPastTheLimit", Limit::file_size, 1024, "json", true, 130, partial},
        {"InterruptedJsonOnAFullFileSystem", Limit::file_system, 4096, "json", true, 130, partial},
        {"InterruptedCsvOnAFullFileSystem", Limit::file_system, 4096, "csv", true, 130, partial},
    };
}

void PrintTo(const FailedWriteCase& c, std::ostream* out) { *out << c.name; }

class FailedWrite : public ::testing::TestWithParam<FailedWriteCase> {};

TEST_P(FailedWrite, FailsTheRunInOneLineAndLeavesTheEarlierFileAsItWasWithNothingBesideIt) {
    const FailedWriteCase& c = GetParam();
    if (c.limit == Limit::file_system) {
        const std::string why = why_no_namespace();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    const test::ScratchDirectory scratch("simdspeed_failed_write");
    const std::string directory = scratch.file("out");
    std::filesystem::create_directory(directory);
    const std::string name = std::string("rows.") + c.format;
    const std::string target = directory + "/" + name;
    const std::string state = scratch.file("state");
    std::string program = stats_command((c.interrupted ? INTERRUPTED_RUN : SHORT_RUN) +
                                        " --benchmark_format=json --benchmark_out_format=" + c.format +
                                        " --benchmark_out=" + test::shell_quoted(target));
    if (c.limit != Limit::file_system) {
        const std::uintmax_t bytes =
            c.limit == Limit::file_size ? c.limit_bytes : (complete_size(c.format) - 100) / 512 * 512;
        program = "(trap '' XFSZ; ulimit -f " + std::to_string(bytes / 512) + "; exec " + program + ")";
    }
    // Its error stream alone to the pipe (descriptor 3), which no file-size
    // limit or file system holds back.
    program += " 2>&3 >/dev/null";
    const std::string run = c.interrupted ? "{ " + program + " & pid=$!; sleep 2; kill -INT $pid; wait $pid; }"
                                          : program;
    // The earlier file, the run, and then how it ended and what the directory
    // holds, as seen where the target is (in a namespace, only there).
    std::string script = "exec 3>&1; echo earlier > " + test::shell_quoted(target) + " && { " + run + "; echo status $?; ls -A " +
                         test::shell_quoted(directory) + "; cat " + test::shell_quoted(target) + "; } > " +
                         test::shell_quoted(state);
    if (c.limit == Limit::file_system) {
        script = "unshare -rm sh -c " + test::shell_quoted("mount -t tmpfs -o size=" + std::to_string(c.limit_bytes) +
                                                           " tmpfs " + test::shell_quoted(directory) + " && " +
                                                           script);
    }
    const test::CommandResult ran = test::run_command(script);
    EXPECT_EQ(test::run_command("cat " + test::shell_quoted(state)).output,
              "status " + std::to_string(c.status) + "\n" + name + "\nearlier\n");

    // The line that says so, alone among the program's own (a CSV file's
    // context goes to the error stream, as the console shows it).
    std::vector<std::string> own;
    std::istringstream lines(ran.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("simdspeed-stats: ", 0) == 0) {
            own.push_back(line);
        }
    }
    ASSERT_EQ(own.size(), 1u) << ::testing::PrintToString(own);
    for (const std::string& says : c.says) {
        EXPECT_NE(own[0].find(replaced(says, "TARGET", target)), std::string::npos) << own[0];
    }
}

INSTANTIATE_TEST_SUITE_P(SimdspeedStats, FailedWrite, ::testing::ValuesIn(failed_write_cases()),
                         [](const ::testing::TestParamInfo<FailedWriteCase>& info) {
                             return std::string(info.param.name);
                         });

#endif

}  // namespace
}  // namespace simdspeed

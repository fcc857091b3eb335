// Runs the built simdspeed-inspect on the built simdspeed, and on inputs it must refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "companion/counter_names.h"
#include "driver/report_sequence.h"
#include "companion/working_sets.h"
#include "run_command.h"
#include "scratch_directory.h"

namespace simdspeed {
namespace {

using test::shell_quoted;

// Runs the built simdspeed-inspect through the shell and judges it by its exit status and by the
// JSON or text it prints. inspect() builds the command line, test::run_command runs it, and each
// test compares the output with the row tables linked into this test or with literal text. Whether
// a prediction can be expected depends on llvm-mca, so tests either follow the output's own model
// field or set PATH for the one command. Input files are written to a scratch directory before the
// command that reads them.
constexpr const char* USAGE = "usage: simdspeed-inspect PROGRAM [--mcpu NAME] [--measured FILE] [--json]\n";

// Only the program's path is quoted here. The arguments reach the shell as they are, so a caller
// quotes its own paths and may append redirections.
std::string inspect(const std::string& arguments) {
    return shell_quoted(SIMDSPEED_INSPECT) + " " + arguments;
}

// Whether there is an llvm-mca on the PATH for simdspeed-inspect to find.
bool llvm_mca_installed() {
    // getenv returns null for an unset variable, and a string cannot be built from null, so an
    // unset PATH is read as an empty one.
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    // regex_match needs the whole file name to fit: llvm-mca and llvm-mca-18 do, llvm-mca-18.1
    // does not.
    const std::regex name(R"(llvm-mca(-[0-9]+)?)");
    for (std::string directory; std::getline(path, directory, ':');) {
        std::error_code error;
        // An empty PATH entry means the current directory. With the error_code overload, a
        // directory that cannot be opened gives an empty range instead of an exception, so stale
        // PATH entries are passed over.
        for (const auto& entry : std::filesystem::directory_iterator(directory.empty() ? "." : directory, error)) {
            if (std::regex_match(entry.path().filename().string(), name)) {
                return true;
            }
        }
    }
    return false;
}

// Finds a row by its mnemonic and returns a reference into the report's tables. An unknown
// mnemonic throws, which fails the calling test, as there is no entry to refer to.
const RowEntry& report_row(const std::string& mnemonic) {
    for (const Group* group : report_groups()) {
        for (const RowEntry& entry : *group) {
            if (mnemonic_of(entry) == mnemonic) {
                return entry;
            }
        }
    }
    throw std::runtime_error("no row " + mnemonic);
}

// Like the machine-code audit, it reads an optimised program: elsewhere the timed
// phases call the skeleton's helpers out of line.
class SimdspeedInspect : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so one check here covers every test of the
    // fixture.
    void SetUp() override {
#ifndef SIMDSPEED_OPTIMISED_BUILD
        GTEST_SKIP() << "simdspeed-inspect reads an optimised program (Release, RelWithDebInfo or MinSizeRel)";
#endif
    }
};

TEST_F(SimdspeedInspect, ShowsEveryRowsTimedLoopsWithTheModelsPrediction) {
    const test::CommandResult run = test::run_command(inspect(shell_quoted(SIMDSPEED_EXECUTABLE) + " --json"));
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json out = nlohmann::json::parse(run.output);
    std::vector<std::string> rows;
    for (const nlohmann::json& row : out.at("rows")) {
        rows.push_back(row.at("row"));
        for (const char* loop : {"packed", "scalar"}) {
            EXPECT_FALSE(row.at(loop).at("code").empty()) << row.at("row") << " " << loop;
            // A null model means that nothing was predicted; the loops' code is still required
            // then.
            if (!out.at("model").is_null()) {
                EXPECT_GT(row.at(loop).at("predicted_cycles").get<double>(), 0.0) << row.at("row") << " " << loop;
            }
        }
    }
    std::vector<std::string> expected;
    for (const Group* group : report_groups()) {
        for (const RowEntry& entry : *group) {
            expected.push_back(mnemonic_of(entry));
        }
    }
    // Comparing whole vectors checks the order as well: a missing, extra, repeated or swapped row
    // fails.
    EXPECT_EQ(rows, expected);
    // The packed loop as the audit knows it: the minimal loop around the row's instruction.
    const nlohmann::json& haddps = out.at("rows").at(21);
    // Index 21 is the twenty-second row. A row added before HADDPS moves it, and the test stops
    // here rather than examine another row's loop.
    ASSERT_EQ(haddps.at("row"), "HADDPS");
    const std::vector<std::string> code = haddps.at("packed").at("code");
    // The checks below index up to code[4], so a loop of another length must end the test first.
    ASSERT_EQ(code.size(), 5u);
    // The address registers are left open, while the scale of 1 and the destination xmm0 are
    // fixed: haddps (%rdi,%rax,1),%xmm0 would match.
    EXPECT_TRUE(std::regex_match(code[1], std::regex(R"(haddps \(%\w+,%\w+,1\),%xmm0)"))) << code[1];
    EXPECT_EQ(code[4], "jne");
}

// simdspeed-stats holds the wider forms too: each shown with its one loop, the
// minimal loop at its width, and no scalar loop of its own.
TEST_F(SimdspeedInspect, ShowsTheWiderFormsOfSimdspeedStatsWithTheirLoopAlone) {
    const test::CommandResult run = test::run_command(inspect(shell_quoted(SIMDSPEED_STATS) + " --json"));
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json out = nlohmann::json::parse(run.output);
    std::map<std::string, const nlohmann::json*> rows;
    for (const nlohmann::json& row : out.at("rows")) {
        // The map holds pointers into out, which therefore has to outlive it unchanged. Rows
        // sharing a name would collapse into one entry.
        rows[row.at("row").get<std::string>()] = &row;
    }
    // Each form is paired with the instruction its loop must contain, as a pattern for a whole
    // line of code. At 512 bits RCPPS is looked for as vrcp14ps, not under a name derived from its
    // own.
    const struct {
        const char* row;
        const char* instruction;
    } forms[] = {{"ADDPS/bits:256", R"(vaddps \(%\w+,%\w+,1\),%ymm0,%ymm0)"},
                 {"PSLLDQ/bits:512", R"(vpslldq \$0x7,%zmm0,%zmm0)"},
                 {"RCPPS/bits:512", R"(vrcp14ps \(%\w+,%\w+,1\),%zmm0)"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.row);
        // rows.at() below throws for an absent name; asserting the count first gives a plain
        // failure under the form's trace.
        ASSERT_EQ(rows.count(form.row), 1u);
        const nlohmann::json& row = *rows.at(form.row);
        EXPECT_TRUE(row.at("scalar").is_null());
        const std::vector<std::string> code = row.at("packed").at("code");
        // The instruction may stand anywhere in the loop, so no position is assumed across the
        // three forms.
        EXPECT_TRUE(std::any_of(code.begin(), code.end(), [&](const std::string& line) {
            return std::regex_match(line, std::regex(form.instruction));
        })) << code.front();
        if (!out.at("model").is_null()) {
            EXPECT_GT(row.at("packed").at("predicted_cycles").get<double>(), 0.0);
        }
    }
    EXPECT_TRUE(rows.at("RCPPS/bits:512")->contains("note")) << "its approximation is not the 128-bit one";
    EXPECT_EQ(rows.count("HADDPS/bits:512"), 0u) << "HADDPS has no 512-bit form";
    // 71 distinct names in all. As the map is keyed by name, a repeated row would not raise the
    // count.
    EXPECT_EQ(rows.size(), 25u + 46u);
}

TEST_F(SimdspeedInspect, WithoutLlvmMcaSaysSoOnceAndShowsTheLoopsWellUnderASecond) {
    // The steady clock is unaffected by changes to the system time. The interval also includes
    // starting the shell and the program.
    const auto start = std::chrono::steady_clock::now();
    // The assignment in front of the command holds for that command alone, so the test's own PATH
    // stays as it was.
    const test::CommandResult run =
        test::run_command("PATH=/nonexistent " + inspect(shell_quoted(SIMDSPEED_EXECUTABLE)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_LT(seconds, 1.0);
    const std::string note = "llvm-mca is not installed";
    // This has to be an assertion: npos + 1 wraps to 0, so after a failed first search the second
    // would start again at the beginning.
    ASSERT_NE(run.output.find(note), std::string::npos);
    EXPECT_EQ(run.output.find(note, run.output.find(note) + 1), std::string::npos) << "said once";
    // The leading newline ties PSADBW to the start of a line, with its packed loop directly below.
    EXPECT_NE(run.output.find("\nPSADBW\n  packed loop, in "), std::string::npos);
}

TEST_F(SimdspeedInspect, MeasuredCyclesStandBesideThePrediction) {
    const test::ScratchDirectory directory("simdspeed_inspect_measured");
    const std::string json = directory.file("rows.json");
    // A real measurement, narrowed to one row at one size so that every other row is absent from
    // the file. The console report is discarded; only the JSON file is used.
    ASSERT_EQ(test::run_command(shell_quoted(SIMDSPEED_STATS) +
                                " --benchmark_filter='^PSADBW/elements:100000/' --benchmark_repetitions=1"
                                " --benchmark_out=" + shell_quoted(json) + " > /dev/null 2>&1")
                  .exit_status,
              0);
    const test::CommandResult run =
        test::run_command(inspect(shell_quoted(SIMDSPEED_EXECUTABLE) + " --json --measured " + shell_quoted(json)));
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json out = nlohmann::json::parse(run.output);
    // The bound catches a frequency in the wrong unit: 3 GHz written as 3000 would fail.
    EXPECT_GT(out.at("measured").at("core_hz").get<double>(), 0.5e9);
    int measured = 0;
    for (const nlohmann::json& row : out.at("rows")) {
        if (row.at("row") != "PSADBW") {
            // The rows the file lacks say so.
            for (const char* loop : {"packed", "scalar"}) {
                // at() throws if the key is absent, so a row without a measurement must still
                // carry the key, with null as its value.
                EXPECT_TRUE(row.at(loop).at("measured_cycles").is_null()) << row.at("row") << " " << loop;
            }
        } else {
            for (const char* loop : {"packed", "scalar"}) {
                const nlohmann::json& size = row.at(loop).at("measured_cycles").at(0);
                EXPECT_EQ(size.at("elements"), 100000);
                EXPECT_EQ(size.at("level"), "report");
                EXPECT_GT(size.at("cycles").get<double>(), 0.0);
                // Without a model there is nothing to divide by. Otherwise 3.0 measured cycles
                // against 2.0 predicted must give 1.5; the tolerance covers rounding in the
                // division.
                if (!row.at(loop).at("predicted_cycles").is_null()) {
                    EXPECT_NEAR(size.at("measured_over_predicted").get<double>(),
                                size.at("cycles").get<double>() / row.at(loop).at("predicted_cycles").get<double>(),
                                1e-9);
                }
            }
            ++measured;
        }
    }
    // Without this count, output lacking the PSADBW row would pass, since the checks on its
    // measurements would never run.
    EXPECT_EQ(measured, 1);
}

// Each size measured is named by what it stands for, as simdspeed-stats chose it
// for the caches in the file's context; a level the machine did not report (0)
// was chosen by its fallback.
TEST_F(SimdspeedInspect, MeasuredSizesAreNamedByTheirCacheLevel) {
    const RowEntry& row = report_row("PSADBW");
    const test::ScratchDirectory directory("simdspeed_inspect_levels");
    const std::string json = directory.file("rows.json");
    // The first machine reports all three cache levels, the second only its L1d, so its other
    // sizes come from the fallback.
    const CacheSizes machines[] = {{49152, 1048576, 33554432}, {32768, 0, 0}};
    for (const CacheSizes& caches : machines) {
        const std::string reported = "L1d " + std::to_string(caches.l1d) + ", L2 " + std::to_string(caches.l2) +
                                     ", L3 " + std::to_string(caches.l3) + " bytes (0: not reported)";
        SCOPED_TRACE(reported);
        // The frequency is a string because Google Benchmark writes custom context entries as
        // strings.
        nlohmann::json document = {{"context", {{"simdspeed_core_hz", "3000000000"}, {"simdspeed_caches", reported}}},
                                   {"benchmarks", nlohmann::json::array()}};
        std::string expected = "\n    measured:";
        // The benchmark entries and the expected line are built in the same pass, so sizes must be
        // printed in the order working_sets() gives them. Each adds its level, its element count
        // and 1.50, the packed loop's figure; the scalar loop's 2.0 is kept different so that the
        // two cannot be confused.
        for (const WorkingSet& set : working_sets(row, caches)) {
            const std::string name =
                "PSADBW/elements:" + std::to_string(set.element_count) + "/iterations:1/manual_time";
            document["benchmarks"].push_back(
                {{"name", name}, {"run_name", name}, {"run_type", "iteration"},
                 {counter::working_set, static_cast<double>(working_set_bytes(row, set.element_count))},
                 {counter::packed_cycles_per_block, 1.5}, {counter::scalar_cycles_per_step, 2.0}});
            expected += "  " + set.level + " " + std::to_string(set.element_count) + " elements 1.50";
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the command reads it. Opening it again for the second machine truncates the first
        // one's document.
        std::ofstream(json) << document.dump();
        // Without llvm-mca there is no prediction to divide by: the sizes alone.
        const test::CommandResult run = test::run_command(
            "PATH=/nonexistent " + inspect(shell_quoted(SIMDSPEED_EXECUTABLE) + " --measured " + shell_quoted(json)));
        ASSERT_EQ(run.exit_status, 0);
        // The newline after the last size shows that nothing follows it, such as a ratio to a
        // prediction.
        EXPECT_NE(run.output.find(expected + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\nADDPS\n  no measurement in " + json + "\n  packed loop, in "), std::string::npos);
    }
}

// Each bad request: exit status 2, and one line on the error stream naming what
// is wrong; where that is the command line, the usage after it.
TEST_F(SimdspeedInspect, BadRequestsAreRefusedWithOneLineNamingWhatIsWrong) {
    const test::ScratchDirectory scratch("simdspeed_inspect_bad_requests");
    const std::string text = scratch.file("text.txt");
    const std::string foreign_json = scratch.file("foreign.json");
    std::ofstream(text) << "not a program\n";
    // Valid JSON in the outline of a benchmark file, but with an empty context and no results, so
    // it gets past parsing and must be refused for its content.
    std::ofstream(foreign_json) << R"({"context": {}, "benchmarks": []})";
    const std::string& directory = scratch.path();
    const std::string program = shell_quoted(SIMDSPEED_EXECUTABLE);
    // The file and says texts must both occur in the error line. usage is set only for faults in
    // the command line itself.
    struct Case {
        std::string arguments;
        std::string file;  // or the option, or the processor
        std::string says;
        bool usage = false;
    };
    std::vector<Case> cases = {
        {"/nonexistent/simdspeed", "/nonexistent/simdspeed", "no such file"},
        {shell_quoted(directory), directory, "is a directory"},
        {shell_quoted(text), text, "not an executable"},
        {"/bin/sh", "/bin/sh", "not a simdspeed build"},
        {program + " --measured " + shell_quoted(foreign_json), foreign_json, "not the JSON of simdspeed-stats"},
        {program + " --measured " + shell_quoted(text), text, "is not JSON"},
        {program + " --measured /nonexistent/rows.json", "/nonexistent/rows.json", "no such file"},
        {program + " --measured " + shell_quoted(directory), directory, "is a directory"},
        {program + " --bogus", "--bogus", "unknown option", true},
        {program + " --measured", "--measured", "needs a value", true},
    };
    // This refusal quotes advice about llvm-mca's own list of processors, so it is expected only
    // where an llvm-mca can be found.
    if (llvm_mca_installed()) {
        cases.push_back({program + " --mcpu bogus", "--mcpu bogus", "-mcpu=help </dev/null lists those it knows"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Standard output is dropped inside the braces and the error stream is sent to the
        // captured output outside them, so run.output holds the error stream alone.
        const test::CommandResult run = test::run_command("{ " + inspect(c.arguments) + " > /dev/null; } 2>&1");
        EXPECT_EQ(run.exit_status, 2);
        const std::string first = run.output.substr(0, run.output.find('\n'));
        // Equality rules out any further line. If the output had no newline, first would be all of
        // it and the comparison would fail for the missing line end.
        EXPECT_EQ(run.output, first + "\n" + (c.usage ? USAGE : ""));
        EXPECT_NE(first.find(c.file), std::string::npos) << run.output;
        EXPECT_NE(first.find(c.says), std::string::npos) << run.output;
    }
}

// An llvm-mca older than the host's processor: a note names the processor and how
// to choose one it knows, and the loops are predicted all the same (for a generic x86-64).
TEST_F(SimdspeedInspect, AHostProcessorUnknownToLlvmMcaIsNotedOnce) {
    const test::ScratchDirectory scratch("simdspeed_inspect_old_llvm_mca");
    const std::string& directory = scratch.path();
    const std::string llvm_mca = directory + "/llvm-mca-999";
    std::ofstream(llvm_mca) << "#!/bin/sh\n"
                               "case \"$1\" in --version) echo '  Host CPU: futurecore'; exit 0;; esac\n"
                               "echo \"'futurecore' is not a recognized processor for this target\" >&2\n"
                               "echo 'Total Cycles:      2000'\n";
    // A file written through a stream is not executable, so the script needs the permission before
    // it can be run.
    std::filesystem::permissions(llvm_mca, std::filesystem::perms::owner_all);
    // The scratch directory comes first, with the usual PATH after it. The note expected below
    // requires this script to be the one chosen, even where a real llvm-mca is installed.
    const test::CommandResult run = test::run_command("PATH=" + shell_quoted(directory) + ":\"$PATH\" " +
                                                      inspect(shell_quoted(SIMDSPEED_EXECUTABLE)));
    ASSERT_EQ(run.exit_status, 0);
    const std::string note = "model: " + llvm_mca + ", processor futurecore\n  futurecore is not known to " +
                             llvm_mca +
                             ": it predicts for a generic x86-64, not this processor (use a newer llvm-mca, or "
                             "--mcpu with a processor it knows: llvm-mca-999 -mcpu=help </dev/null lists them)\n";
    ASSERT_NE(run.output.find(note), std::string::npos) << run.output.substr(0, 400);
    // The search resumes after the whole note, so a repetition for a later row would be found.
    EXPECT_EQ(run.output.find(" is not known to ", run.output.find(note) + note.size()), std::string::npos) << "once";
    // The script's 2000 total cycles are shown as 2.00 per block, a division by 1000.
    EXPECT_NE(run.output.find("\n    predicted: 2.00 cycles per block\n"), std::string::npos);
}

TEST_F(SimdspeedInspect, HelpAndVersionAreWrittenToStandardOutput) {
    struct Case {
        std::string option;
        std::string starts;
        std::vector<std::string> lines;  // each the start of a line of it
    };
    const Case cases[] = {
        {"--help", USAGE, {"  --mcpu NAME ", "  --measured FILE ", "  --json ", "  --help ", "  --version "}},
        {"--version", "simdspeed-inspect " SIMDSPEED_VERSION "\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const test::CommandResult run = test::run_command(inspect(c.option) + " 2>&1");
        EXPECT_EQ(run.exit_status, 0);
        // rfind with position 0 can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(run.output.rfind(c.starts, 0), 0u) << run.output;
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.output.find("\n" + line), std::string::npos) << line;
        }
        // A case without lines, here --version, must print its starting text and nothing more.
        if (c.lines.empty()) {
            EXPECT_EQ(run.output, c.starts);
        }
    }
}

}  // namespace
}  // namespace simdspeed

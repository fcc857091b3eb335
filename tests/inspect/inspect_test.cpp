// Runs the built simdspeed-inspect on the built simdspeed, and on inputs it must refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "catalogue/rows.h"
#include "catalogue/counter_names.h"
#include "stats/machine/machine.h"
#include "stats/output/output_document.h"
#include "stats/machine/threads.h"
#include "catalogue/working_sets.h"
#include "catalogue/cpu_features.h"
#include "catalogue/groups.h"
#ifndef SIMDSPEED_NO_COMPILED
#include "kernels/compiled/compiled_forms.h"
#include "kernels/compiled/compiled_record.h"
#endif
#include "tests/support/commands_at_once.h"
#include "tests/support/run_command.h"
#include "tests/support/scratch_directory.h"

namespace simdspeed {
namespace {

using test::shell_quoted;

constexpr const char* USAGE = "usage: simdspeed-inspect PROGRAM [--mcpu NAME] [--measured FILE] [--json]\n";

std::string inspect(const std::string& arguments) {
    return shell_quoted(SIMDSPEED_INSPECT) + " " + arguments;
}

// Whether there is an llvm-mca on the PATH for simdspeed-inspect to find.
bool llvm_mca_installed() {
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    const std::regex name(R"(llvm-mca(-[0-9]+)?)");
    for (std::string directory; std::getline(path, directory, ':');) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory.empty() ? "." : directory, error)) {
            if (std::regex_match(entry.path().filename().string(), name)) {
                return true;
            }
        }
    }
    return false;
}

const RowEntry& report_row(const std::string& mnemonic) {
    for (const RowEntry* entry : report_rows()) {
        if (mnemonic_of(*entry) == mnemonic) {
            return *entry;
        }
    }
    throw std::runtime_error("no row " + mnemonic);
}

// A simdspeed-stats file of one repetition of the benchmarks the filter names,
// run with the options, in the directory; empty where the run failed.
std::string one_repetition(const test::ScratchDirectory& directory, const std::string& name,
                           const std::string& filter, const std::string& options = "") {
    const std::string json = directory.file(name);
    const int status = test::run_command(shell_quoted(SIMDSPEED_STATS) + " --benchmark_filter='" + filter +
                                         "' --benchmark_repetitions=1 --benchmark_out=" + shell_quoted(json) + " " +
                                         options + " > /dev/null 2>&1")
                           .exit_status;
    return status == 0 ? json : "";
}

// Like the machine-code audit, it reads an optimised program: elsewhere the timed
// phases call the skeleton's helpers out of line.
class SimdspeedInspect : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef SIMDSPEED_OPTIMISED_BUILD
        GTEST_SKIP() << "simdspeed-inspect reads an optimised program (Release, RelWithDebInfo or MinSizeRel)";
#endif
    }
};

// A program of the test's own in its directory, a shell script, ahead of every
// other on the PATH of simdspeed-inspect as inspect_with_path runs it: a fake
// llvm-mca.
void write_script(const std::string& path, const std::string& script) {
    std::ofstream(path) << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

test::CommandResult inspect_with_path(const test::ScratchDirectory& directory, const std::string& arguments) {
    return test::run_command("PATH=" + shell_quoted(directory.file("")) + ":\"$PATH\" " + inspect(arguments));
}

TEST_F(SimdspeedInspect, ShowsEveryRowsTimedLoopsWithTheModelsPrediction) {
    const test::CommandResult run = test::run_command(inspect(shell_quoted(SIMDSPEED_EXECUTABLE) + " --json"));
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json out = nlohmann::json::parse(run.output);
    std::vector<std::string> rows;
    for (const nlohmann::json& row : out.at("rows")) {
        rows.push_back(row.at("row"));
        for (const char* loop : {"packed", "scalar"}) {
            EXPECT_FALSE(row.at(loop).at("code").empty()) << row.at("row") << " " << loop;
            if (!out.at("model").is_null()) {
                EXPECT_GT(row.at(loop).at("predicted_cycles").get<double>(), 0.0) << row.at("row") << " " << loop;
            }
        }
    }
    std::vector<std::string> expected;
    for (const RowEntry* entry : report_rows()) {
        expected.push_back(mnemonic_of(*entry));
    }
    EXPECT_EQ(rows, expected);
    // The packed loop as the audit knows it: the minimal loop around the row's instruction.
    const auto found = std::find_if(out.at("rows").begin(), out.at("rows").end(),
                                    [](const nlohmann::json& row) { return row.at("row") == "HADDPS"; });
    ASSERT_NE(found, out.at("rows").end());
    const nlohmann::json& haddps = *found;
    const std::vector<std::string> code = haddps.at("packed").at("code");
    ASSERT_EQ(code.size(), 5u);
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
        rows[row.at("row").get<std::string>()] = &row;
    }
    const struct {
        const char* row;
        const char* instruction;
    } forms[] = {{"ADDPS/bits:256", R"(vaddps \(%\w+,%\w+,1\),%ymm0,%ymm0)"},
                 {"PSLLDQ/bits:512", R"(vpslldq \$0x7,%zmm0,%zmm0)"},
                 {"RCPPS/bits:512", R"(vrcp14ps \(%\w+,%\w+,1\),%zmm0)"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.row);
        ASSERT_EQ(rows.count(form.row), 1u);
        const nlohmann::json& row = *rows.at(form.row);
        EXPECT_TRUE(row.at("scalar").is_null());
        const std::vector<std::string> code = row.at("packed").at("code");
        EXPECT_TRUE(std::any_of(code.begin(), code.end(), [&](const std::string& line) {
            return std::regex_match(line, std::regex(form.instruction));
        })) << code.front();
        // Predicted where this machine can run it.
        if (!out.at("model").is_null() && row.at("packed").at("processor_lacks").is_null()) {
            EXPECT_GT(row.at("packed").at("predicted_cycles").get<double>(), 0.0);
        }
    }
    EXPECT_TRUE(rows.at("RCPPS/bits:512")->contains("note")) << "its approximation is not the 128-bit one";
    EXPECT_EQ(rows.count("HADDPS/bits:512"), 0u) << "HADDPS has no 512-bit form";
    // Every row of the report and every wider form of the build, once.
    std::size_t expected = report_rows().size();
    for (const FormGroup* group : companion_form_groups()) {
        expected += group->form_count;
    }
    EXPECT_EQ(rows.size(), expected);
}

TEST_F(SimdspeedInspect, WithoutLlvmMcaSaysSoOnceAndShowsTheLoopsWellUnderASecond) {
    const auto start = std::chrono::steady_clock::now();
    const test::CommandResult run =
        test::run_command("PATH=/nonexistent " + inspect(shell_quoted(SIMDSPEED_EXECUTABLE)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_LT(seconds, 1.0);
    const std::string note = "llvm-mca is not installed";
    ASSERT_NE(run.output.find(note), std::string::npos);
    EXPECT_EQ(run.output.find(note, run.output.find(note) + 1), std::string::npos) << "said once";
    EXPECT_NE(run.output.find("\nPSADBW\n  packed loop, in "), std::string::npos);
}

// simdspeed-inspect's JSON of the report's program and a measurement of PSADBW
// at the report's size alone: PSADBW's cycles beside its prediction, every other
// row without a measurement.
void expect_measured_psadbw(const test::CommandResult& run, const std::string& subnormals) {
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json out = nlohmann::json::parse(run.output);
    EXPECT_GT(out.at("measured").at("core_hz").get<double>(), 0.5e9);
    EXPECT_EQ(out.at("measured").at("subnormals"), subnormals);
    EXPECT_TRUE(out.at("measured").at("partial").is_null()) << "a complete run";
    int measured = 0;
    for (const nlohmann::json& row : out.at("rows")) {
        if (row.at("row") != "PSADBW") {
            // The rows the file lacks say so.
            for (const char* loop : {"packed", "scalar"}) {
                EXPECT_TRUE(row.at(loop).at("measured_cycles").is_null()) << row.at("row") << " " << loop;
            }
        } else {
            for (const char* loop : {"packed", "scalar"}) {
                const nlohmann::json& size = row.at(loop).at("measured_cycles").at(0);
                EXPECT_EQ(size.at("elements"), 100000);
                EXPECT_EQ(size.at("level"), "report");
                EXPECT_GT(size.at("cycles").get<double>(), 0.0);
                if (!row.at(loop).at("predicted_cycles").is_null()) {
                    EXPECT_NEAR(size.at("measured_over_predicted").get<double>(),
                                size.at("cycles").get<double>() / row.at(loop).at("predicted_cycles").get<double>(),
                                1e-9);
                }
            }
            ++measured;
        }
    }
    EXPECT_EQ(measured, 1);
}

// A run with subnormals flushed, whose benchmarks' names carry /subnormals:flush,
// is read as the kept one is, and said to be flushed; a file of both is refused.
TEST_F(SimdspeedInspect, MeasuredCyclesStandBesideThePrediction) {
    const test::ScratchDirectory directory("simdspeed_inspect_measured");
    const struct {
        const char* subnormals;
        const char* filter;
        const char* measured_line;  // what the text's line of the measurement ends with
    } runs[] = {{"keep", "^PSADBW/elements:100000/", " GHz\n"},
                {"flush", "^PSADBW/subnormals:flush/elements:100000/", " GHz, subnormals flushed\n"}};
    std::vector<nlohmann::json> documents;
    for (const auto& measured_run : runs) {
        SCOPED_TRACE(measured_run.subnormals);
        const std::string json =
            one_repetition(directory, std::string(measured_run.subnormals) + ".json", measured_run.filter,
                           std::string("--simdspeed_subnormals=") + measured_run.subnormals);
        ASSERT_FALSE(json.empty());
        documents.push_back(nlohmann::json::parse(std::ifstream(json)));
        const std::string arguments = shell_quoted(SIMDSPEED_EXECUTABLE) + " --measured " + shell_quoted(json);
        const std::vector<test::CommandResult> inspected =
            test::run_commands_at_once({inspect(arguments + " --json"), "PATH=/nonexistent " + inspect(arguments)});
        ASSERT_EQ(inspected.at(1).exit_status, 0);
        const std::string& text = inspected.at(1).output;
        const std::size_t start = text.find("measured: " + json + ", core clock ");
        ASSERT_NE(start, std::string::npos) << text;
        const std::string line = text.substr(start, text.find('\n', start) + 1 - start);
        EXPECT_EQ(line.substr(line.size() - std::strlen(measured_run.measured_line)), measured_run.measured_line);
        expect_measured_psadbw(inspected.at(0), measured_run.subnormals);
    }
    nlohmann::json both = documents.at(0);
    for (const nlohmann::json& entry : documents.at(1).at("benchmarks")) {
        both["benchmarks"].push_back(entry);
    }
    const std::string both_file = directory.file("both.json");
    std::ofstream(both_file) << both.dump();
    const test::CommandResult refused = test::run_command(
        "{ " + inspect(shell_quoted(SIMDSPEED_EXECUTABLE) + " --measured " + shell_quoted(both_file)) +
        " > /dev/null; } 2>&1");
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_NE(refused.output.find(both_file), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("holds benchmarks with subnormals kept and flushed"), std::string::npos)
        << refused.output;

    // The partial file of an interrupted run is read, and said to be partial,
    // by the context's words or, without them, by the object's signal.
    const struct {
        const char* name;
        bool context;
        const char* says;
    } partials[] = {{"ContextAndObject", true, "interrupted by SIGINT after 1 of 3 benchmarks"},
                    {"ObjectAlone", false, "interrupted by SIGINT"}};
    for (const auto& partial : partials) {
        SCOPED_TRACE(partial.name);
        nlohmann::json kept = documents.at(0);
        kept["simdspeed"]["partial"] = {{"interrupted_by", "SIGINT"}};
        if (partial.context) {
            kept["context"]["simdspeed_partial"] = "interrupted by SIGINT after 1 of 3 benchmarks";
        }
        const std::string partial_file = directory.file(std::string(partial.name) + ".json.partial");
        std::ofstream(partial_file) << kept.dump();
        const std::string arguments = shell_quoted(SIMDSPEED_EXECUTABLE) + " --measured " + shell_quoted(partial_file);
        const std::vector<test::CommandResult> inspected =
            test::run_commands_at_once({inspect(arguments + " --json"), "PATH=/nonexistent " + inspect(arguments)});
        ASSERT_EQ(inspected.at(0).exit_status, 0);
        EXPECT_EQ(nlohmann::json::parse(inspected.at(0).output).at("measured").at("partial"), partial.says);
        ASSERT_EQ(inspected.at(1).exit_status, 0);
        EXPECT_NE(inspected.at(1).output.find("\n  " + partial_file + " is partial (" + partial.says +
                                              "): the benchmarks after those it holds are missing\n"),
                  std::string::npos)
            << inspected.at(1).output;
    }
}

// Each size measured is named by the level simdspeed-stats chose it for, as its
// object's "sizes" say, whatever the caches; a file without the object is read
// for its cycles, and says the levels are unknown.
TEST_F(SimdspeedInspect, MeasuredSizesAreNamedByTheLevelsTheFileGivesThem) {
    const RowEntry& row = report_row("PSADBW");
    const test::ScratchDirectory directory("simdspeed_inspect_levels");
    const std::string json = directory.file("rows.json");
    const CacheSizes machines[] = {{49152, 1048576, 33554432}, {32768, 0, 0}};
    for (const CacheSizes& caches : machines) {
        for (const bool with_object : {true, false}) {
            SCOPED_TRACE(std::to_string(caches.l1d) + (with_object ? " with" : " without") + " the object");
            nlohmann::json document = {{"context", {{"simdspeed_core_hz", "3000000000"}}},
                                       {"benchmarks", nlohmann::json::array()}};
            nlohmann::json sizes = nlohmann::json::array();
            std::string expected = "\n    measured:";
            for (const WorkingSet& set : working_sets(row, caches)) {
                const std::string name =
                    "PSADBW/elements:" + std::to_string(set.element_count) + "/iterations:1/manual_time";
                document["benchmarks"].push_back(
                    {{"name", name}, {"run_name", name}, {"run_type", "iteration"},
                     {counter::working_set, static_cast<double>(working_set_bytes(row, set.element_count))},
                     {counter::packed_cycles_per_block, 1.5}, {counter::scalar_cycles_per_step, 2.0}});
                sizes.push_back({{"row", "PSADBW"}, {"elements", set.element_count}, {"level", set.level}});
                expected += "  " + (with_object ? set.level + " " : "") + std::to_string(set.element_count) +
                            " elements 1.50";
            }
            if (with_object) {
                document["simdspeed"] = {{"schema", 1}, {"sizes", sizes}};
            }
            std::ofstream(json) << document.dump();
            // Without llvm-mca there is no prediction to divide by: the sizes alone.
            const test::CommandResult run = test::run_command(
                "PATH=/nonexistent " + inspect(shell_quoted(SIMDSPEED_EXECUTABLE) + " --measured " + shell_quoted(json)));
            ASSERT_EQ(run.exit_status, 0);
            EXPECT_NE(run.output.find(expected + "\n"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("\nADDPS\n  no measurement in " + json + "\n  packed loop, in "), std::string::npos);
            EXPECT_EQ(run.output.find("cache levels of its sizes are unknown\n") != std::string::npos, !with_object);
        }
    }
}

// The object as the real simdspeed-stats writes it, in its file and on its
// console, against what the catalogue and the machine say; and simdspeed-inspect
// reading that file, and the same file without the object.
TEST_F(SimdspeedInspect, ReadsTheObjectThatTheRealSimdspeedStatsWrites) {
    const SupportTable support = detect_extension_support();
    const CpuFeatures features = features_of(support);
    if (!features.has_avx512f) {
        GTEST_SKIP() << "this processor (or its operating system) offers no AVX-512F: no 512-bit RCPPS form runs here";
    }
    if (allowed_cores().size() < 2) {
        GTEST_SKIP() << "this process may run on one core only: no run on two threads";
    }
    const test::ScratchDirectory directory("simdspeed_inspect_object");
    const std::string file = directory.file("rows.json");
    const test::CommandResult run = test::run_command(
        shell_quoted(SIMDSPEED_STATS) +
        " --benchmark_filter='^(RCPPS|ADDPS)/(bits:512/)?elements:(2000|4000)/' --simdspeed_threads=1,2"
        " --benchmark_repetitions=2 --benchmark_format=json --benchmark_out=" + shell_quoted(file) + " 2>/dev/null");
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json console = nlohmann::json::parse(run.output);
    nlohmann::json written;
    std::ifstream(file) >> written;
    ASSERT_TRUE(written.contains("simdspeed"));
    const nlohmann::json& object = written.at("simdspeed");
    // The console carries what the file carries.
    EXPECT_EQ(console.at("simdspeed"), object);
    EXPECT_EQ(console.at("simdspeed_split"), written.at("simdspeed_split"));
    EXPECT_EQ(object.at("splits"), written.at("simdspeed_split"));

    EXPECT_EQ(object.at("schema"), OUTPUT_SCHEMA);
    EXPECT_EQ(object.at("program").at("version"), SIMDSPEED_VERSION);
    const MachineDescription machine = describe_machine();
    const nlohmann::json expected_machine = {
        {"processor", machine.processor}, {"vendor", machine.vendor}, {"family", machine.signature.family},
        {"model", machine.signature.model}, {"stepping", machine.signature.stepping}, {"compiler", machine.compiler},
        {"build_type", machine.build_type}, {"os", machine.system}};
    EXPECT_EQ(object.at("machine"), expected_machine);

    // The sizes: every row's working sets for the caches the run names.
    CacheSizes reported;
    std::uint64_t* const levels[] = {&reported.l1d, &reported.l2, &reported.l3};
    const char* const names[] = {"L1d", "L2", "L3"};
    ASSERT_EQ(object.at("caches").size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const nlohmann::json& cache = object.at("caches").at(i);
        EXPECT_EQ(cache.at("level"), names[i]);
        *levels[i] = cache.at("reported").get<bool>() ? cache.at("bytes").get<std::uint64_t>() : 0;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(object.at("caches").at(i).at("bytes"), cache_levels(reported).at(i).bytes);
    }
    std::map<std::pair<std::string, std::uint64_t>, std::string> level_of;
    std::size_t listed = 0;
    for (const Group* group : companion_groups()) {
        for (const RowEntry& row : *group) {
            for (const WorkingSet& set : working_sets(row, reported)) {
                const nlohmann::json expected = {{"row", row.name},
                                                 {"elements", set.element_count},
                                                 {"passes", set.pass_count},
                                                 {"bytes", working_set_bytes(row, set.element_count)},
                                                 {"level", set.level}};
                ASSERT_LT(listed, object.at("sizes").size());
                EXPECT_EQ(object.at("sizes").at(listed++), expected);
                level_of[{row.name, set.element_count}] = set.level;
            }
        }
    }
    EXPECT_EQ(listed, object.at("sizes").size());
    // Every benchmark is at one of its row's sizes.
    const std::regex name(R"(^([A-Z][A-Z0-9]*)(/bits:[0-9]+)?/elements:([0-9]+)/)");
    std::set<std::string> benchmarks;
    for (const nlohmann::json& entry : written.at("benchmarks")) {
        std::smatch match;
        const std::string run_name = entry.at("run_name");
        ASSERT_TRUE(std::regex_search(run_name, match, name)) << run_name;
        EXPECT_EQ(level_of.count({match[1].str(), std::stoull(match[3])}), 1u) << run_name;
        benchmarks.insert(run_name.substr(0, run_name.find("/iterations:")));
    }
    EXPECT_EQ(benchmarks, (std::set<std::string>{"ADDPS/elements:2000", "ADDPS/elements:2000/threads:2",
                                                 "ADDPS/bits:512/elements:2000", "ADDPS/bits:512/elements:2000/threads:2",
                                                 "RCPPS/elements:4000", "RCPPS/elements:4000/threads:2",
                                                 "RCPPS/bits:512/elements:4000", "RCPPS/bits:512/elements:4000/threads:2"}));

    // The widths and forms as the catalogue has them on this machine, and the
    // context's sentences made from the same facts.
    ASSERT_EQ(object.at("widths").size(), width_facts(support).size());
    for (std::size_t i = 0; i < width_facts(support).size(); ++i) {
        const WidthFacts width = width_facts(support)[i];
        const nlohmann::json& said = object.at("widths").at(i);
        EXPECT_EQ(said.at("bits"), width.bits);
        EXPECT_EQ(said.at("offered"), width.offered);
        EXPECT_EQ(said.at("extensions"), width.extensions);
        EXPECT_EQ(said.contains("why"), !width.offered);
    }
    EXPECT_EQ(object.at("widths").at(2).at("offered"), true) << "AVX-512F is offered";
    const std::vector<FormFacts> forms = form_facts(support);
    ASSERT_EQ(object.at("forms").size(), forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const nlohmann::json& said = object.at("forms").at(i);
        EXPECT_EQ(said.at("row"), forms[i].row);
        EXPECT_EQ(said.at("bits"), forms[i].bits);
        EXPECT_EQ(said.at("instruction"), forms[i].instruction);
        EXPECT_EQ(said.at("offered"), forms[i].offered);
        EXPECT_EQ(said.value("note", ""), forms[i].note);
    }
    const auto rcpps = std::find_if(object.at("forms").begin(), object.at("forms").end(), [](const nlohmann::json& f) {
        return f.at("row") == "RCPPS" && f.at("bits") == 512;
    });
    ASSERT_NE(rcpps, object.at("forms").end());
    EXPECT_EQ(rcpps->at("instruction"), "VRCP14PS");
    EXPECT_EQ(rcpps->at("extension"), "AVX-512F");
    EXPECT_EQ(rcpps->at("offered"), true);
    EXPECT_NE(rcpps->value("note", "").find("not the 128-bit approximation"), std::string::npos);
    const nlohmann::json& absent = object.at("absent");
    EXPECT_EQ(absent.size(), absent_forms(reported).size());
    EXPECT_TRUE(std::any_of(absent.begin(), absent.end(), [](const nlohmann::json& a) {
        return a.at("row") == "HADDPS" && a.at("bits") == 512 && !a.contains("elements");
    }));
    const nlohmann::json& context = written.at("context");
    EXPECT_EQ(context.at("simdspeed_widths"), widths_offered(support));
    EXPECT_EQ(context.at("simdspeed_no_form"), forms_absent(reported));
    EXPECT_EQ(context.at("simdspeed_form_notes"), form_notes());

    // The clock, the cores of the two threads, the pages; no interruption.
    EXPECT_EQ(object.at("clock").at("hz").get<double>(), std::stod(context.at("simdspeed_core_hz").get<std::string>()));
    EXPECT_GT(object.at("clock").at("chains"), 0);
    // The range of the phases' own clocks holds every clock a repetition carries
    // (to the whole cycle per second the object gives).
    const nlohmann::json& clock = object.at("clock");
    EXPECT_GT(clock.at("phases_clocked").get<int>(), 0);
    const double lowest = clock.at("phases_lowest_hz").get<double>() - 1.0;
    const double highest = clock.at("phases_highest_hz").get<double>() + 1.0;
    int clocks = 0;
    for (const nlohmann::json& entry : written.at("benchmarks")) {
        for (const char* counter : {counter::packed_hz, counter::scalar_hz, counter::wide_packed_hz,
                                    counter::threaded_packed_hz_lowest, counter::threaded_scalar_hz_lowest}) {
            if (entry.at("run_type") == "iteration" && entry.contains(counter)) {
                ++clocks;
                EXPECT_GE(entry.at(counter).get<double>(), lowest) << entry.at("name") << " " << counter;
                EXPECT_LE(entry.at(counter).get<double>(), highest) << entry.at("name") << " " << counter;
            }
        }
    }
    EXPECT_GT(clocks, 0);
    const std::vector<int> cores = allowed_cores();
    EXPECT_EQ(object.at("cores").at("allowed"), cores);
    EXPECT_EQ(object.at("cores").at("used"), std::vector<int>(cores.begin(), cores.begin() + 2));
    EXPECT_EQ(object.at("cores").at("threads"), std::vector<int>({1, 2}));
    EXPECT_EQ(object.at("pages").at("huge_pages"), false);
    EXPECT_FALSE(object.contains("partial"));

    // simdspeed-inspect names each size by the file's level, the forms' by their row's:
    // the file as written, and the same without the object, read at once.
    nlohmann::json earlier = written;
    earlier.erase("simdspeed");
    const std::string earlier_file = directory.file("earlier.json");
    std::ofstream(earlier_file) << earlier.dump(2);
    std::vector<std::string> inspections;
    for (const std::string& read : {file, earlier_file}) {
        inspections.push_back("PATH=/nonexistent " +
                              inspect(shell_quoted(SIMDSPEED_STATS) + " --json --measured " + shell_quoted(read)));
    }
    const std::vector<test::CommandResult> inspected_both = test::run_commands_at_once(inspections);
    for (const bool with_object : {true, false}) {
        SCOPED_TRACE(with_object ? "with the object" : "without the object");
        const test::CommandResult& inspected = inspected_both.at(with_object ? 0 : 1);
        ASSERT_EQ(inspected.exit_status, 0);
        const nlohmann::json out = nlohmann::json::parse(inspected.output);
        EXPECT_EQ(out.at("measured").at("levels_known"), with_object);
        std::map<std::string, nlohmann::json> measured;
        for (const nlohmann::json& row : out.at("rows")) {
            measured[row.at("row")] = row.at("packed").at("measured_cycles");
        }
        const struct {
            const char* row;
            std::uint64_t elements;
            std::string level;
        } shown[] = {{"ADDPS", 2000, level_of.at({"ADDPS", 2000})},
                     {"ADDPS/bits:512", 2000, level_of.at({"ADDPS", 2000})},
                     {"RCPPS", 4000, level_of.at({"RCPPS", 4000})},
                     {"RCPPS/bits:512", 4000, level_of.at({"RCPPS", 4000})}};
        for (const auto& size : shown) {
            SCOPED_TRACE(size.row);
            ASSERT_EQ(measured.at(size.row).size(), 1u) << measured.at(size.row);
            const nlohmann::json& cycles = measured.at(size.row).at(0);
            EXPECT_EQ(cycles.at("elements"), size.elements);
            EXPECT_EQ(cycles.at("level"), with_object ? nlohmann::json(size.level) : nlohmann::json(nullptr));
            EXPECT_GT(cycles.at("cycles").get<double>(), 0.0);
        }
        EXPECT_TRUE(measured.at("SUBPS").is_null());
    }
}

// simdspeed-stats holds the compiled forms too: each shown with the loop the
// machine-code reader finds in it, which is what the build recorded, its
// prediction per iteration and per element, and its measured cycles per element.
#ifndef SIMDSPEED_NO_COMPILED
TEST_F(SimdspeedInspect, ShowsEachCompiledFormsLoopAsTheBuildRecordedItBesideItsPredictionAndMeasurement) {
    const test::ScratchDirectory directory("simdspeed_inspect_compiled");
    const std::string json = one_repetition(directory, "compiled.json", "^ADDPS/compiled/bits:128/");
    ASSERT_FALSE(json.empty());
    const std::string arguments = shell_quoted(SIMDSPEED_STATS) + " --measured " + shell_quoted(json);
    // The JSON, the text, and the report's program, run at once.
    const std::vector<test::CommandResult> runs = test::run_commands_at_once(
        {inspect(arguments + " --json"), inspect(arguments), inspect(shell_quoted(SIMDSPEED_EXECUTABLE) + " --json")});
    const test::CommandResult& run = runs.at(0);
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json out = nlohmann::json::parse(run.output);
    const std::vector<const CompiledEntry*> forms = compiled_forms();
    ASSERT_EQ(out.at("compiled").size(), forms.size());
    int measured = 0;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const CompiledEntry& entry = *forms[i];
        const nlohmann::json& form = out.at("compiled").at(i);
        SCOPED_TRACE(compiled_name(entry));
        ASSERT_EQ(form.at("form"), compiled_name(entry));
        const nlohmann::json& loop = form.at("loop");
        EXPECT_FALSE(loop.at("code").empty());
        if (const CompiledRecord* record = record_of(entry.kernel_name); record != nullptr) {
            std::string instructions;
            for (const nlohmann::json& instruction : form.at("instructions")) {
                instructions += (instructions.empty() ? "" : " ") + instruction.get<std::string>();
            }
            EXPECT_EQ(form.at("vector_bits"), record->vector_bits);
            EXPECT_EQ(instructions, record->instructions);
            EXPECT_EQ(form.at("vectors_stored"), record->vectors_stored);
            // The program beside it is of its build: the compiler's words are the record's.
            ASSERT_EQ(form.at("compiler").is_null(), !record->compiler.reported);
            if (record->compiler.reported) {
                EXPECT_EQ(form.at("compiler").at("vectorised"), record->compiler.vectorised);
                EXPECT_EQ(form.at("compiler").at("reason").is_null() ? "" : form.at("compiler").at("reason"),
                          record->compiler.reason);
            }
        }
        // The elements of an iteration, from its addresses' step, are its whole
        // vectors' where a row's results are whole vectors of its elements.
        const std::string row = entry.row;
        const unsigned bits = form.at("vector_bits");
        const int stored = form.at("vectors_stored");
        if ((row == "ADDPS" || row == "DIVPD" || row == "PADDQ" || row == "XORPS") && bits > 0 && stored > 0) {
            EXPECT_EQ(form.at("elements_per_iteration"), stored * bits / (8 * entry.element_bytes));
        }
        // Every vectorised loop's elements are known, from its addresses' step or,
        // for a scatter's, the compiler's counts, so that its prediction per element is.
        if (bits > 0 && !form.at("compiler").is_null()) {
            EXPECT_FALSE(form.at("elements_per_iteration").is_null());
        }
        const nlohmann::json& predicted = loop.at("predicted_cycles");
        if (!out.at("model").is_null() && loop.at("processor_lacks").is_null()) {
            EXPECT_GT(predicted.get<double>(), 0.0);
        }
        if (!predicted.is_null() && !form.at("elements_per_iteration").is_null()) {
            EXPECT_DOUBLE_EQ(form.at("predicted_cycles_per_element").get<double>(),
                             predicted.get<double>() / form.at("elements_per_iteration").get<double>());
        }
        if (form.at("form") != "ADDPS/compiled/bits:128") {
            EXPECT_TRUE(loop.at("measured_cycles").is_null());
            continue;
        }
        ++measured;
        ASSERT_EQ(loop.at("measured_cycles").size(), 1u);
        const nlohmann::json& size = loop.at("measured_cycles").at(0);
        EXPECT_EQ(size.at("level"), "report");
        EXPECT_GT(size.at("cycles").get<double>(), 0.0);
        if (!predicted.is_null()) {
            EXPECT_DOUBLE_EQ(size.at("measured_over_predicted").get<double>(),
                             size.at("cycles").get<double>() / form.at("predicted_cycles_per_element").get<double>());
        }
    }
    EXPECT_EQ(measured, 1);
    // The text says what the build recorded, as simdspeed-stats says it.
    const test::CommandResult& text = runs.at(1);
    ASSERT_EQ(text.exit_status, 0);
    EXPECT_NE(text.output.find("\nADDPS/compiled/bits:128\n  " +
                               described(record_of("bench_addps_compiled_128")) + "\n  compiled loop, in "),
              std::string::npos)
        << text.output.substr(text.output.find("ADDPS/compiled/"), 400);
    EXPECT_NE(text.output.find("\nSUBPS/compiled/bits:128\n  no measurement in " + json + "\n"), std::string::npos);
    // The report's program holds none.
    const test::CommandResult& report = runs.at(2);
    ASSERT_EQ(report.exit_status, 0);
    EXPECT_TRUE(nlohmann::json::parse(report.output).at("compiled").empty());
}
#endif

// A compiled form measured more than 2.5 times its loop's prediction per element
// at the L1d size is marked, in the JSON and in one line of the text; one within
// that, one measured at another level alone, and one with no prediction (btver2
// lacks AVX2: no 256-bit form is predicted) are not. A fake llvm-mca predicts 2
// cycles for every loop; the file is written by hand.
#ifndef SIMDSPEED_NO_COMPILED
TEST_F(SimdspeedInspect, ACompiledFormMeasuredFarSlowerThanItsPredictionAtL1dIsMarked) {
    const test::ScratchDirectory directory("simdspeed_inspect_far_from_prediction");
    write_script(directory.file("llvm-mca-996"),
                 "#!/bin/sh\n"
                 "for source; do :; done\n"
                 "[ -f \"$source\" ] || exit 0\n"
                 "sed -n 's/^# LLVM-MCA-BEGIN \\(.*\\)/[0] Code Region - \\1\\nTotal Cycles: 2000/p' \"$source\"\n");
    const std::string arguments = shell_quoted(SIMDSPEED_STATS) + " --mcpu btver2";
    const struct {
        const char* form;
        const char* level;
        double times;  // the prediction per element, or 1 cycle where there is none
        bool predicted;
        bool marked;
    } cases[] = {
        {"ADDPS/compiled/bits:128", "L1d", 2.4, true, false},
        {"SUBPS/compiled/bits:128", "L1d", 2.6, true, true},
        {"MULPS/compiled/bits:128", "L2", 10.0, true, false},
        {"DIVPS/compiled/bits:256", "L1d", 10.0, false, false},
    };
    // Each form's prediction per element, from a run without the file.
    const test::CommandResult plain = inspect_with_path(directory, arguments + " --json");
    ASSERT_EQ(plain.exit_status, 0);
    std::map<std::string, nlohmann::json> predicted;
    const nlohmann::json unmeasured = nlohmann::json::parse(plain.output);
    for (const nlohmann::json& form : unmeasured.at("compiled")) {
        predicted[form.at("form").get<std::string>()] = form.at("predicted_cycles_per_element");
    }
    nlohmann::json document = {{"context", {{"simdspeed_core_hz", "3000000000"}}},
                               {"benchmarks", nlohmann::json::array()},
                               {"simdspeed", {{"schema", 1}, {"sizes", nlohmann::json::array()}}}};
    for (const auto& c : cases) {
        ASSERT_EQ(predicted.count(c.form), 1u) << c.form;
        ASSERT_EQ(!predicted.at(c.form).is_null(), c.predicted) << c.form;
        const double per_element = c.predicted ? predicted.at(c.form).get<double>() : 1.0;
        const std::string form = c.form;
        const std::string name = form + "/elements:2000/iterations:1/manual_time";
        document["benchmarks"].push_back({{"name", name}, {"run_name", name}, {"run_type", "iteration"},
                                          {counter::compiled_cycles_per_element, c.times * per_element}});
        document["simdspeed"]["sizes"].push_back(
            {{"row", form.substr(0, form.find('/'))}, {"elements", 2000}, {"level", c.level}});
    }
    const std::string json = directory.file("compiled.json");
    std::ofstream(json) << document.dump();
    const std::string measured = arguments + " --measured " + shell_quoted(json);
    const test::CommandResult run = inspect_with_path(directory, measured + " --json");
    ASSERT_EQ(run.exit_status, 0);
    std::map<std::string, nlohmann::json> marks;
    const nlohmann::json out = nlohmann::json::parse(run.output);
    for (const nlohmann::json& form : out.at("compiled")) {
        marks[form.at("form").get<std::string>()] = form.at("far_from_prediction");
    }
    const test::CommandResult text = inspect_with_path(directory, measured);
    ASSERT_EQ(text.exit_status, 0);
    const std::string line = " times the prediction: the recorded loop may not be the one that runs, or the model "
                             "misses a cost\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const nlohmann::json& mark = marks.at(c.form);
        ASSERT_EQ(!mark.is_null(), c.marked) << mark;
        if (c.marked) {
            EXPECT_NEAR(mark.get<double>(), c.times, 1e-9);
            // Under the form's measured line.
            const std::size_t at = text.output.find("\n" + std::string(c.form) + "\n");
            ASSERT_NE(at, std::string::npos);
            const std::size_t measured_line = text.output.find("\n    measured:  L1d 2000 elements ", at);
            EXPECT_EQ(text.output.find("\n", measured_line + 1),
                      text.output.find("\n    measured 2.60" + line, at)) << text.output.substr(at, 800);
        }
    }
    // Every form but the one marked is unmarked, in the JSON and in the text.
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const auto& form) { return !form.second.is_null(); }), 1);
    EXPECT_EQ(text.output.find(line), text.output.rfind(line));
}
#endif

// Each bad request: exit status 2, and one line on the error stream naming what
// is wrong; where that is the command line, the usage after it.
TEST_F(SimdspeedInspect, BadRequestsAreRefusedWithOneLineNamingWhatIsWrong) {
    const test::ScratchDirectory scratch("simdspeed_inspect_bad_requests");
    const std::string text = scratch.file("text.txt");
    const std::string foreign_json = scratch.file("foreign.json");
    std::ofstream(text) << "not a program\n";
    std::ofstream(foreign_json) << R"({"context": {}, "benchmarks": []})";
    const std::string& directory = scratch.path();
    const std::string program = shell_quoted(SIMDSPEED_EXECUTABLE);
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
    if (llvm_mca_installed()) {
        cases.push_back({program + " --mcpu bogus", "--mcpu bogus", "-mcpu=help </dev/null lists those it knows"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const test::CommandResult run = test::run_command("{ " + inspect(c.arguments) + " > /dev/null; } 2>&1");
        EXPECT_EQ(run.exit_status, 2);
        const std::string first = run.output.substr(0, run.output.find('\n'));
        EXPECT_EQ(run.output, first + "\n" + (c.usage ? USAGE : ""));
        EXPECT_NE(first.find(c.file), std::string::npos) << run.output;
        EXPECT_NE(first.find(c.says), std::string::npos) << run.output;
    }
}

// An llvm-mca older than the host's processor: a note names the processor and how
// to choose one it knows, and the loops are predicted all the same (for a generic x86-64).
TEST_F(SimdspeedInspect, AHostProcessorUnknownToLlvmMcaIsNotedOnce) {
    const test::ScratchDirectory directory("simdspeed_inspect_old_llvm_mca");
    const std::string llvm_mca = directory.file("llvm-mca-999");
    // Its report on its last argument, a source of code regions: 2 cycles per iteration for each.
    write_script(llvm_mca, "#!/bin/sh\n"
                           "case \"$1\" in --version) echo '  Host CPU: futurecore'; exit 0;; esac\n"
                           "echo \"'futurecore' is not a recognized processor for this target\" >&2\n"
                           "for source; do :; done\n"
                           "sed -n 's/^# LLVM-MCA-BEGIN \\(.*\\)/[0] Code Region - \\1\\nTotal Cycles:      2000/p' "
                           "\"$source\"\n");
    const test::CommandResult run = inspect_with_path(directory, shell_quoted(SIMDSPEED_EXECUTABLE));
    ASSERT_EQ(run.exit_status, 0);
    const std::string note = "model: " + llvm_mca + ", processor futurecore\n  futurecore is not known to " +
                             llvm_mca +
                             ": it predicts for a generic x86-64, not this processor (use a newer llvm-mca, or "
                             "--mcpu with a processor it knows: llvm-mca-999 -mcpu=help </dev/null lists them)\n";
    ASSERT_NE(run.output.find(note), std::string::npos) << run.output.substr(0, 400);
    EXPECT_EQ(run.output.find(" is not known to ", run.output.find(note) + note.size()), std::string::npos) << "once";
    EXPECT_NE(run.output.find("\n    predicted: 2.00 cycles per block\n"), std::string::npos);
}

// The extension a row's or a form's packed loop needs, by its name in the output.
Extension extension_of(const std::string& shown) {
    for (const FormGroup* group : companion_form_groups()) {
        for (const FormEntry& entry : *group) {
            if (form_name(entry) == shown) {
                return entry.extension;
            }
        }
    }
    return report_row(shown).extension;
}

// Whether llvm-mca schedules a processor with a model of its own is told from its
// predictions beside its kin's, as llvm-mca 19 has them: znver5 with znver4's
// model, said beside every prediction; znver4 and haswell with their own;
// arrowlake with alderlake's, past both its nearest kin. A processor that lacks a
// packed loop's extension has it refused, not predicted: haswell every AVX-512
// form, btver2 (AVX without AVX2) the AVX2 forms too.
TEST_F(SimdspeedInspect, EachPredictionNamesTheModelItIsMadeWithAndALoopAProcessorCannotRunIsRefused) {
    if (!llvm_mca_installed()) {
        GTEST_SKIP() << "no llvm-mca on the PATH (Debian: the llvm-19 package)";
    }
    const std::vector<Extension> avx512 = {Extension::avx512f, Extension::avx512bw, Extension::avx512dq};
    struct Case {
        std::string mcpu;
        std::string scheduled_as;  // "": a model of its own
        std::vector<std::string> compared_with;
        std::vector<Extension> lacks;
        std::string says;  // a line of the text output, or ""
    };
    std::vector<Case> cases = {
        {"znver5", "znver4", {"znver4", "znver3"}, {},
         "  llvm-mca-19 has no model of znver5's own: it schedules it with znver4's, its predictions the same for "
         "every loop (compared with znver4, znver3)"},
        {"znver4", "", {"znver3"}, {}, ""},
        {"arrowlake", "alderlake", {"meteorlake", "raptorlake", "alderlake", "tigerlake"}, avx512, ""},
        {"haswell", "", {"ivybridge"}, avx512, "    not predicted: haswell lacks AVX-512F, which it needs"},
        {"btver2", "", {}, avx512, "    not predicted: btver2 lacks AVX2, which it needs"},
    };
    cases.back().lacks.push_back(Extension::avx2);
    // Every case's runs at once: its JSON (the i-th run), and its text where it reads a line of that.
    std::vector<std::string> commands;
    for (const Case& c : cases) {
        commands.push_back(inspect(shell_quoted(SIMDSPEED_STATS) + " --mcpu " + c.mcpu + " --json"));
    }
    std::map<std::size_t, std::size_t> text_run;  // case: its text's run
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].says.empty()) {
            text_run[i] = commands.size();
            commands.push_back(inspect(shell_quoted(SIMDSPEED_STATS) + " --mcpu " + cases[i].mcpu));
        }
    }
    const std::vector<test::CommandResult> runs = test::run_commands_at_once(commands);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.mcpu);
        const test::CommandResult& run = runs.at(i);
        ASSERT_EQ(run.exit_status, 0);
        const nlohmann::json out = nlohmann::json::parse(run.output);
        const nlohmann::json& model = out.at("model");
        const std::string llvm_mca = std::filesystem::path(model.at("llvm_mca").get<std::string>()).filename();
        if (llvm_mca != "llvm-mca-19") {
            GTEST_SKIP() << "the models expected are llvm-mca-19's; the newest llvm-mca on the PATH is " << llvm_mca;
        }
        const nlohmann::json scheduled_as = c.scheduled_as.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.scheduled_as);
        EXPECT_EQ(model.at("scheduled_as"), scheduled_as);
        EXPECT_EQ(model.at("compared_with").get<std::vector<std::string>>(), c.compared_with);
        EXPECT_EQ(out.at("processor_extensions"), "table");
        int refused = 0;
        for (const nlohmann::json& row : out.at("rows")) {
            const Extension extension = extension_of(row.at("row"));
            const bool lacks = std::find(c.lacks.begin(), c.lacks.end(), extension) != c.lacks.end();
            refused += lacks;
            for (const char* kind : {"packed", "scalar"}) {
                SCOPED_TRACE(row.at("row").get<std::string>() + " " + kind);
                const nlohmann::json& loop = row.at(kind);
                if (loop.is_null()) {
                    continue;
                }
                // A scalar loop needs the baseline alone.
                const bool refuses = lacks && std::string(kind) == "packed";
                EXPECT_EQ(loop.at("processor_lacks"), refuses ? nlohmann::json(info_of(extension).name) : nlohmann::json(nullptr));
                if (refuses) {
                    EXPECT_TRUE(loop.at("predicted_cycles").is_null());
                    EXPECT_TRUE(loop.at("scheduled_as").is_null());
                } else {
                    EXPECT_GT(loop.at("predicted_cycles").get<double>(), 0.0);
                    EXPECT_EQ(loop.at("scheduled_as"), scheduled_as);
                }
            }
        }
        EXPECT_EQ(refused > 0, !c.lacks.empty()) << refused << " refused";
#ifndef SIMDSPEED_NO_COMPILED
        // A compiled form is refused for the first extension of its width that the processor lacks.
        std::map<std::string, const CompiledEntry*> compiled;
        for (const CompiledEntry* form : compiled_forms()) {
            compiled[compiled_name(*form)] = form;
        }
        for (const nlohmann::json& form : out.at("compiled")) {
            SCOPED_TRACE(form.at("form").get<std::string>());
            const CompiledEntry& entry = *compiled.at(form.at("form"));
            const auto lacked = std::find_if(entry.needs.begin(), entry.needs.end(), [&](Extension e) {
                return std::find(c.lacks.begin(), c.lacks.end(), e) != c.lacks.end();
            });
            const nlohmann::json& loop = form.at("loop");
            EXPECT_EQ(loop.at("processor_lacks"),
                      lacked != entry.needs.end() ? nlohmann::json(info_of(*lacked).name) : nlohmann::json(nullptr));
            EXPECT_EQ(loop.at("predicted_cycles").is_null(), lacked != entry.needs.end());
            if (lacked == entry.needs.end()) {
                EXPECT_EQ(loop.at("scheduled_as"), scheduled_as);
            }
        }
#endif
        if (!c.says.empty()) {
            const test::CommandResult& text = runs.at(text_run.at(i));
            ASSERT_EQ(text.exit_status, 0);
            EXPECT_NE(text.output.find("\n" + c.says + "\n"), std::string::npos) << text.output.substr(0, 600);
            // Beside every prediction, the model that made it, where that is not the processor's.
            const std::regex unmarked(
                R"(\n    predicted: [0-9.]+ cycles per (block|step|iteration( of [0-9]+ elements, [0-9.]+ per element)?)\n)");
            EXPECT_EQ(std::regex_search(text.output, unmarked), c.scheduled_as.empty());
        }
    }
}

// Every processor compared is predicted on every loop once, in llvm-mca runs of
// many loops each (every loop a code region of its own), and no processor is run
// that is not compared: a fake llvm-mca writes each run's processor and regions,
// and predicts alike for the processors the case names alone. znver5's kin are
// znver4 and znver3, compared in that order.
TEST_F(SimdspeedInspect, LlvmMcaPredictsEveryLoopOnceForEachProcessorComparedInRunsOfManyLoops) {
    const struct {
        const char* alike;  // the processors predicted alike
        std::vector<std::string> compared_with;  // and so run, with znver5
        nlohmann::json scheduled_as;
    } cases[] = {
        {"znver5|znver4", {"znver4", "znver3"}, "znver4"},
        {"znver5", {"znver4"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alike);
        const test::ScratchDirectory directory("simdspeed_inspect_llvm_mca_runs");
        const std::string llvm_mca = directory.file("llvm-mca-998");
        const std::string runs = directory.file("runs.txt");
        write_script(llvm_mca, "#!/bin/sh\n"
                               "for source; do :; done\n"
                               "[ -f \"$source\" ] || exit 0\n"
                               "cpu=${1#-mcpu=}\n"
                               "echo \"$cpu\" $(sed -n 's/^# LLVM-MCA-BEGIN //p' \"$source\") >> " +
                                   shell_quoted(runs) + "\n" +
                                   "case $cpu in " + c.alike + ") cycles=2000;; *) cycles=3000;; esac\n"
                                   "sed -n \"s/^# LLVM-MCA-BEGIN \\(.*\\)/[0] Code Region - \\1\\nTotal Cycles: "
                                   "$cycles/p\" \"$source\"\n");
        const test::CommandResult run =
            inspect_with_path(directory, shell_quoted(SIMDSPEED_EXECUTABLE) + " --mcpu znver5 --json");
        ASSERT_EQ(run.exit_status, 0);
        // Each processor's regions, over all its runs.
        std::map<std::string, std::vector<std::string>> regions;
        std::map<std::string, int> runs_of;
        std::ifstream in(runs);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string cpu;
            words >> cpu;
            ++runs_of[cpu];
            for (std::string region; words >> region;) {
                regions[cpu].push_back(region);
            }
        }
        // Both loops of every row of the report.
        const std::size_t loops = 2 * report_rows().size();
        std::vector<std::string> every_loop;
        for (std::size_t loop = 0; loop < loops; ++loop) {
            every_loop.push_back("loop" + std::to_string(loop));
        }
        std::sort(every_loop.begin(), every_loop.end());
        std::vector<std::string> processors;
        for (auto& [cpu, held] : regions) {
            processors.push_back(cpu);
            std::sort(held.begin(), held.end());
            EXPECT_EQ(held, every_loop) << cpu;
            // A few runs, of many loops each: not a run for each loop.
            EXPECT_LE(static_cast<std::size_t>(runs_of.at(cpu)), loops / 4) << cpu;
        }
        std::vector<std::string> run_on = c.compared_with;
        run_on.push_back("znver5");
        std::sort(run_on.begin(), run_on.end());
        EXPECT_EQ(processors, run_on);
        const nlohmann::json out = nlohmann::json::parse(run.output);
        EXPECT_EQ(out.at("model").at("compared_with").get<std::vector<std::string>>(), c.compared_with);
        EXPECT_EQ(out.at("model").at("scheduled_as"), c.scheduled_as);
        EXPECT_EQ(out.at("rows").at(0).at("packed").at("predicted_cycles"), 2.0);
        EXPECT_EQ(out.at("rows").at(0).at("packed").at("scheduled_as"), c.scheduled_as);
    }
}

// llvm-mca stops at the first loop it has no scheduling data for and predicts
// none after it; however the loops are parted among its runs, the loops before
// that one keep their predictions and those after it have none, as in one run of
// them all. A fake llvm-mca stops at the 31st loop (the 16th row's packed loop,
// DIVPD today) on a processor without kin.
TEST_F(SimdspeedInspect, APredictionStopsAtTheLoopLlvmMcaStopsAtWhateverRunHoldsIt) {
    const test::ScratchDirectory directory("simdspeed_inspect_llvm_mca_stops");
    const std::string llvm_mca = directory.file("llvm-mca-997");
    write_script(llvm_mca, "#!/bin/sh\n"
                           "for source; do :; done\n"
                           "[ -f \"$source\" ] || exit 0\n"
                           "sed -n '/^# LLVM-MCA-BEGIN loop30$/q; "
                           "s/^# LLVM-MCA-BEGIN \\(.*\\)/[0] Code Region - \\1\\nTotal Cycles: 2000/p' \"$source\"\n"
                           "if grep -q '^# LLVM-MCA-BEGIN loop30$' \"$source\"; then\n"
                           "  echo 'error: found an unsupported instruction in the input assembly sequence' >&2; exit 1\n"
                           "fi\n");
    const test::CommandResult run =
        inspect_with_path(directory, shell_quoted(SIMDSPEED_EXECUTABLE) + " --mcpu btver2 --json");
    ASSERT_EQ(run.exit_status, 0);
    const nlohmann::json out = nlohmann::json::parse(run.output);
    ASSERT_EQ(out.at("rows").size(), report_rows().size());
    ASSERT_EQ(out.at("rows").at(15).at("row"), report_rows().at(15)->name) << "loop30: the 16th row's packed loop";
    for (std::size_t r = 0; r < out.at("rows").size(); ++r) {
        for (const char* loop : {"packed", "scalar"}) {
            SCOPED_TRACE(out.at("rows").at(r).at("row").get<std::string>() + " " + loop);
            const nlohmann::json& predicted = out.at("rows").at(r).at(loop).at("predicted_cycles");
            EXPECT_EQ(predicted, r < 15 ? nlohmann::json(2.0) : nlohmann::json(nullptr));
        }
    }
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
        EXPECT_EQ(run.output.rfind(c.starts, 0), 0u) << run.output;
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.output.find("\n" + line), std::string::npos) << line;
        }
        if (c.lines.empty()) {
            EXPECT_EQ(run.output, c.starts);
        }
    }
}

}  // namespace
}  // namespace simdspeed

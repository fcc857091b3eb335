// Reads the machine code of the built programs and checks that every row's timed
// loops are what the program claims. Each row's code is found from its kernel,
// bench_<mnemonic>, by following the calls it makes; its two timed intervals
// give its packed and its scalar pass. What each row must show comes from its
// entry in its group's table; audit/checks.h lists the checks, and
// audit_fixtures_test.cpp shows each of them failing on the fault it names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audit/checks.h"
#include "audit/clock_checks.h"
#include "audit/instruction_sets.h"
#include "catalogue/groups.h"
#ifdef SIMDSPEED_STATS_EXECUTABLE
#include "catalogue/rows.h"
#include "kernels/compiled/compiled_forms.h"
#endif
#include "tests/audit/instruction_cases.h"

namespace simdspeed {
namespace audit {
void PrintTo(const RowExpectation& row, std::ostream* out) { *out << row.kernel; }
}  // namespace audit

namespace {

using audit::Findings;

// A program under audit and the disassembly of it that the build wrote
// (tests/audit/CMakeLists.txt), which every case reads rather than running
// objdump again.
struct Built {
    const char* executable;
    const char* listing;
};

const Built REPORT = {SIMDSPEED_EXECUTABLE, SIMDSPEED_DISASSEMBLY};
#ifdef SIMDSPEED_STATS_EXECUTABLE
const Built STATS = {SIMDSPEED_STATS_EXECUTABLE, SIMDSPEED_STATS_DISASSEMBLY};
#endif

// The programs under audit, each with its own rows: simdspeed with the
// report's, and simdspeed-stats where it is built, with the companions' rows
// and their wider forms (all of them: the code is there whatever the processor).
struct Program {
    const char* name;
    Built built;
    GroupList (*groups)();
    std::vector<const FormGroup*> (*forms)();
    // Its compiled forms (kernels/compiled/), each audited as the compiler's own loop.
    std::vector<audit::RowExpectation> (*compiled)();
    // Why its own code holds the audit's instruction sets in an optimised build
    // alone; none where it holds them in every build.
    const char* sets_optimised_only;
};

std::vector<const FormGroup*> no_forms() { return {}; }
std::vector<audit::RowExpectation> no_compiled_forms() { return {}; }

#ifdef SIMDSPEED_STATS_EXECUTABLE
std::vector<audit::RowExpectation> compiled_forms() {
    std::vector<audit::RowExpectation> rows;
    for (const CompiledGroup* group : compiled_groups()) {
        for (const CompiledEntry& form : *group) {
            rows.push_back(
                audit::compiled_expectation(form.kernel_name, std::vector<Extension>(form.needs.begin(), form.needs.end())));
        }
    }
    return rows;
}
#endif

std::vector<Program> programs() {
    std::vector<Program> list = {{"simdspeed", REPORT, report_groups, no_forms, no_compiled_forms, nullptr}};
#ifdef SIMDSPEED_STATS_EXECUTABLE
    list.push_back(
        {"simdspeed_stats", STATS, companion_groups, companion_form_groups, compiled_forms,
         "in this build simdspeed-stats' clocked phases run out of line, and the audit finds them, and the rows "
         "that reach them, from the timed phases"});
#endif
    return list;
}

std::vector<audit::RowExpectation> expectations(const Program& program) {
    std::vector<audit::RowExpectation> rows;
    for (const Group* group : program.groups()) {
        for (const RowEntry& entry : *group) {
            rows.push_back(audit::expectation_of(entry));
        }
    }
    for (const FormGroup* group : program.forms()) {
        for (const FormEntry& entry : *group) {
            rows.push_back(audit::expectation_of(entry));
        }
    }
    for (const audit::RowExpectation& compiled : program.compiled()) {
        rows.push_back(compiled);
    }
    return rows;
}

// The build's disassembly of the program; objdump's of the program itself where
// the build makes none (a program built elsewhere) or where it is missing or
// older than the program (built again on its own since).
audit::Disassembly read_disassembly(const Built& program) {
    namespace fs = std::filesystem;
    if (*program.listing == '\0') {
        return audit::Disassembly::of_executable(SIMDSPEED_OBJDUMP, program.executable);
    }
    std::error_code unlisted;
    std::error_code unbuilt;
    const fs::file_time_type listed = fs::last_write_time(program.listing, unlisted);
    const fs::file_time_type built = fs::last_write_time(program.executable, unbuilt);
    std::ifstream listing(program.listing, std::ios::binary);
    if (!unlisted && !unbuilt && listed >= built && listing) {
        return audit::Disassembly::parse(listing);
    }
    std::cerr << program.listing << " is missing or older than " << program.executable
              << ": reading the program itself\n";
    return audit::Disassembly::of_executable(SIMDSPEED_OBJDUMP, program.executable);
}

const audit::Disassembly& disassembly_of(const Built& program) {
    static std::map<std::string, audit::Disassembly> read;
    auto found = read.find(program.executable);
    if (found == read.end()) {
        found = read.emplace(program.executable, read_disassembly(program)).first;
    }
    return found->second;
}

std::string report(const Findings& findings, const audit::Disassembly& code, const audit::RowExpectation* row) {
    std::string text;
    for (const audit::Finding& finding : findings) {
        text += "[" + finding.check + "] " + finding.message + "\n";
    }
    if (row != nullptr && !findings.empty()) {
        Findings ignored;
        const audit::RowCode found = audit::find_row_code(code, row->kernel, ignored, row->timed_phases);
        for (const auto* functions : {&found.timing, &found.packed_passes, &found.scalar_passes}) {
            for (const audit::Function* function : *functions) {
                text += audit::listing(*function);
            }
        }
    }
    return text;
}

struct AuditedRow {
    Program program;
    audit::RowExpectation row;
};

void PrintTo(const AuditedRow& audited, std::ostream* out) { *out << audited.program.name << " " << audited.row.kernel; }

// A case that holds of an optimised program alone (Release, RelWithDebInfo or
// MinSizeRel) is skipped in another build, saying why; called from a fixture's
// SetUp, where a skip ends the case.
void skip_unless_optimised(const char* why) {
#ifndef SIMDSPEED_OPTIMISED_BUILD
    GTEST_SKIP() << "the audit reads an optimised program (Release, RelWithDebInfo or MinSizeRel): " << why;
#else
    (void)why;
#endif
}

const char* const OUT_OF_LINE = "in this build the timed phases call their lambdas and the skeleton's helpers out of line";

// A compiled form's code (kernels/compiled/) is built at -O3 in every build,
// and audited in every build.
class RowMachineCode : public ::testing::TestWithParam<AuditedRow> {
protected:
    void SetUp() override {
        if (GetParam().row.compiled_extensions.empty()) {
            skip_unless_optimised(OUT_OF_LINE);
        }
    }
};

TEST_P(RowMachineCode, TimesOnlyItsPassesWhichAreItsInstructionAndScalarCodeInLoopsPlacedOnPurpose) {
    const audit::Disassembly& code = disassembly_of(GetParam().program.built);
    ASSERT_FALSE(code.functions().empty()) << "objdump could not read " << GetParam().program.built.executable;
    const Findings findings = audit::audit_row(code, GetParam().row);
    EXPECT_TRUE(findings.empty()) << report(findings, code, &GetParam().row);
}

std::vector<AuditedRow> audited_rows() {
    std::vector<AuditedRow> rows;
    for (const Program& program : programs()) {
        for (const audit::RowExpectation& row : expectations(program)) {
            rows.push_back({program, row});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, RowMachineCode, ::testing::ValuesIn(audited_rows()),
                         [](const ::testing::TestParamInfo<AuditedRow>& info) {
                             return std::string(info.param.program.name) + "_" + info.param.row.kernel;
                         });

class ProgramMachineCode : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        if (GetParam().sets_optimised_only != nullptr) {
            skip_unless_optimised(GetParam().sets_optimised_only);
        }
    }
};

TEST_P(ProgramMachineCode, OwnCodeUsesTheBaselineAndEachExtensionOnlyInItsRowsInItsEncoding) {
    const audit::Disassembly& code = disassembly_of(GetParam().built);
    ASSERT_FALSE(code.functions().empty()) << "objdump could not read " << GetParam().built.executable;
    const Findings findings = audit::audit_instruction_sets(code, expectations(GetParam()));
    EXPECT_TRUE(findings.empty()) << report(findings, code, nullptr);
    const auto own = std::count_if(code.functions().begin(), code.functions().end(),
                                   [](const audit::Function& f) { return audit::is_own_code(f); });
    EXPECT_GT(own, 10);
}

// The compiled forms are simdspeed-stats' alone: the report's program holds none
// of their code.
TEST(ReportMachineCode, HoldsNoCompiledForm) {
    const audit::Disassembly& code = disassembly_of(REPORT);
    ASSERT_FALSE(code.functions().empty()) << "objdump could not read " << SIMDSPEED_EXECUTABLE;
    for (const audit::Function& function : code.functions()) {
        EXPECT_EQ(function.name.find("CompiledShape"), std::string::npos) << function.name;
        EXPECT_EQ(function.name.find("_compiled_"), std::string::npos) << function.name;
    }
}

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// The report leaves the floating-point control state as the thread has it: no
// read or write of it anywhere in its own code (the rows' timed code of both
// programs is checked row by row above). simdspeed-stats, which flushes
// subnormals on request, has both, outside every row's timed code: what the
// report must not hold is there to be found.
TEST(ControlState, TheReportNeverReadsNorWritesItAndTheCompanionSetsItOutsideItsRows) {
    const audit::Disassembly& report_code = disassembly_of(REPORT);
    ASSERT_FALSE(report_code.functions().empty()) << "objdump could not read " << SIMDSPEED_EXECUTABLE;
    const Findings findings = audit::audit_report_control_state(report_code);
    EXPECT_TRUE(findings.empty()) << report(findings, report_code, nullptr);
#ifdef SIMDSPEED_STATS_EXECUTABLE
    const audit::Disassembly& companion_code = disassembly_of(STATS);
    const Findings companion = audit::audit_report_control_state(companion_code);
    for (const char* access : {"ldmxcsr", "stmxcsr"}) {
        EXPECT_TRUE(std::any_of(companion.begin(), companion.end(),
                                [&](const audit::Finding& f) { return f.message.find(access) != std::string::npos; }))
            << "no " << access << " in simdspeed-stats' own code:\n" << report(companion, companion_code, nullptr);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramMachineCode, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

#ifdef SIMDSPEED_STATS_EXECUTABLE
// A form's instruction, wherever its packed pass holds it, is of the form's
// extension exactly: not of one that extension builds on (the audit would let
// it pass in the form's code), nor of one that builds on it.
class FormInstruction : public ::testing::TestWithParam<const FormEntry*> {
protected:
    void SetUp() override { skip_unless_optimised(OUT_OF_LINE); }
};

TEST_P(FormInstruction, IsOfTheFormsExtensionExactly) {
    const FormEntry& form = *GetParam();
    const audit::Disassembly& code = disassembly_of(STATS);
    Findings ignored;
    const audit::RowCode found = audit::find_row_code(code, form.kernel_name, ignored, 1);
    int seen = 0;
    for (const audit::Function* pass : found.packed_passes) {
        for (const audit::Instruction& instruction : pass->code) {
            if (instruction.mnemonic != form.machine_code.packed_instruction) {
                continue;
            }
            ++seen;
            const audit::InstructionSet set = audit::instruction_set_of(instruction);
            EXPECT_EQ(set, (audit::InstructionSet{audit::InstructionSet::in_table, form.extension}))
                << audit::at(*pass, instruction) << " is " << audit::name_of(set) << ", its form needs "
                << info_of(form.extension).name;
        }
    }
    EXPECT_GT(seen, 0) << "no " << form.machine_code.packed_instruction << " in the packed pass of " << form.kernel_name;
}

std::vector<const FormEntry*> every_form() {
    std::vector<const FormEntry*> forms;
    for (const FormGroup* group : companion_form_groups()) {
        for (const FormEntry& entry : *group) {
            forms.push_back(&entry);
        }
    }
    return forms;
}

INSTANTIATE_TEST_SUITE_P(Forms, FormInstruction, ::testing::ValuesIn(every_form()),
                         [](const ::testing::TestParamInfo<const FormEntry*>& info) {
                             return std::string(info.param->kernel_name);
                         });

// Every entry of the table of instruction sets is used: by the programs' own
// code, which the audit reads whole, or by a case of the table's test
// (tests/audit/instruction_cases.h). An entry that nothing uses is one that no test
// shows right. The table holds what the optimised programs use.
class InstructionTable : public ::testing::Test {
protected:
    void SetUp() override {
        skip_unless_optimised("the table holds the instructions of the optimised programs; this build's code uses "
                              "others, and not all of the table's");
    }
};

TEST_F(InstructionTable, EveryEntryIsUsedByTheProgramsOrACase) {
    std::set<std::string> used;
    for (const Program& program : programs()) {
        const audit::Disassembly& code = disassembly_of(program.built);
        ASSERT_FALSE(code.functions().empty()) << "objdump could not read " << program.built.executable;
        for (const audit::Function& function : code.functions()) {
            if (audit::is_own_code(function)) {
                for (const audit::Instruction& instruction : function.code) {
                    used.insert(instruction.mnemonic);
                }
            }
        }
    }
    for (const test::InstructionCase& c : test::INSTRUCTION_CASES) {
        used.insert(test::instruction_of(c).mnemonic);
    }
    for (const audit::InstructionEntry& entry : audit::instruction_table()) {
        EXPECT_TRUE(std::any_of(used.begin(), used.end(),
                                [&](const std::string& mnemonic) { return audit::entry_holds(entry, mnemonic); }))
            << entry.mnemonic << ": neither the programs nor a case use it";
    }
}
#endif

}  // namespace
}  // namespace simdspeed

// Reads the machine code of the built program and checks that every row's timed
// loops are what the report claims. Each row's code is found from its kernel,
// bench_<mnemonic>, by following the calls it makes; its two timed intervals
// give its packed and its scalar pass. What each row must show comes from its
// line in its group's table; tests/audit/checks.h lists the checks, and
// audit_fixtures_test.cpp shows each of them failing on the fault it names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "audit/checks.h"
#include "driver/report_sequence.h"

namespace simdspeed {
namespace audit {
void PrintTo(const RowExpectation& row, std::ostream* out) { *out << row.kernel; }
}  // namespace audit

namespace {

using audit::Findings;

// The executable under audit: this build's program unless the environment
// names another (simdspeed-stats, built from the same kernels).
std::string audited_executable() {
    const char* other = std::getenv("SIMDSPEED_AUDITED_EXECUTABLE");
    return other != nullptr && *other != '\0' ? other : SIMDSPEED_EXECUTABLE;
}

const audit::Disassembly& program() {
    static const audit::Disassembly disassembly =
        audit::Disassembly::of_executable(SIMDSPEED_OBJDUMP, audited_executable());
    return disassembly;
}

std::string mnemonic_of(const wchar_t* label) {
    std::string name;
    for (; *label != L':' && *label != L'\0'; ++label) {
        name.push_back(static_cast<char>(*label >= L'A' && *label <= L'Z' ? *label - L'A' + L'a' : *label));
    }
    return name;
}

std::vector<audit::RowExpectation> expectations() {
    std::vector<audit::RowExpectation> rows;
    for (const Group* group : report_groups()) {
        for (const RowEntry& entry : *group) {
            audit::RowExpectation row;
            row.kernel = "bench_" + mnemonic_of(entry.label);
            row.packed_instruction = entry.machine_code.packed_instruction;
            row.buffer_count = entry.buffer_count;
            row.sse3 = group->extension == Extension::sse3;
            for (const char* pattern : entry.machine_code.scalar_shows) {
                if (pattern != nullptr) {
                    row.scalar_shows.push_back(pattern);
                }
            }
            for (const char* pattern : entry.machine_code.scalar_never_shows) {
                if (pattern != nullptr) {
                    row.scalar_never_shows.push_back(pattern);
                }
            }
            rows.push_back(row);
        }
    }
    return rows;
}

std::string report(const Findings& findings, const audit::Disassembly& code, const audit::RowExpectation* row) {
    std::string text;
    for (const audit::Finding& finding : findings) {
        text += "[" + finding.check + "] " + finding.message + "\n";
    }
    if (row != nullptr && !findings.empty()) {
        Findings ignored;
        const audit::RowCode found = audit::find_row_code(code, row->kernel, ignored);
        for (const auto* functions : {&found.timing, &found.packed_passes, &found.scalar_passes}) {
            for (const audit::Function* function : *functions) {
                text += audit::listing(*function);
            }
        }
    }
    return text;
}

class AuditedBuild : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef SIMDSPEED_OPTIMISED_BUILD
        GTEST_SKIP() << "the audit reads an optimised program (Release, RelWithDebInfo or MinSizeRel): in this "
                        "build the timed phases call their lambdas and the skeleton's helpers out of line";
#endif
        ASSERT_FALSE(program().functions().empty()) << "objdump could not read " << audited_executable();
    }
};

class RowMachineCode : public AuditedBuild, public ::testing::WithParamInterface<audit::RowExpectation> {};

TEST_P(RowMachineCode, TimesOnlyItsPassesWhichAreItsInstructionAndScalarCodeInLoopsPlacedOnPurpose) {
    const Findings findings = audit::audit_row(program(), GetParam());
    EXPECT_TRUE(findings.empty()) << report(findings, program(), &GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, RowMachineCode, ::testing::ValuesIn(expectations()),
                         [](const ::testing::TestParamInfo<audit::RowExpectation>& info) {
                             return info.param.kernel;
                         });

TEST_F(AuditedBuild, OwnCodeHasNoVexOrEvexNorLaterExtensionsAndSse3OnlyInTheSse3Rows) {
    std::vector<std::string> sse3_kernels;
    std::vector<std::string> other_kernels;
    for (const audit::RowExpectation& row : expectations()) {
        (row.sse3 ? sse3_kernels : other_kernels).push_back(row.kernel);
    }
    const Findings findings = audit::audit_instruction_sets(program(), sse3_kernels, other_kernels);
    EXPECT_TRUE(findings.empty()) << report(findings, program(), nullptr);
    const auto own = std::count_if(program().functions().begin(), program().functions().end(),
                                   [](const audit::Function& f) { return audit::is_own_code(f); });
    EXPECT_GT(own, 10);
}

}  // namespace
}  // namespace simdspeed

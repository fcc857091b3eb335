/*
 * Follows the report from the processor's register values to its printed lines. Register values
 * are decoded into feature flags, and a two-line table checks how an extension's bit and its
 * enabled state combine. The report is then run with a fake measurement, so that its text depends
 * only on the flags given and can be compared line by line with the tables of tests/support. The
 * program's own row tables are held to the same support tables and to a few rules on names and
 * sizes. Two tests read or time the machine they run on, so their values differ between machines.
 */
#include "driver/report_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/cpu_features.h"
#include "harness/clocked_skeleton.h"
#include "kernels/groups.h"
#include "tests/support/expected_report.h"

namespace simdspeed {
namespace {

// One pair of register values and the three flags they must decode to.
struct DecodeCase {
    std::uint32_t ecx;
    std::uint32_t edx;
    bool sse, sse2, sse3;
};

// GoogleTest finds this overload by the argument's type and prints a failing case with it, in
// place of the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << "ecx " << c.ecx << ", edx " << c.edx; }

class CpuFeatureDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CpuFeatureDecoding, TakesEdxBits25And26AndEcxBit0Only) {
    const CpuFeatures features = decode_cpu_features(GetParam().ecx, GetParam().edx);
    EXPECT_EQ(features.has_sse, GetParam().sse);
    EXPECT_EQ(features.has_sse2, GetParam().sse2);
    EXPECT_EQ(features.has_sse3, GetParam().sse3);
}

// 0x2000000 is bit 25 alone and 0x4000000 bit 26 alone, so swapped bits would fail. The pair
// 0xFFFFFFFE and 0xF9FFFFFF sets every bit except the three that count, so a decoder that looked
// at any other bit would report a feature there.
INSTANTIATE_TEST_SUITE_P(
    Registers, CpuFeatureDecoding,
    ::testing::Values(DecodeCase{0x1, 0x6000000, true, true, true},
                      DecodeCase{0x0, 0x2000000, true, false, false},
                      DecodeCase{0x0, 0x4000000, false, true, false},
                      DecodeCase{0x1, 0x0, false, false, true},
                      DecodeCase{0xFFFFFFFE, 0xF9FFFFFF, false, false, false},
                      DecodeCase{0xFFFFFFFF, 0xFFFFFFFF, true, true, true}));

// The table's rule on any extension: its bit in its own leaf and register, and
// every state bit it needs enabled. A table of two extensions of the kind that
// wider rows need: one of leaf 1 that needs the YMM state (AVX's place), one of
// leaf 7 that needs the opmask and ZMM state besides (AVX-512F's place).
struct OfferedCase {
    // Also the suffix of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    std::uint32_t leaf1_ecx;
    std::uint32_t leaf7_ebx;
    std::uint64_t enabled_state;
    // When false, leaf 7 is left out of the readings altogether, whatever leaf7_ebx says.
    bool with_leaf7;
    // What the readings say of each: "offered", "not reported", "not enabled" or "neither".
    const char* first;
    const char* second;
};

// Turns the two independent flags into one of four words, so that a failure shows which half was
// wrong and not just that the extension was refused.
std::string said(const ExtensionSupport& support) {
    return support.reported ? (support.enabled ? "offered" : "not enabled")
                            : (support.enabled ? "not reported" : "neither");
}

void PrintTo(const OfferedCase& c, std::ostream* out) { *out << c.name; }

class ExtensionsOffered : public ::testing::TestWithParam<OfferedCase> {};

TEST_P(ExtensionsOffered, TakeTheirBitInTheirLeafAndTheStateTheyNeed) {
    // The names sse and sse2 only fill the identifier column here; the bits, leaves and masks are
    // those of the wider kind. The second mask, 0xE6, contains the first, 0x6, so a state that is
    // enough for the second line is enough for the first as well.
    constexpr ExtensionInfo table[] = {
        {Extension::sse, "wide", 1, 0, CpuidRegister::ecx, 28, 0x6, Encoding::vex, Extension::sse, false},
        {Extension::sse2, "wider", 7, 0, CpuidRegister::ebx, 16, 0xE6, Encoding::evex, Extension::sse, false},
    };
    const OfferedCase& c = GetParam();
    CpuidReadings readings;
    CpuidLeaf leaf1;
    leaf1.leaf = 1;
    leaf1.ecx = c.leaf1_ecx;
    readings.leaves.push_back(leaf1);
    // A leaf that was not read has no entry, which must count as its bit being clear.
    if (c.with_leaf7) {
        CpuidLeaf leaf7;
        leaf7.leaf = 7;
        leaf7.ebx = c.leaf7_ebx;
        readings.leaves.push_back(leaf7);
    }
    readings.enabled_state = c.enabled_state;
    const auto found = offered(table, readings);
    // The std::string makes this a comparison of characters; two plain char pointers would be
    // compared by address. Only "offered" may give true, so each of the other three words expects
    // false.
    EXPECT_EQ(found[0], c.first == std::string("offered"));
    EXPECT_EQ(found[1], c.second == std::string("offered"));
    const auto support = support_of(table, readings);
    EXPECT_EQ(said(support[0]), c.first);
    EXPECT_EQ(said(support[1]), c.second);
}

// With 0x7 enabled, 0x7 & 0x6 is 0x6, the first line's whole mask, but 0x7 & 0xE6 is also 0x6 and
// falls short of 0xE6. The narrower extension is therefore offered and the wider one is not
// enabled: every bit of a mask is needed, not just one.
INSTANTIATE_TEST_SUITE_P(
    Readings, ExtensionsOffered,
    ::testing::Values(
        OfferedCase{"BothWithAllState", 1u << 28, 1u << 16, 0xE7, true, "offered", "offered"},
        OfferedCase{"StateOfTheNarrowerOnly", 1u << 28, 1u << 16, 0x7, true, "offered", "not enabled"},
        OfferedCase{"NoStateEnabled", 1u << 28, 1u << 16, 0x0, true, "not enabled", "not enabled"},
        OfferedCase{"BitsClear", 0, 0, 0xE7, true, "not reported", "not reported"},
        OfferedCase{"BitsClearAndNoState", 0, 0, 0x0, true, "neither", "neither"},
        OfferedCase{"OtherBitsOfTheRegisters", ~(1u << 28), ~(1u << 16), 0xE7, true, "not reported", "not reported"},
        OfferedCase{"LeafNotRead", 1u << 28, 1u << 16, 0xE7, false, "offered", "not reported"}),
    [](const ::testing::TestParamInfo<OfferedCase>& info) { return std::string(info.param.name); });

// The two readings of this machine agree: an extension is offered where both the
// processor and the operating system say so.
TEST(ExtensionSupport, OfThisMachineGivesTheFeaturesDetected) {
    const SupportTable support = detect_extension_support();
    const CpuFeatures detected = detect_cpu_features();
    const CpuFeatures supported = features_of(support);
    for (const ExtensionInfo& extension : EXTENSIONS) {
        EXPECT_EQ(offers(supported, extension.extension), offers(detected, extension.extension)) << extension.name;
        // An empty mask asks for no state, so such an extension must count as enabled on any
        // machine, even where the processor does not report it.
        if (extension.xgetbv_mask == 0) {
            EXPECT_TRUE(support[static_cast<std::size_t>(extension.extension)].enabled) << extension.name;
        }
    }
}

// Fake measurement: every row measures 0.025 s packed and 0.1 s scalar.
PhaseDurations fake_kernel(const RowEntry&, const Workload&) { return {0.025, 0.1}; }

// getline drops each newline and gives no empty last line for a final one, so "a\nb" and "a\nb\n"
// both come out as two lines. A missing last newline can't be seen in the result and has to be
// checked on the text itself.
std::vector<std::wstring> lines_of(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class GroupGating : public ::testing::TestWithParam<test::GatingCase> {};

TEST_P(GroupGating, EachGroupRunsOnItsOwnBitInTheFixedOrder) {
    const CpuFeatures features = GetParam().features;
    std::wostringstream out;
    run_report(features, out, fake_kernel);

    std::vector<std::wstring> expected;
    for (const test::ExpectedLine& line : test::expected_lines(features)) {
        // A header line is expected as it stands, while a row's text is only its label and gets
        // the fake result appended: 0.1 / 0.025 = 4, and the rates 4e9 and 1e9 are in the same
        // proportion.
        expected.push_back(line.is_row ? line.text + L"4 (SSE=4e+09, NON=1e+09)" : line.text);
    }
    EXPECT_EQ(lines_of(out.str()), expected);
    // With no group to run, the report must write nothing at all. The branch also keeps back()
    // from being called on an empty string, which is undefined.
    if (expected.empty()) {
        EXPECT_TRUE(out.str().empty());
    } else {
        EXPECT_EQ(out.str().back(), L'\n');
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, GroupGating, ::testing::ValuesIn(test::gating_cases()),
                         [](const ::testing::TestParamInfo<test::GatingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReportTables, EveryRowRunsTheKernelOfItsLabelInTheExpectedOrder) {
    // Headers go into the same list as rows, with a null kernel, so the comparison also covers
    // where each group starts and in what order the groups come.
    std::vector<std::pair<std::wstring, BenchmarkKernel*>> program;
    for (const Group* group : report_groups()) {
        program.emplace_back(group->header, nullptr);
        for (const RowEntry& row : *group) {
            program.emplace_back(row.label, row.kernel);
        }
    }
    std::vector<std::pair<std::wstring, BenchmarkKernel*>> expected;
    for (const test::ExpectedGroup& group : test::expected_groups()) {
        expected.emplace_back(group.header, nullptr);
        for (const test::ExpectedRow& row : group.rows) {
            expected.emplace_back(row.label, row.kernel);
        }
    }
    // Ends the test on a length mismatch, since the loop below indexes both lists by the first
    // one's size.
    ASSERT_EQ(program.size(), expected.size());
    for (std::size_t i = 0; i < program.size(); ++i) {
        EXPECT_EQ(program[i].first, expected[i].first);
        EXPECT_TRUE(program[i].second == expected[i].second)
            << std::string(expected[i].first.begin(), expected[i].first.end()) << " runs another row's kernel";
    }
}

TEST(ReportTables, EveryRowDescribesItsOwnInstructionAndBuffers) {
    for (const Group* group : report_groups()) {
        for (const RowEntry& row : *group) {
            const std::string mnemonic = mnemonic_of(row);
            // Ties the kernel's name to the instruction it times: a row whose packed instruction
            // is addps needs a kernel named bench_addps.
            EXPECT_EQ("bench_" + std::string(row.machine_code.packed_instruction), kernel_name_of(row));
            EXPECT_NE(row.measure, nullptr) << mnemonic;
            EXPECT_TRUE(row.buffer_count == 1 || row.buffer_count == 2) << mnemonic;
            // Elements must fill a 16-byte block exactly: 4-byte elements make 4 to a block,
            // 8-byte elements 2. The next check then fixes the row's own count to that quotient.
            EXPECT_EQ(16 % row.element_bytes, 0u) << mnemonic;
            EXPECT_EQ(row.elements_per_block * row.element_bytes, 16u) << mnemonic;
        }
    }
}

// The report's path is its kernel, one interval per phase with no clock in it;
// simdspeed-stats' measurement is the clocked skeleton at every size, the
// report's included, and its phases carry the clock of this core.
TEST(ClockedPhase, TheReportsKernelCarriesNoClockAndTheCompanionsMeasurementDoes) {
    // The row is taken by its position, so its name is asserted before anything is measured.
    const RowEntry& addps = *sse_group().begin();
    ASSERT_EQ(std::string(addps.name), "ADDPS");
    const PhaseDurations report = measure_row(addps, Workload{});
    EXPECT_GT(report.simd_seconds, 0.0);
    EXPECT_EQ(report.simd_clock.stretches, 0);
    EXPECT_EQ(report.scalar_clock.stretches, 0);
    EXPECT_EQ(report.simd_clock.cycles, 0.0);

    const PhaseDurations clocked = measure_row_clocked(addps, Workload{});
    // Both phases are held to the same bounds. The clock need only be plausible, between 0.5 and
    // 10 GHz. The number of chains must reach half of what the phase's length allows, so 0.02 s at
    // one per 100 us would give 200 and need 100; the pass count caps that demand.
    for (const auto& [seconds, clock] : {std::pair{clocked.simd_seconds, clocked.simd_clock},
                                         std::pair{clocked.scalar_seconds, clocked.scalar_clock}}) {
        EXPECT_GT(clock_hz(clock, seconds), 0.5e9);
        EXPECT_LT(clock_hz(clock, seconds), 10e9);
        // A chain every ~100 us, or after every pass where a pass takes longer
        // (under a sanitizer, say).
        EXPECT_GE(clock.stretches, std::min(PASS_COUNT, static_cast<int>(seconds / STRETCH_SECONDS / 2)))
            << "a chain every ~100 us";
        EXPECT_LT(clock.chain_seconds, 0.25 * seconds) << "the chains are short beside the passes";
    }
}

}  // namespace
}  // namespace simdspeed

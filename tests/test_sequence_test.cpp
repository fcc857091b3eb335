/*
 * Checks how two register values decode into SSE flags, which groups of rows the sequence prints
 * for given flags, and how the row labels are spelled. The sequence runs with a fake kernel of
 * fixed timings, so its whole output is predictable and can be compared line by line with the
 * expected groups. No real kernel is timed here.
 */
#include "driver/test_sequence.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/cpu_features.h"
#include "expected_rows.h"

namespace simdspeed {
namespace {

struct DecodeCase {
    std::uint32_t ecx;
    std::uint32_t edx;
    bool sse, sse2, sse3;
};

// GoogleTest finds this by argument-dependent lookup and prints the two registers when a case
// fails.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << "ecx " << c.ecx << ", edx " << c.edx; }

class CpuFeatureDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CpuFeatureDecoding, TakesEdxBits25And26AndEcxBit0Only) {
    const CpuFeatures features = decode_cpu_features(GetParam().ecx, GetParam().edx);
    EXPECT_EQ(features.has_sse, GetParam().sse);
    EXPECT_EQ(features.has_sse2, GetParam().sse2);
    EXPECT_EQ(features.has_sse3, GetParam().sse3);
}

// 0x2000000 is bit 25 alone and 0x4000000 is bit 26 alone. The fifth case sets all the other bits
// and clears these two and ECX bit 0, so a decoder that looks at a wrong bit fails there.
INSTANTIATE_TEST_SUITE_P(
    Registers, CpuFeatureDecoding,
    ::testing::Values(DecodeCase{0x1, 0x6000000, true, true, true},
                      DecodeCase{0x0, 0x2000000, true, false, false},
                      DecodeCase{0x0, 0x4000000, false, true, false},
                      DecodeCase{0x1, 0x0, false, false, true},
                      DecodeCase{0xFFFFFFFE, 0xF9FFFFFF, false, false, false},
                      DecodeCase{0xFFFFFFFF, 0xFFFFFFFF, true, true, true}));

// Fake kernel: every row measures 0.025 s packed and 0.1 s scalar.
void fake_kernel(const Row&, double& simd_seconds, double& scalar_seconds) {
    // The ratio 0.1 / 0.025 gives the 4 in the expected lines, and 10^8 operations over these
    // times give 4e+09 and 1e+09.
    simd_seconds = 0.025;
    scalar_seconds = 0.1;
}

std::vector<std::wstring> lines_of(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    // getline drops the newline, so "a\n\n" yields "a" and an empty line, while "a" and "a\n"
    // yield the same result.
    for (std::wstring line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class GroupGating : public ::testing::TestWithParam<test::GatingCase> {};

TEST_P(GroupGating, EachGroupRunsOnItsOwnBitInTheFixedOrder) {
    const CpuFeatures features = GetParam().features;
    std::wostringstream out;
    run_test_sequence(features, out, fake_kernel);

    std::vector<std::wstring> expected;
    for (const test::ExpectedGroup& group : test::expected_groups()) {
        if (features.*group.enabled) {
            expected.push_back(group.header);
            for (const std::wstring& label : group.labels) {
                expected.push_back(label + L"4 (SSE=4e+09, NON=1e+09)");
            }
            // A blank line closes a group, the last one included.
            expected.push_back(L"");
        }
    }
    EXPECT_EQ(lines_of(out.str()), expected);
    // The line comparison can't see a missing final newline, so it is checked here. back() needs a
    // non-empty string, hence the separate branch for no enabled group.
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

TEST(TestGroups, EveryLabelIsAMnemonicInCapitalsWithColonAndBlank) {
    const GroupTable table = test_groups();
    for (std::size_t g = 0; g < table.count; ++g) {
        for (std::size_t r = 0; r < table.groups[g].row_count; ++r) {
            const std::wstring label = table.groups[g].rows[r].label;
            // Stops the test before size() - 2 could wrap around on a shorter label.
            ASSERT_GE(label.size(), 3u);
            EXPECT_EQ(label.substr(label.size() - 2), L": ");
            for (wchar_t c : label.substr(0, label.size() - 2)) {
                EXPECT_TRUE((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) << label.c_str();
            }
            EXPECT_NE(table.groups[g].rows[r].kernel, nullptr);
        }
    }
}

}  // namespace
}  // namespace simdspeed

#include "driver/test_sequence.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/cpu_features.h"

namespace simdspeed {
namespace {

struct DecodeCase {
    std::uint32_t ecx;
    std::uint32_t edx;
    bool sse, sse2, sse3;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << "ecx " << c.ecx << ", edx " << c.edx; }

class CpuFeatureDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CpuFeatureDecoding, TakesEdxBits25And26AndEcxBit0Only) {
    const CpuFeatures features = decode_cpu_features(GetParam().ecx, GetParam().edx);
    EXPECT_EQ(features.has_sse, GetParam().sse);
    EXPECT_EQ(features.has_sse2, GetParam().sse2);
    EXPECT_EQ(features.has_sse3, GetParam().sse3);
}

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
    simd_seconds = 0.025;
    scalar_seconds = 0.1;
}

std::vector<std::wstring> lines_of(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const std::vector<std::wstring> SSE_LABELS = {L"ADDPS: ",  L"SUBPS: ",   L"MULPS: ",  L"DIVPS: ",
                                              L"RCPPS: ",  L"RSQRTPS: ", L"SQRTPS: ", L"PSADBW: ",
                                              L"ANDNPS: ", L"ANDPS: ",   L"ORPS: ",   L"XORPS: "};
const std::vector<std::wstring> SSE2_LABELS = {L"ADDPD: ", L"SUBPD: ", L"MULPD: ",  L"DIVPD: ", L"PADDQ: ",
                                               L"PSUBQ: ", L"PMULUDQ: ", L"PSLLDQ: ", L"PSRLDQ: "};
const std::vector<std::wstring> SSE3_LABELS = {L"HADDPS: ", L"HSUBPS: ", L"HADDPD: ", L"HSUBPD: "};

void append_group(std::vector<std::wstring>& lines, const wchar_t* header,
                  const std::vector<std::wstring>& labels) {
    lines.push_back(header);
    for (const std::wstring& label : labels) {
        lines.push_back(label + L"4 (SSE=4e+09, NON=1e+09)");
    }
    lines.push_back(L"");
}

struct GatingCase {
    const char* name;
    CpuFeatures features;
};

void PrintTo(const GatingCase& c, std::ostream* out) { *out << c.name; }

class GroupGating : public ::testing::TestWithParam<GatingCase> {};

TEST_P(GroupGating, EachGroupRunsOnItsOwnBitInTheFixedOrder) {
    const CpuFeatures features = GetParam().features;
    std::wostringstream out;
    run_test_sequence(features, out, fake_kernel);

    std::vector<std::wstring> expected;
    if (features.has_sse) {
        append_group(expected, L"<SSE: basic float calculations>", SSE_LABELS);
    }
    if (features.has_sse2) {
        append_group(expected, L"<SSE2:basic double/word calculations>", SSE2_LABELS);
    }
    if (features.has_sse3) {
        append_group(expected, L"<SSE3: float/double horizonal calculations>", SSE3_LABELS);
    }
    EXPECT_EQ(lines_of(out.str()), expected);
    if (expected.empty()) {
        EXPECT_TRUE(out.str().empty());
    } else {
        EXPECT_EQ(out.str().back(), L'\n');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bits, GroupGating,
    ::testing::Values(GatingCase{"All", {true, true, true}},
                      GatingCase{"NoSse3", {true, true, false}},
                      GatingCase{"NoSse", {false, true, true}},
                      GatingCase{"NoSse2", {true, false, true}},
                      GatingCase{"None", {false, false, false}}),
    [](const ::testing::TestParamInfo<GatingCase>& info) { return std::string(info.param.name); });

TEST(TestGroups, EveryLabelIsAMnemonicInCapitalsWithColonAndBlank) {
    const GroupTable table = test_groups();
    for (std::size_t g = 0; g < table.count; ++g) {
        for (std::size_t r = 0; r < table.groups[g].row_count; ++r) {
            const std::wstring label = table.groups[g].rows[r].label;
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

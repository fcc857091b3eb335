// The rows' wider forms against the rows, each form skipped where the processor
// or its operating system does not offer its extension. Built with no
// extension's flags: the forms' passes are called through the tables of
// tests/kernels/form_cases_unit.cpp, built once for each extension, only once a
// test has found them offered (see tests/kernels/form_cases.h).

#include "tests/kernels/form_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/cpu_features.h"
#include "tests/kernels/row_testing.h"

namespace simdspeed::test {

void PrintTo(const FormCase& form, std::ostream* out) { *out << form.name; }

namespace {

// Buffers of 4 KiB: a whole number of blocks at every width, so that each form
// covers exactly the elements its row does.
constexpr std::size_t BUFFER_BYTES = 4096;

// The table of every extension with wider forms, in the extension table's order.
std::vector<FormCases> form_tables() {
    std::vector<FormCases> tables;
#define SIMDSPEED_FORM_CASES_OF(name, ...)                                  \
    if constexpr (info_of(Extension::name).encoding != Encoding::legacy) { \
        tables.push_back(name##_form_cases);                                \
    }
    SIMDSPEED_EXTENSIONS(SIMDSPEED_FORM_CASES_OF)
#undef SIMDSPEED_FORM_CASES_OF
    return tables;
}

std::vector<FormCase> forms_where(bool (*chosen)(FormResult)) {
    std::vector<FormCase> forms;
    for (const FormCases& table : form_tables()) {
        for (const FormCase* form = table.begin; form != table.end; ++form) {
            if (chosen(form->result)) {
                forms.push_back(*form);
            }
        }
    }
    return forms;
}

std::string form_name(const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; }

class FormTest : public ::testing::TestWithParam<FormCase> {
protected:
    void SetUp() override {
        if (!offers(detect_cpu_features(), GetParam().extension)) {
            GTEST_SKIP() << "this processor or its operating system does not offer "
                         << info_of(GetParam().extension).name << ", which " << GetParam().name << " needs";
        }
    }
};

// `passes` passes of a form's (or its row's) packed phase over copies of A and B.
template <class T>
PassResult<T> run(PackedPasses passes_of, const FormCase& form, const std::vector<T>& a, const std::vector<T>& b,
                  int passes) {
    TestBuffer<T> buffer_a(a);
    TestBuffer<T> buffer_b(b);
    passes_of(buffer_a.data(), buffer_b.data(), a.size() * sizeof(T) / form.element_bytes, passes);
    return {buffer_a.values(), buffer_b.values()};
}

// The first element, of the form's type, at which the form's buffer differs
// from its row's.
::testing::AssertionResult same_elements(const char* buffer, const FormCase& form,
                                         const std::vector<std::uint8_t>& by_form,
                                         const std::vector<std::uint8_t>& by_row) {
    for (std::size_t at = 0; at < by_form.size(); at += form.element_bytes) {
        if (std::memcmp(&by_form[at], &by_row[at], form.element_bytes) != 0) {
            std::uint64_t form_pattern = 0;
            std::uint64_t row_pattern = 0;
            std::memcpy(&form_pattern, &by_form[at], form.element_bytes);
            std::memcpy(&row_pattern, &by_row[at], form.element_bytes);
            return ::testing::AssertionFailure() << buffer << " element " << at / form.element_bytes << ": 0x"
                                                 << std::hex << form_pattern << ", the row's 0x" << row_pattern;
        }
    }
    return ::testing::AssertionSuccess();
}

// A form that works on each element, or on each 128-bit lane, computes what
// its row does: on the generator's raw patterns (NaNs, infinities and
// denormals among them) its packed passes leave A, and B, with the row's bits.
class FormsLeaveTheBitsOfTheirRows : public FormTest {};

TEST_P(FormsLeaveTheBitsOfTheirRows, OnRawPatternsAfterOneAndThreePasses) {
    const FormCase& form = GetParam();
    // The generator's stream as bytes, whatever the elements: the same bits
    // as random_elements of the form's element type.
    const std::vector<std::uint8_t> a = random_elements<std::uint8_t>(BUFFER_BYTES, 1);
    const std::vector<std::uint8_t> b =
        form.buffer_count == 2 ? random_elements<std::uint8_t>(BUFFER_BYTES, 2) : std::vector<std::uint8_t>{};
    for (int passes : {1, 3}) {
        const PassResult<std::uint8_t> by_form = run(form.form, form, a, b, passes);
        const PassResult<std::uint8_t> by_row = run(form.row, form, a, b, passes);
        EXPECT_TRUE(same_elements("A", form, by_form.a, by_row.a)) << passes << " passes";
        EXPECT_TRUE(same_elements("B", form, by_form.b, by_row.b)) << passes << " passes";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormsLeaveTheBitsOfTheirRows,
                         ::testing::ValuesIn(forms_where([](FormResult result) { return result == FormResult::row_bits; })),
                         form_name);

// VRCP14PS and VRSQRT14PS, against what their documentation promises.
class Approximations : public FormTest {
protected:
    double exact(double x) const {
        return GetParam().result == FormResult::reciprocal_14 ? 1.0 / x : 1.0 / std::sqrt(x);
    }
    std::vector<float> one_pass(const std::vector<float>& inputs) const {
        return run(GetParam().form, GetParam(), inputs, {}, 1).a;
    }
};

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();

// The generator's raw patterns made finite, normal and positive (the sign
// cleared, an exponent of all zeros or all ones replaced by 1's), with the
// extremes of the normal numbers among them.
std::vector<float> normal_positive_inputs() {
    std::vector<float> values = random_elements<float>(BUFFER_BYTES / sizeof(float), 3);
    for (float& value : values) {
        std::uint32_t pattern = bits_as<std::uint32_t>(value) & 0x7FFFFFFFu;
        const std::uint32_t exponent = pattern >> 23;
        if (exponent == 0 || exponent == 0xFF) {
            pattern = (pattern & 0x007FFFFFu) | 0x3F800000u;
        }
        value = bits_as<float>(pattern);
    }
    values[0] = std::numeric_limits<float>::min();
    values[1] = std::numeric_limits<float>::max();
    values[2] = 1.0f;
    values[3] = std::nextafter(2.0f, 1.0f);
    return values;
}

TEST_P(Approximations, StayBelowARelativeErrorOfTwoToTheMinus14OnNormalPositiveInputs) {
    const double bound = std::ldexp(1.0, -14);
    const std::vector<float> inputs = normal_positive_inputs();
    const std::vector<float> results = one_pass(inputs);
    ASSERT_EQ(results.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const double exact_result = exact(inputs[i]);
        const double error = std::fabs(results[i] - exact_result) / exact_result;
        ASSERT_LT(error, bound) << "element " << i << ": " << results[i] << " for " << inputs[i] << ", exactly "
                                << exact_result;
    }
}

struct Special {
    float input;
    float result;  // a NaN stands for any NaN
};

TEST_P(Approximations, GiveTheDocumentedResultsOfSpecialInputs) {
    const std::vector<Special> specials =
        GetParam().result == FormResult::reciprocal_14
            ? std::vector<Special>{{0.0f, INF}, {-0.0f, -INF}, {INF, 0.0f}, {-INF, -0.0f}, {QUIET_NAN, QUIET_NAN},
                                   {-QUIET_NAN, QUIET_NAN}, {std::numeric_limits<float>::signaling_NaN(), QUIET_NAN}}
            : std::vector<Special>{{0.0f, INF},
                                   {-0.0f, -INF},
                                   {INF, 0.0f},
                                   {-1.0f, QUIET_NAN},
                                   {-std::numeric_limits<float>::max(), QUIET_NAN},
                                   {-std::numeric_limits<float>::min(), QUIET_NAN},
                                   {-std::numeric_limits<float>::denorm_min(), QUIET_NAN},
                                   {-INF, QUIET_NAN},
                                   {QUIET_NAN, QUIET_NAN},
                                   {std::numeric_limits<float>::signaling_NaN(), QUIET_NAN}};
    // One 512-bit block: the specials first, then ones.
    std::vector<float> inputs(Zmm::bytes / sizeof(float), 1.0f);
    ASSERT_LE(specials.size(), inputs.size());
    for (std::size_t i = 0; i < specials.size(); ++i) {
        inputs[i] = specials[i].input;
    }
    const std::vector<float> results = one_pass(inputs);
    for (std::size_t i = 0; i < specials.size(); ++i) {
        if (std::isnan(specials[i].result)) {
            EXPECT_TRUE(std::isnan(results[i])) << results[i] << " for " << inputs[i];
        } else {
            EXPECT_EQ(bits_as<std::uint32_t>(results[i]), bits_as<std::uint32_t>(specials[i].result))
                << results[i] << " for " << inputs[i] << " instead of " << specials[i].result;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Approximations,
                         ::testing::ValuesIn(forms_where([](FormResult result) { return result != FormResult::row_bits; })),
                         form_name);

}  // namespace
}  // namespace simdspeed::test

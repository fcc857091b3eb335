// The wider forms of one extension and their 128-bit rows, for
// tests/kernels/forms_test.cpp: <extension>_form_cases, one case for each line of
// kernels/form_table.h that names the extension. Built once for each extension
// with wider forms, with its flags alone, as the forms are: nothing here but
// the table (see tests/kernels/form_cases.h).

#include <array>
#include <cstddef>

#include "kernels/unit_forms.h"

#include "tests/kernels/form_cases.h"

namespace simdspeed::test {
namespace {

#define SIMDSPEED_FORM_CASE(Row, reg, extension, instruction, result) \
    SIMDSPEED_IF_IN_UNIT(extension)(form_case<instruction##_##reg>(#instruction "_" #reg), )
#define SIMDSPEED_FORM_COUNT(Row, reg, extension, instruction, result) SIMDSPEED_IF_IN_UNIT(extension)(+1)
constexpr std::array<FormCase, 0 SIMDSPEED_WIDER_FORMS(SIMDSPEED_FORM_COUNT)> FORMS = {
    {SIMDSPEED_WIDER_FORMS(SIMDSPEED_FORM_CASE)}};
#undef SIMDSPEED_FORM_COUNT
#undef SIMDSPEED_FORM_CASE

}  // namespace

constexpr FormCases SIMDSPEED_CAT(SIMDSPEED_FORM_UNIT, _form_cases) = {FORMS.data(), FORMS.data() + FORMS.size()};

}  // namespace simdspeed::test

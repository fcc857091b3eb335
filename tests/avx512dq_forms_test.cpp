// AVX-512DQ's 512-bit forms and their 128-bit rows, for tests/forms_test.cpp.
// Built with AVX-512DQ's flags, as the forms are: nothing here but the table
// (see tests/form_cases.h).

#include "kernels/avx512dq/avx512dq_forms.h"

#include "form_cases.h"

namespace simdspeed::test {
namespace {

constexpr FormCase FORMS[] = {
    SIMDSPEED_FORM_CASE(Vandnps512),
    SIMDSPEED_FORM_CASE(Vandps512),
    SIMDSPEED_FORM_CASE(Vorps512),
    SIMDSPEED_FORM_CASE(Vxorps512),
};

}  // namespace

constexpr FormCases AVX512DQ_FORMS = cases_of(FORMS);

}  // namespace simdspeed::test

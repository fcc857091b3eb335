// AVX2's 256-bit forms and their 128-bit rows, for tests/forms_test.cpp. Built
// with AVX2's flags, as the forms are: nothing here but the table (see
// tests/form_cases.h).

#include "kernels/avx2/avx2_forms.h"

#include "form_cases.h"

namespace simdspeed::test {
namespace {

// VPSADBW, VPSLLDQ and VPSRLDQ work on each 128-bit lane as their rows do on
// the one; VPMULUDQ on each pair of elements.
constexpr FormCase FORMS[] = {
    SIMDSPEED_FORM_CASE(Vpsadbw256),  SIMDSPEED_FORM_CASE(Vpaddq256),  SIMDSPEED_FORM_CASE(Vpsubq256),
    SIMDSPEED_FORM_CASE(Vpmuludq256), SIMDSPEED_FORM_CASE(Vpslldq256), SIMDSPEED_FORM_CASE(Vpsrldq256),
};

}  // namespace

constexpr FormCases AVX2_FORMS = cases_of(FORMS);

}  // namespace simdspeed::test

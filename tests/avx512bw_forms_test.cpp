// AVX-512BW's 512-bit forms and their 128-bit rows, for tests/forms_test.cpp.
// Built with AVX-512BW's flags, as the forms are: nothing here but the table
// (see tests/form_cases.h).

#include "kernels/avx512bw/avx512bw_forms.h"

#include "form_cases.h"

namespace simdspeed::test {
namespace {

// Each works on each 128-bit lane as its row does on the one.
constexpr FormCase FORMS[] = {
    SIMDSPEED_FORM_CASE(Vpsadbw512),
    SIMDSPEED_FORM_CASE(Vpslldq512),
    SIMDSPEED_FORM_CASE(Vpsrldq512),
};

}  // namespace

constexpr FormCases AVX512BW_FORMS = cases_of(FORMS);

}  // namespace simdspeed::test

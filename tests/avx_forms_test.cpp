// AVX's 256-bit forms and their 128-bit rows, for tests/forms_test.cpp. Built
// with AVX's flags, as the forms are: nothing here but the table (see
// tests/form_cases.h).

#include "kernels/avx/avx_forms.h"

#include "form_cases.h"

namespace simdspeed::test {
namespace {

// Every form works on each element, or on each 128-bit lane (VHADDPS and its
// kind), as its row does; VRCPPS and VRSQRTPS give the 128-bit approximations.
constexpr FormCase FORMS[] = {
    SIMDSPEED_FORM_CASE(Vaddps256),  SIMDSPEED_FORM_CASE(Vsubps256),   SIMDSPEED_FORM_CASE(Vmulps256),
    SIMDSPEED_FORM_CASE(Vdivps256),  SIMDSPEED_FORM_CASE(Vrcpps256),   SIMDSPEED_FORM_CASE(Vrsqrtps256),
    SIMDSPEED_FORM_CASE(Vsqrtps256), SIMDSPEED_FORM_CASE(Vandnps256),  SIMDSPEED_FORM_CASE(Vandps256),
    SIMDSPEED_FORM_CASE(Vorps256),   SIMDSPEED_FORM_CASE(Vxorps256),   SIMDSPEED_FORM_CASE(Vaddpd256),
    SIMDSPEED_FORM_CASE(Vsubpd256),  SIMDSPEED_FORM_CASE(Vmulpd256),   SIMDSPEED_FORM_CASE(Vdivpd256),
    SIMDSPEED_FORM_CASE(Vhaddps256), SIMDSPEED_FORM_CASE(Vhsubps256),  SIMDSPEED_FORM_CASE(Vhaddpd256),
    SIMDSPEED_FORM_CASE(Vhsubpd256),
};

}  // namespace

constexpr FormCases AVX_FORMS = cases_of(FORMS);

}  // namespace simdspeed::test

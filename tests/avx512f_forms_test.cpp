// AVX-512F's 512-bit forms and their 128-bit rows, for tests/forms_test.cpp.
// Built with AVX-512F's flags, as the forms are: nothing here but the table
// (see tests/form_cases.h).

#include "kernels/avx512f/avx512f_forms.h"

#include "form_cases.h"

namespace simdspeed::test {
namespace {

// VRCP14PS and VRSQRT14PS stand in for RCPPS and RSQRTPS, whose approximations
// they do not share: each is held to its own documented bound instead.
constexpr FormCase FORMS[] = {
    SIMDSPEED_FORM_CASE(Vaddps512),
    SIMDSPEED_FORM_CASE(Vsubps512),
    SIMDSPEED_FORM_CASE(Vmulps512),
    SIMDSPEED_FORM_CASE(Vdivps512),
    form_case<Vrcp14ps512>("Vrcp14ps512", Holds::reciprocal_bound),
    form_case<Vrsqrt14ps512>("Vrsqrt14ps512", Holds::reciprocal_sqrt_bound),
    SIMDSPEED_FORM_CASE(Vsqrtps512),
    SIMDSPEED_FORM_CASE(Vaddpd512),
    SIMDSPEED_FORM_CASE(Vsubpd512),
    SIMDSPEED_FORM_CASE(Vmulpd512),
    SIMDSPEED_FORM_CASE(Vdivpd512),
    SIMDSPEED_FORM_CASE(Vpaddq512),
    SIMDSPEED_FORM_CASE(Vpsubq512),
    SIMDSPEED_FORM_CASE(Vpmuludq512),
};

}  // namespace

constexpr FormCases AVX512F_FORMS = cases_of(FORMS);

}  // namespace simdspeed::test

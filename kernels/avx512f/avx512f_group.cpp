// The avx512f group of the companions: the 512-bit forms of the rows that AVX-512F has, each one
// line of the list below (see harness/row_table.h), which defines its kernel
// and its table entry. Built with avx512f's flags alone, and, like every group of
// an extension beyond the baseline, nothing it compiles but its kernels and its
// group has external linkage (the build checks it).

#include "kernels/forms.h"
#include "kernels/avx512f/avx512f_forms.h"

namespace simdspeed {

// What the chart, the table and the JSON say wherever these two are shown.
#define APPROXIMATION_NOTE "VRCP14PS and VRSQRT14PS: a relative error below 2^-14, not the 128-bit approximation"

#define AVX512F_FORM_LIST(FORM) \
    FORM(Vaddps512, vaddps_zmm, "") \
    FORM(Vsubps512, vsubps_zmm, "") \
    FORM(Vmulps512, vmulps_zmm, "") \
    FORM(Vdivps512, vdivps_zmm, "") \
    FORM(Vrcp14ps512, vrcp14ps_zmm, APPROXIMATION_NOTE) \
    FORM(Vrsqrt14ps512, vrsqrt14ps_zmm, APPROXIMATION_NOTE) \
    FORM(Vsqrtps512, vsqrtps_zmm, "") \
    FORM(Vaddpd512, vaddpd_zmm, "") \
    FORM(Vsubpd512, vsubpd_zmm, "") \
    FORM(Vmulpd512, vmulpd_zmm, "") \
    FORM(Vdivpd512, vdivpd_zmm, "") \
    FORM(Vpaddq512, vpaddq_zmm, "") \
    FORM(Vpsubq512, vpsubq_zmm, "") \
    FORM(Vpmuludq512, vpmuludq_zmm, "")

SIMDSPEED_FORM_GROUP(avx512f, AVX512F_FORM_LIST)

}  // namespace simdspeed

// The avx group of the companions: the 256-bit forms of the floating-point rows, each one
// line of the list below (see harness/row_table.h), which defines its kernel
// and its table entry. Built with avx's flags alone, and, like every group of
// an extension beyond the baseline, nothing it compiles but its kernels and its
// group has external linkage (the build checks it).

#include "kernels/forms.h"
#include "kernels/avx/avx_forms.h"

namespace simdspeed {

#define AVX_FORM_LIST(FORM) \
    FORM(Vaddps256, vaddps_ymm, "") \
    FORM(Vsubps256, vsubps_ymm, "") \
    FORM(Vmulps256, vmulps_ymm, "") \
    FORM(Vdivps256, vdivps_ymm, "") \
    FORM(Vrcpps256, vrcpps_ymm, "") \
    FORM(Vrsqrtps256, vrsqrtps_ymm, "") \
    FORM(Vsqrtps256, vsqrtps_ymm, "") \
    FORM(Vandnps256, vandnps_ymm, "") \
    FORM(Vandps256, vandps_ymm, "") \
    FORM(Vorps256, vorps_ymm, "") \
    FORM(Vxorps256, vxorps_ymm, "") \
    FORM(Vaddpd256, vaddpd_ymm, "") \
    FORM(Vsubpd256, vsubpd_ymm, "") \
    FORM(Vmulpd256, vmulpd_ymm, "") \
    FORM(Vdivpd256, vdivpd_ymm, "") \
    FORM(Vhaddps256, vhaddps_ymm, "") \
    FORM(Vhsubps256, vhsubps_ymm, "") \
    FORM(Vhaddpd256, vhaddpd_ymm, "") \
    FORM(Vhsubpd256, vhsubpd_ymm, "")

SIMDSPEED_FORM_GROUP(avx, AVX_FORM_LIST)

}  // namespace simdspeed

// The avx512dq group of the companions: the 512-bit forms of the bitwise rows, each one
// line of the list below (see harness/row_table.h), which defines its kernel
// and its table entry. Built with avx512dq's flags alone, and, like every group of
// an extension beyond the baseline, nothing it compiles but its kernels and its
// group has external linkage (the build checks it).

#include "kernels/forms.h"
#include "kernels/avx512dq/avx512dq_forms.h"

namespace simdspeed {

#define AVX512DQ_FORM_LIST(FORM) \
    FORM(Vandnps512, vandnps_zmm, "") \
    FORM(Vandps512, vandps_zmm, "") \
    FORM(Vorps512, vorps_zmm, "") \
    FORM(Vxorps512, vxorps_zmm, "")

SIMDSPEED_FORM_GROUP(avx512dq, AVX512DQ_FORM_LIST)

}  // namespace simdspeed

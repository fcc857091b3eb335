// The avx512bw group of the companions: the 512-bit forms of the byte rows, each one
// line of the list below (see harness/row_table.h), which defines its kernel
// and its table entry. Built with avx512bw's flags alone, and, like every group of
// an extension beyond the baseline, nothing it compiles but its kernels and its
// group has external linkage (the build checks it).

#include "kernels/forms.h"
#include "kernels/avx512bw/avx512bw_forms.h"

namespace simdspeed {

#define AVX512BW_FORM_LIST(FORM) \
    FORM(Vpsadbw512, vpsadbw_zmm, "") \
    FORM(Vpslldq512, vpslldq_zmm, "") \
    FORM(Vpsrldq512, vpsrldq_zmm, "")

SIMDSPEED_FORM_GROUP(avx512bw, AVX512BW_FORM_LIST)

}  // namespace simdspeed

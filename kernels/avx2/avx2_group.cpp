// The avx2 group of the companions: the 256-bit forms of the integer rows, each one
// line of the list below (see harness/row_table.h), which defines its kernel
// and its table entry. Built with avx2's flags alone, and, like every group of
// an extension beyond the baseline, nothing it compiles but its kernels and its
// group has external linkage (the build checks it).

#include "kernels/forms.h"
#include "kernels/avx2/avx2_forms.h"

namespace simdspeed {

#define AVX2_FORM_LIST(FORM) \
    FORM(Vpsadbw256, vpsadbw_ymm, "") \
    FORM(Vpaddq256, vpaddq_ymm, "") \
    FORM(Vpsubq256, vpsubq_ymm, "") \
    FORM(Vpmuludq256, vpmuludq_ymm, "") \
    FORM(Vpslldq256, vpslldq_ymm, "") \
    FORM(Vpsrldq256, vpsrldq_ymm, "")

SIMDSPEED_FORM_GROUP(avx2, AVX2_FORM_LIST)

}  // namespace simdspeed

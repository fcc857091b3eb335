#include "kernels/compiled/compiled_forms.h"

namespace simdspeed {

std::vector<const CompiledGroup*> compiled_groups() {
#define SIMDSPEED_COMPILED_GROUP_OF(unit, bits) &compiled_##unit##_group(),
    return {SIMDSPEED_COMPILED_UNITS(SIMDSPEED_COMPILED_GROUP_OF)};
#undef SIMDSPEED_COMPILED_GROUP_OF
}

}  // namespace simdspeed

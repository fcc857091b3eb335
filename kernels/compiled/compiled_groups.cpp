/*
 * Gathers the units' groups through the unit list's macro, then flattens their entries into
 * pointers sorted by width.
 */
#include "kernels/compiled/compiled_forms.h"

#include <algorithm>

namespace simdspeed {

std::vector<const CompiledGroup*> compiled_groups() {
#define SIMDSPEED_COMPILED_GROUP_OF(unit, bits) &compiled_##unit##_group(),
    return {SIMDSPEED_COMPILED_UNITS(SIMDSPEED_COMPILED_GROUP_OF)};
#undef SIMDSPEED_COMPILED_GROUP_OF
}

std::vector<const CompiledEntry*> compiled_forms() {
    std::vector<const CompiledEntry*> forms;
    for (const CompiledGroup* group : compiled_groups()) {
        for (const CompiledEntry& form : *group) {
            forms.push_back(&form);
        }
    }
    // The sort must be stable: forms equal in width and row group keep their unit's order, 128's
    // before 128_sse3's.
    std::stable_sort(forms.begin(), forms.end(), [](const CompiledEntry* x, const CompiledEntry* y) {
        return x->bits != y->bits ? x->bits < y->bits : x->row_ref.group < y->row_ref.group;
    });
    return forms;
}

}  // namespace simdspeed

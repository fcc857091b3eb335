/*
 * Supplies the companions' row groups and picks the wider forms that given features can run.
 * offered_forms_of walks the groups from companion_form_groups, skips those whose extension is not
 * offered and matches the remaining entries by row name.
 */
#include "driver/companion_rows.h"

#include <algorithm>

#include "kernels/forms.h"

namespace simdspeed {

// The report's groups first, so that the companions' benchmarks keep its order;
// a group of the companions' own goes after them.
GroupList companion_groups() {
    // Static, because the result is built from a pointer into this vector and its length, which
    // must outlive the call.
    static const std::vector<const Group*> groups = [] {
        const GroupList report = report_groups();
        return std::vector<const Group*>(report.begin(), report.end());
    }();
    return {groups.data(), groups.size()};
}

std::vector<const FormGroup*> companion_form_groups() {
#ifdef SIMDSPEED_NO_FORMS
    return {};
#else
    return {&avx_group(), &avx2_group(), &avx512f_group(), &avx512bw_group(), &avx512dq_group()};
#endif
}

std::vector<const FormEntry*> offered_forms_of(const std::string& row, const CpuFeatures& features) {
    std::vector<const FormEntry*> forms;
    for (const FormGroup* group : companion_form_groups()) {
        if (!offers(features, group->extension)) {
            continue;
        }
        for (const FormEntry& entry : *group) {
            if (entry.row == row) {
                forms.push_back(&entry);
            }
        }
    }
    // Stable, so forms of equal width keep the group order, AVX before AVX2.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const FormEntry* x, const FormEntry* y) { return x->width.bytes < y->width.bytes; });
    return forms;
}

std::vector<unsigned> form_widths() { return {128, 256, 512}; }

}  // namespace simdspeed

// The wider forms of one extension: the lines of kernels/form_table.h that name
// it, each of which defines here its declaration, its kernel and its entry in
// the extension's group, <extension>_forms() (kernels/forms.h). The build
// compiles this file once for every extension of the VEX and EVEX encodings,
// with that extension's flags alone, and defines SIMDSPEED_FORM_UNIT as its
// name (and SIMDSPEED_FORM_UNIT_IS_<name> as 1).
//
// Like every unit of an extension beyond the baseline, nothing it compiles but
// its kernels and its group has external linkage (the build checks it): the
// declarations are in an unnamed namespace, and every function of the kernel
// skeleton is a template of its row or form.

#include <array>
#include <cstddef>

#include "kernels/forms.h"
#include "kernels/unit_forms.h"

namespace simdspeed {

#define SIMDSPEED_FORM_KERNEL(Row, reg, extension, instruction, result)                           \
    SIMDSPEED_IF_IN_UNIT(extension)                                                              \
    (void bench_##instruction##_##reg(std::uint64_t element_count, double& simd_seconds) {      \
        run_packed_kernel<instruction##_##reg>(element_count, PASS_COUNT, simd_seconds);         \
    })
SIMDSPEED_WIDER_FORMS(SIMDSPEED_FORM_KERNEL)
#undef SIMDSPEED_FORM_KERNEL

namespace {

#define SIMDSPEED_FORM_COUNT(Row, reg, extension, instruction, result) SIMDSPEED_IF_IN_UNIT(extension)(+1)
constexpr std::size_t FORM_COUNT = 0 SIMDSPEED_WIDER_FORMS(SIMDSPEED_FORM_COUNT);
#undef SIMDSPEED_FORM_COUNT

#define SIMDSPEED_FORM_ENTRY(Row, reg, extension, instruction, result)                                   \
    SIMDSPEED_IF_IN_UNIT(extension)                                                                     \
    (form<instruction##_##reg>(bench_##instruction##_##reg, "bench_" #instruction "_" #reg, row_ref_of<Row>()),)
constexpr std::array<FormEntry, FORM_COUNT> FORMS = {{SIMDSPEED_WIDER_FORMS(SIMDSPEED_FORM_ENTRY)}};
#undef SIMDSPEED_FORM_ENTRY

constexpr FormGroup GROUP = {Extension::SIMDSPEED_FORM_UNIT, FORMS.data(), FORMS.size()};

}  // namespace

const FormGroup& SIMDSPEED_CAT(SIMDSPEED_FORM_UNIT, _forms)() { return GROUP; }

}  // namespace simdspeed

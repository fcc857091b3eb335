#pragma once

// The declarations of the wider forms of one translation unit's extension (see
// kernels/form_table.h): in its unit of kernels (kernels/form_unit.cpp) and in
// the tests' table of its forms (tests/kernels/form_cases_unit.cpp), both built with
// its flags alone. Each is named after its kernel, vaddps_ymm, and lives in an
// unnamed namespace, as the rows do.

#include "harness/kernel_skeleton.h"
#include "harness/row_table.h"
#include "kernels/form_table.h"
#include "kernels/packed_loop.h"
#include "kernels/report_rows.h"

#ifndef SIMDSPEED_FORM_UNIT
#error "the build names the extension of this unit in SIMDSPEED_FORM_UNIT"
#endif

namespace simdspeed {
namespace {

#define SIMDSPEED_FORM_TYPE(Row, reg, extension, instruction, form_result)                                   \
    SIMDSPEED_IF_IN_UNIT(extension)                                                                         \
    (struct instruction##_##reg : FormShape<Row, SIMDSPEED_WIDTH_##reg, Extension::extension> {             \
        static_assert(same_text(SIMDSPEED_WIDTH_##reg::info.register_name, #reg), "a width's register name"); \
        SIMDSPEED_PACKED_LIKE(Row, instruction)                                                             \
        static constexpr FormResult result = FormResult::form_result;                                       \
    };)
SIMDSPEED_WIDER_FORMS(SIMDSPEED_FORM_TYPE)
#undef SIMDSPEED_FORM_TYPE

}  // namespace
}  // namespace simdspeed

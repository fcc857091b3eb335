#pragma once

// The companions' groups of wider forms: one for every extension of the VEX
// and EVEX encodings, <extension>_forms(), defined by the lines of
// kernels/form_table.h that name it, in its own translation unit built with its
// flags alone (kernels/form_unit.cpp). Only those are ever called: the others,
// declared here with them, are named in a discarded branch at most
// (catalogue/rows.cpp).

#include "harness/extensions.h"
#include "harness/row_table.h"

namespace simdspeed {

#define SIMDSPEED_DECLARE_FORMS(name, ...) const FormGroup& name##_forms();
SIMDSPEED_EXTENSIONS(SIMDSPEED_DECLARE_FORMS)
#undef SIMDSPEED_DECLARE_FORMS

}  // namespace simdspeed

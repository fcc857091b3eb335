#pragma once

// The compiled forms of the rows (kernels/compiled/compiled_loop.h), a group
// per translation unit, each built for its width alone from
// kernels/compiled/compiled_unit.cpp. Only simdspeed-stats and the tests link
// them: the report's program holds none of their code.

#include <vector>

#include "kernels/compiled/compiled_loop.h"

namespace simdspeed {

// X(unit, bits): each unit of compiled forms, narrowest first, and the width
// of its vectors; its group is compiled_<unit>_group().
#define SIMDSPEED_COMPILED_UNITS(X) X(128, 128) X(128_sse3, 128) X(256, 256) X(512, 512)

#define SIMDSPEED_DECLARE_COMPILED_GROUP(unit, bits) const CompiledGroup& compiled_##unit##_group();
SIMDSPEED_COMPILED_UNITS(SIMDSPEED_DECLARE_COMPILED_GROUP)
#undef SIMDSPEED_DECLARE_COMPILED_GROUP

// Every group of compiled forms, narrowest first.
std::vector<const CompiledGroup*> compiled_groups();

// Every compiled form, narrowest width first, in report order at each (the
// two 128-bit units' forms merged).
std::vector<const CompiledEntry*> compiled_forms();

}  // namespace simdspeed

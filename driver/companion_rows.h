#pragma once

// The rows of simdspeed's companions (simdspeed-stats, simdspeed-inspect): the
// report's, and those that only the companions hold, which the report's
// program never links.

#include "driver/report_sequence.h"

namespace simdspeed {

GroupList companion_groups();

}  // namespace simdspeed

#pragma once

// The report's groups, each defined in its own directory with its rows.

#include "harness/row_table.h"

namespace simdspeed {

const Group& sse_group();   // kernels/sse/sse_group.cpp
const Group& sse2_group();  // kernels/sse2/sse2_group.cpp
const Group& sse3_group();  // kernels/sse3/sse3_group.cpp

}  // namespace simdspeed

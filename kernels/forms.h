#pragma once

// The companions' groups of wider forms, each defined in its own directory and
// built with its extension's flags alone.

#include "harness/row_table.h"

namespace simdspeed {

const FormGroup& avx_group();       // kernels/avx/avx_group.cpp
const FormGroup& avx2_group();      // kernels/avx2/avx2_group.cpp
const FormGroup& avx512f_group();   // kernels/avx512f/avx512f_group.cpp
const FormGroup& avx512bw_group();  // kernels/avx512bw/avx512bw_group.cpp
const FormGroup& avx512dq_group();  // kernels/avx512dq/avx512dq_group.cpp

}  // namespace simdspeed

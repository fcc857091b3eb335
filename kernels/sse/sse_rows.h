#pragma once

// The SSE group's rows, in report order, one line each: the row's declaration
// (in this directory) and its instruction's mnemonic, which names its kernel
// (see harness/row_table.h). The group's unit (sse_group.cpp) defines their
// kernels and table from it; the wider forms (kernels/form_table.h) find their
// rows in it by type.

#include "kernels/sse/arithmetic.h"
#include "kernels/sse/bitwise.h"
#include "kernels/sse/reciprocal_sqrt.h"
#include "kernels/sse/sum_of_absolute_differences.h"

#define SSE_ROW_LIST(ROW) \
    ROW(Addps, addps) \
    ROW(Subps, subps) \
    ROW(Mulps, mulps) \
    ROW(Divps, divps) \
    ROW(Rcpps, rcpps) \
    ROW(Rsqrtps, rsqrtps) \
    ROW(Sqrtps, sqrtps) \
    ROW(Psadbw, psadbw) \
    ROW(Andnps, andnps) \
    ROW(Andps, andps) \
    ROW(Orps, orps) \
    ROW(Xorps, xorps)

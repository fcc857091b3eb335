#pragma once

// The SSE2 group's rows, in report order, one line each: the row's declaration
// (in this directory) and its instruction's mnemonic, which names its kernel
// (see harness/row_table.h). The group's unit (sse2_group.cpp) defines their
// kernels and table from it; the wider forms (kernels/form_table.h) find their
// rows in it by type.

#include "kernels/sse2/byte_shifts.h"
#include "kernels/sse2/double_arithmetic.h"
#include "kernels/sse2/integer_arithmetic.h"

#define SSE2_ROW_LIST(ROW) \
    ROW(Addpd, addpd) \
    ROW(Subpd, subpd) \
    ROW(Mulpd, mulpd) \
    ROW(Divpd, divpd) \
    ROW(Paddq, paddq) \
    ROW(Psubq, psubq) \
    ROW(Pmuludq, pmuludq) \
    ROW(Pslldq, pslldq) \
    ROW(Psrldq, psrldq)

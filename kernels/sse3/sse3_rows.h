#pragma once

// The SSE3 group's rows, in report order, one line each: the row's declaration
// (in this directory) and its instruction's mnemonic, which names its kernel
// (see harness/row_table.h). The group's unit (sse3_group.cpp) defines their
// kernels and table from it; the wider forms (kernels/form_table.h) find their
// rows in it by type.

#include "kernels/sse3/horizontal.h"

#define SSE3_ROW_LIST(ROW) \
    ROW(Haddps, haddps) \
    ROW(Hsubps, hsubps) \
    ROW(Haddpd, haddpd) \
    ROW(Hsubpd, hsubpd)

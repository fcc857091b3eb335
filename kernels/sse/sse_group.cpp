// The SSE group: its rows, in report order, each one line of the list below
// (see harness/row_table.h), which defines its kernel and its table entry. A
// row's declaration (element type, buffers, the extension it needs, packed
// instruction, scalar step and what its scalar machine code must show) is in
// this directory.

#include "kernels/groups.h"
#include "kernels/sse/arithmetic.h"
#include "kernels/sse/bitwise.h"
#include "kernels/sse/reciprocal_sqrt.h"
#include "kernels/sse/sum_of_absolute_differences.h"

namespace simdspeed {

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

SSE_ROW_LIST(SIMDSPEED_ROW_KERNEL)

namespace {

constexpr RowEntry SSE_ROWS[] = {SSE_ROW_LIST(SIMDSPEED_ROW_ENTRY)};

constexpr Group SSE_GROUP = group_of(Extension::sse, L"<SSE: basic float calculations>", SSE_ROWS);

}  // namespace

const Group& sse_group() { return SSE_GROUP; }

}  // namespace simdspeed

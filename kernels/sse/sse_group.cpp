// The SSE group: its rows, in report order, each one line of its list
// (sse_rows.h, see harness/row_table.h), which defines its kernel and its table
// entry (kernels/group_unit.h). A row's declaration (element type, buffers, the
// extension it needs, packed instruction, scalar step and what its scalar
// machine code must show) is in this directory.

#include "kernels/group_unit.h"
#include "kernels/sse/sse_rows.h"

namespace simdspeed {

SIMDSPEED_GROUP_UNIT(sse, SSE_ROW_LIST, L"<SSE: basic float calculations>")

}  // namespace simdspeed

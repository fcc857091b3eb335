// The SSE2 group: its rows, in report order, each one line of its list
// (sse2_rows.h, see harness/row_table.h), which defines its kernel and its
// table entry (kernels/group_unit.h). A row's declaration (element type,
// buffers, the extension it needs, packed instruction, scalar step and what its
// scalar machine code must show) is in this directory.

#include "kernels/group_unit.h"
#include "kernels/sse2/sse2_rows.h"

namespace simdspeed {

SIMDSPEED_GROUP_UNIT(sse2, SSE2_ROW_LIST, L"<SSE2:basic double/word calculations>")

}  // namespace simdspeed

// The SSE group: its rows, in report order, each one line of its list
// (sse_rows.h, see harness/row_table.h), which defines its kernel and its table entry. A
// row's declaration (element type, buffers, the extension it needs, packed
// instruction, scalar step and what its scalar machine code must show) is in
// this directory.

#include "kernels/groups.h"
#include "kernels/sse/sse_rows.h"

namespace simdspeed {

SSE_ROW_LIST(SIMDSPEED_ROW_KERNEL)

namespace {

constexpr RowEntry SSE_ROWS[] = {SSE_ROW_LIST(SIMDSPEED_ROW_ENTRY)};

constexpr Group SSE_GROUP = group_of(Extension::sse, L"<SSE: basic float calculations>", SSE_ROWS);

}  // namespace

const Group& sse_group() { return SSE_GROUP; }

}  // namespace simdspeed

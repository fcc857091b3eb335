// The SSE2 group: its rows, in report order, each one line of its list
// (sse2_rows.h, see harness/row_table.h), which defines its kernel and its table entry. A
// row's declaration (element type, buffers, the extension it needs, packed
// instruction, scalar step and what its scalar machine code must show) is in
// this directory.

#include "kernels/groups.h"
#include "kernels/sse2/sse2_rows.h"

namespace simdspeed {

SSE2_ROW_LIST(SIMDSPEED_ROW_KERNEL)

namespace {

constexpr RowEntry SSE2_ROWS[] = {SSE2_ROW_LIST(SIMDSPEED_ROW_ENTRY)};

constexpr Group SSE2_GROUP = group_of(Extension::sse2, L"<SSE2:basic double/word calculations>", SSE2_ROWS);

}  // namespace

const Group& sse2_group() { return SSE2_GROUP; }

}  // namespace simdspeed

// The SSE3 group: its rows, in report order, each one line of its list
// (sse3_rows.h, see harness/row_table.h), which defines its kernel and its
// table entry (kernels/group_unit.h). A row's declaration (element type,
// buffers, the extension it needs, packed instruction, scalar step and what its
// scalar machine code must show) is in this directory.
//
// This is the only translation unit built with SSE3 enabled, and nothing it
// compiles can serve code outside the SSE3 rows: apart from the four kernels
// and sse3_group(), which nothing else defines, everything it compiles has
// internal linkage. The rows and every inline helper of the kernels are in
// unnamed namespaces, and every function of the kernel skeleton is a template
// of its row, instantiated here on these internal rows. So the linker has no
// copy of any function from this unit to choose for a call from another one.
// (The build checks it: see tests/kernels/CMakeLists.txt and
// tests/kernels/extension_linkage.cmake.)

#include "kernels/group_unit.h"
#include "kernels/sse3/sse3_rows.h"

namespace simdspeed {

SIMDSPEED_GROUP_UNIT(sse3, SSE3_ROW_LIST, L"<SSE3: float/double horizonal calculations>")

}  // namespace simdspeed

#pragma once

// Every row of the report, by type: the groups' lists, and where in them a row
// is, which is how a wider form names its row (kernels/form_table.h).

#include "harness/row_table.h"
#include "kernels/sse/sse_rows.h"
#include "kernels/sse2/sse2_rows.h"
#include "kernels/sse3/sse3_rows.h"

// X(extension, list): each group of the report and its list of rows.
#define SIMDSPEED_REPORT_ROW_LISTS(X) X(sse, SSE_ROW_LIST) X(sse2, SSE2_ROW_LIST) X(sse3, SSE3_ROW_LIST)

namespace simdspeed {
namespace {

// A row's place: in the list of the group of its extension, where group_of
// (harness/row_table.h) keeps every row.
#define SIMDSPEED_REF_IN_LIST(group, LIST)                                                   \
    if constexpr (Row::extension == Extension::group) {                                     \
        return RowRef{Extension::group, position_of<Row LIST(SIMDSPEED_ROW_TYPE)>()};      \
    } else
template <class Row>
constexpr RowRef row_ref_of() {
    SIMDSPEED_REPORT_ROW_LISTS(SIMDSPEED_REF_IN_LIST) {
        static_assert(!std::is_same_v<Row, Row>, "no group of the report holds the row's extension");
    }
}
#undef SIMDSPEED_REF_IN_LIST

}  // namespace
}  // namespace simdspeed

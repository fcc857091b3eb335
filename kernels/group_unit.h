#pragma once

// One group's translation unit, the same for every group: its
// kernels/<extension>/<extension>_group.cpp includes its list of rows
// (<extension>_rows.h, see harness/row_table.h) and writes
//
//   SIMDSPEED_GROUP_UNIT(sse, SSE_ROW_LIST, L"<SSE: basic float calculations>")
//
// in namespace simdspeed: the extension every row of the group needs (whose
// CPUID bit gates the group, and whose flags the build compiles the unit
// with), its list, and the report's header over it. That defines each row's
// kernel, bench_<mnemonic>, the group's table of entries, in report order, and
// <extension>_group() (kernels/groups.h), which returns it. Everything else it
// defines (the table, the group) is in an unnamed namespace.

#include "harness/row_table.h"
#include "kernels/groups.h"

#define SIMDSPEED_GROUP_UNIT(extension, LIST, header)                                   \
    LIST(SIMDSPEED_ROW_KERNEL)                                                          \
                                                                                        \
    namespace {                                                                         \
                                                                                        \
    constexpr RowEntry GROUP_ROWS[] = {LIST(SIMDSPEED_ROW_ENTRY)};                      \
                                                                                        \
    constexpr Group GROUP = group_of(Extension::extension, header, GROUP_ROWS);         \
                                                                                        \
    } /* namespace */                                                                   \
                                                                                        \
    const Group& extension##_group() { return GROUP; }

// The SSE2 group: its rows, in report order, each one line of the list below
// (see harness/row_table.h), which defines its kernel and its table entry. A
// row's declaration (element type, buffers, packed instruction and scalar step)
// is in this directory; its line gives its mnemonic, its label and what its
// scalar machine code must show.

#include <iterator>

#include "kernels/groups.h"
#include "kernels/sse2/byte_shifts.h"
#include "kernels/sse2/double_arithmetic.h"
#include "kernels/sse2/integer_arithmetic.h"

namespace simdspeed {

// The byte shifts' scalar routines shift 32-bit words one at a time: no shift of
// a 64-bit register and no double-precision shift.
#define SSE2_ROW_LIST(ROW) \
    ROW(Addpd, addpd, L"ADDPD: ", {{"^addsd "}, {}, "addsd", {1, 2, 1}}) \
    ROW(Subpd, subpd, L"SUBPD: ", {{"^subsd "}, {}, "subsd", {1, 2, 1}}) \
    ROW(Mulpd, mulpd, L"MULPD: ", {{"^mulsd "}, {}, "mulsd", {1, 2, 1}}) \
    ROW(Divpd, divpd, L"DIVPD: ", {{"^divsd "}, {}, "divsd", {1, 2, 1}}) \
    ROW(Paddq, paddq, L"PADDQ: ", {{"^add{work64}"}, {}, "add", {1, 2, 1}}) \
    ROW(Psubq, psubq, L"PSUBQ: ", {{"^sub{work64}"}, {}, "sub", {1, 2, 1}}) \
    ROW(Pmuludq, pmuludq, L"PMULUDQ: ", {{"^imul{work64}"}, {}, "imul", {2, 4, 2}, {1, 2, 1}}) \
    ROW(Pslldq, pslldq, L"PSLLDQ: ",                                                                   \
        {{"^shl \\$0x18,{gp32}$", "^shr \\$0x8,{gp32}$", "^or{work32}"}, {"^sh[lr]\\w* .*{gp64}", "^sh[lr]d"}, "shl shr or", {10, 4, 4}}) \
    ROW(Psrldq, psrldq, L"PSRLDQ: ",                                                                   \
        {{"^shr \\$0x18,{gp32}$", "^shl \\$0x8,{gp32}$", "^or{work32}"}, {"^sh[lr]\\w* .*{gp64}", "^sh[lr]d"}, "shr shl or", {10, 4, 4}})

SSE2_ROW_LIST(SIMDSPEED_ROW_KERNEL)

namespace {

constexpr RowEntry SSE2_ROWS[] = {SSE2_ROW_LIST(SIMDSPEED_ROW_ENTRY)};

constexpr Group SSE2_GROUP = {Extension::sse2, L"<SSE2:basic double/word calculations>", SSE2_ROWS,
                              std::size(SSE2_ROWS)};

}  // namespace

const Group& sse2_group() { return SSE2_GROUP; }

}  // namespace simdspeed

// The SSE group: its rows, in report order, each one line of the list below
// (see harness/row_table.h), which defines its kernel and its table entry. A
// row's declaration (element type, buffers, packed instruction and scalar step)
// is in this directory; its line gives its mnemonic, its label and what its
// scalar machine code must show.

#include <iterator>

#include "kernels/groups.h"
#include "kernels/sse/arithmetic.h"
#include "kernels/sse/bitwise.h"
#include "kernels/sse/reciprocal_sqrt.h"
#include "kernels/sse/sum_of_absolute_differences.h"

namespace simdspeed {

// The scalar counterparts: one single-precision operation per element (RCPPS's a
// true division, not the reciprocal approximation; RSQRTPS's fast reciprocal
// square root multiplications and subtractions only), or 64-bit integer logic
// per word.
#define SSE_ROW_LIST(ROW) \
    ROW(Addps, addps, L"ADDPS: ", {{"^addss "}, {}, "addss", {1, 2, 1}}) \
    ROW(Subps, subps, L"SUBPS: ", {{"^subss "}, {}, "subss", {1, 2, 1}}) \
    ROW(Mulps, mulps, L"MULPS: ", {{"^mulss "}, {}, "mulss", {1, 2, 1}}) \
    ROW(Divps, divps, L"DIVPS: ", {{"^divss "}, {}, "divss", {1, 2, 1}}) \
    ROW(Rcpps, rcpps, L"RCPPS: ", {{"^divss "}, {"^rcp"}, "divss", {1, 1, 1}}) \
    ROW(Rsqrtps, rsqrtps, L"RSQRTPS: ",                                                               \
        {{"^mulss ", "^subss "}, {"^rsqrt", "^sqrt"}, "mulss subss addss sub shr", {13, 1, 1}}) \
    ROW(Sqrtps, sqrtps, L"SQRTPS: ", {{"^sqrtss "}, {}, "sqrtss", {1, 1, 1}}) \
    ROW(Psadbw, psadbw, L"PSADBW: ",                                                                  \
        {{"^movzbl mem,", "^sub ", "^mov {gp64},mem$"}, {}, "sub cmova cmovb cmovae cmovbe add", {31, 16, 1}}) \
    ROW(Andnps, andnps, L"ANDNPS: ", {{"^not{work64}", "^and{work64}"}, {}, "not and", {2, 2, 1}}) \
    ROW(Andps, andps, L"ANDPS: ", {{"^and{work64}"}, {}, "and", {1, 2, 1}}) \
    ROW(Orps, orps, L"ORPS: ", {{"^or{work64}"}, {}, "or", {1, 2, 1}}) \
    ROW(Xorps, xorps, L"XORPS: ", {{"^xor{work64}"}, {}, "xor", {1, 2, 1}})

SSE_ROW_LIST(SIMDSPEED_ROW_KERNEL)

namespace {

constexpr RowEntry SSE_ROWS[] = {SSE_ROW_LIST(SIMDSPEED_ROW_ENTRY)};

constexpr Group SSE_GROUP = {Extension::sse, L"<SSE: basic float calculations>", SSE_ROWS, std::size(SSE_ROWS)};

}  // namespace

const Group& sse_group() { return SSE_GROUP; }

}  // namespace simdspeed

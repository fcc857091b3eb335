// The SSE2 group: its rows' kernels and its table, in report order. A row is its
// declaration in this directory (its element type, buffers and two steps), its
// kernel below, and its line in the table.

#include <iterator>

#include "kernels/groups.h"
#include "kernels/sse2/byte_shifts.h"
#include "kernels/sse2/double_arithmetic.h"
#include "kernels/sse2/integer_arithmetic.h"

namespace simdspeed {

void bench_addpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Addpd>(n, PASS_COUNT, simd, scalar); }
void bench_subpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Subpd>(n, PASS_COUNT, simd, scalar); }
void bench_mulpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Mulpd>(n, PASS_COUNT, simd, scalar); }
void bench_divpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Divpd>(n, PASS_COUNT, simd, scalar); }
void bench_paddq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Paddq>(n, PASS_COUNT, simd, scalar); }
void bench_psubq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Psubq>(n, PASS_COUNT, simd, scalar); }
void bench_pmuludq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Pmuludq>(n, PASS_COUNT, simd, scalar); }
void bench_pslldq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Pslldq>(n, PASS_COUNT, simd, scalar); }
void bench_psrldq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Psrldq>(n, PASS_COUNT, simd, scalar); }

namespace {

// The byte shifts' scalar routines shift 32-bit words one at a time: no shift of
// a 64-bit register and no double-precision shift.
constexpr RowEntry SSE2_ROWS[] = {
    row<Addpd>(L"ADDPD: ", bench_addpd, {{"^addsd "}}),
    row<Subpd>(L"SUBPD: ", bench_subpd, {{"^subsd "}}),
    row<Mulpd>(L"MULPD: ", bench_mulpd, {{"^mulsd "}}),
    row<Divpd>(L"DIVPD: ", bench_divpd, {{"^divsd "}}),
    row<Paddq>(L"PADDQ: ", bench_paddq, {{"^add{work64}"}}),
    row<Psubq>(L"PSUBQ: ", bench_psubq, {{"^sub{work64}"}}),
    row<Pmuludq>(L"PMULUDQ: ", bench_pmuludq, {{"^imul{work64}"}}),
    row<Pslldq>(L"PSLLDQ: ", bench_pslldq,
                {{"^shl \\$0x18,{gp32}$", "^shr \\$0x8,{gp32}$", "^or{work32}"},
                 {"^sh[lr]\\w* .*{gp64}", "^sh[lr]d"}}),
    row<Psrldq>(L"PSRLDQ: ", bench_psrldq,
                {{"^shr \\$0x18,{gp32}$", "^shl \\$0x8,{gp32}$", "^or{work32}"},
                 {"^sh[lr]\\w* .*{gp64}", "^sh[lr]d"}}),
};

constexpr Group SSE2_GROUP = {Extension::sse2, L"<SSE2:basic double/word calculations>", SSE2_ROWS,
                              std::size(SSE2_ROWS)};

}  // namespace

const Group& sse2_group() { return SSE2_GROUP; }

}  // namespace simdspeed

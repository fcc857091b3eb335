// The SSE group: its rows' kernels and its table, in report order. A row is its
// declaration in this directory (its element type, buffers and two steps), its
// kernel below, and its line in the table.

#include <iterator>

#include "kernels/groups.h"
#include "kernels/sse/arithmetic.h"
#include "kernels/sse/bitwise.h"
#include "kernels/sse/reciprocal_sqrt.h"
#include "kernels/sse/sum_of_absolute_differences.h"

namespace simdspeed {

void bench_addps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Addps>(n, PASS_COUNT, simd, scalar); }
void bench_subps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Subps>(n, PASS_COUNT, simd, scalar); }
void bench_mulps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Mulps>(n, PASS_COUNT, simd, scalar); }
void bench_divps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Divps>(n, PASS_COUNT, simd, scalar); }
void bench_rcpps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Rcpps>(n, PASS_COUNT, simd, scalar); }
void bench_rsqrtps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Rsqrtps>(n, PASS_COUNT, simd, scalar); }
void bench_sqrtps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Sqrtps>(n, PASS_COUNT, simd, scalar); }
void bench_psadbw(std::uint64_t n, double& simd, double& scalar) { run_kernel<Psadbw>(n, PASS_COUNT, simd, scalar); }
void bench_andnps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Andnps>(n, PASS_COUNT, simd, scalar); }
void bench_andps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Andps>(n, PASS_COUNT, simd, scalar); }
void bench_orps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Orps>(n, PASS_COUNT, simd, scalar); }
void bench_xorps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Xorps>(n, PASS_COUNT, simd, scalar); }

namespace {

// The scalar counterparts the audit looks for: one single-precision operation per
// element, or 64-bit integer logic per word.
constexpr RowEntry SSE_ROWS[] = {
    row<Addps>(L"ADDPS: ", bench_addps, {{"^addss "}}),
    row<Subps>(L"SUBPS: ", bench_subps, {{"^subss "}}),
    row<Mulps>(L"MULPS: ", bench_mulps, {{"^mulss "}}),
    row<Divps>(L"DIVPS: ", bench_divps, {{"^divss "}}),
    // A true division, not the reciprocal approximation.
    row<Rcpps>(L"RCPPS: ", bench_rcpps, {{"^divss "}, {"^rcp"}}),
    // The fast reciprocal square root is multiplications and subtractions only.
    row<Rsqrtps>(L"RSQRTPS: ", bench_rsqrtps, {{"^mulss ", "^subss "}, {"^rsqrt", "^sqrt"}}),
    row<Sqrtps>(L"SQRTPS: ", bench_sqrtps, {{"^sqrtss "}}),
    row<Psadbw>(L"PSADBW: ", bench_psadbw, {{"^movzbl mem,", "^sub ", "^mov {gp64},mem$"}}),
    row<Andnps>(L"ANDNPS: ", bench_andnps, {{"^not{work64}", "^and{work64}"}}),
    row<Andps>(L"ANDPS: ", bench_andps, {{"^and{work64}"}}),
    row<Orps>(L"ORPS: ", bench_orps, {{"^or{work64}"}}),
    row<Xorps>(L"XORPS: ", bench_xorps, {{"^xor{work64}"}}),
};

constexpr Group SSE_GROUP = {Extension::sse, L"<SSE: basic float calculations>", SSE_ROWS, std::size(SSE_ROWS)};

}  // namespace

const Group& sse_group() { return SSE_GROUP; }

}  // namespace simdspeed

// The SSE3 group: its rows' kernels and its table, in report order. A row is its
// declaration in this directory (its element type, buffers and two steps), its
// kernel below, and its line in the table.
//
// This is the only translation unit built with SSE3 enabled, and nothing it
// compiles can serve code outside the SSE3 rows: apart from the four kernels
// and sse3_group(), which nothing else defines, everything it compiles has
// internal linkage. The rows and every inline helper of the kernels are in
// unnamed namespaces, and every function of the kernel skeleton is a template
// of its row, instantiated here on these internal rows. So the linker has no
// copy of any function from this unit to choose for a call from another one.
// (The build checks it: see tests/CMakeLists.txt.)

#include <iterator>

#include "kernels/groups.h"
#include "kernels/sse3/horizontal.h"

namespace simdspeed {

void bench_haddps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Haddps>(n, PASS_COUNT, simd, scalar); }
void bench_hsubps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Hsubps>(n, PASS_COUNT, simd, scalar); }
void bench_haddpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Haddpd>(n, PASS_COUNT, simd, scalar); }
void bench_hsubpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Hsubpd>(n, PASS_COUNT, simd, scalar); }

namespace {

constexpr RowEntry SSE3_ROWS[] = {
    row<Haddps>(L"HADDPS: ", bench_haddps, {{"^addss "}}),
    row<Hsubps>(L"HSUBPS: ", bench_hsubps, {{"^subss "}}),
    row<Haddpd>(L"HADDPD: ", bench_haddpd, {{"^addsd "}}),
    row<Hsubpd>(L"HSUBPD: ", bench_hsubpd, {{"^subsd "}}),
};

constexpr Group SSE3_GROUP = {Extension::sse3, L"<SSE3: float/double horizonal calculations>", SSE3_ROWS,
                              std::size(SSE3_ROWS)};

}  // namespace

const Group& sse3_group() { return SSE3_GROUP; }

}  // namespace simdspeed

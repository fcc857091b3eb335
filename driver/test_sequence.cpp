/*
 * Holds the fixed tables of rows and groups and walks them to print the report. A group's feature
 * flag decides whether it runs; its rows then go one by one through the kernel call and the line
 * writer.
 */
#include "driver/test_sequence.h"

#include <iterator>

#include "driver/report.h"
#include "kernels/kernels.h"

namespace simdspeed {

namespace {

// Array order is print order. The label is printed as it stands, so its colon and space separate
// the mnemonic from the speedup.
constexpr Row SSE_ROWS[] = {
    {L"ADDPS: ", bench_addps},
    {L"SUBPS: ", bench_subps},
    {L"MULPS: ", bench_mulps},
    {L"DIVPS: ", bench_divps},
    {L"RCPPS: ", bench_rcpps},
    {L"RSQRTPS: ", bench_rsqrtps},
    {L"SQRTPS: ", bench_sqrtps},
    {L"PSADBW: ", bench_psadbw},
    {L"ANDNPS: ", bench_andnps},
    {L"ANDPS: ", bench_andps},
    {L"ORPS: ", bench_orps},
    {L"XORPS: ", bench_xorps},
};

constexpr Row SSE2_ROWS[] = {
    {L"ADDPD: ", bench_addpd},
    {L"SUBPD: ", bench_subpd},
    {L"MULPD: ", bench_mulpd},
    {L"DIVPD: ", bench_divpd},
    {L"PADDQ: ", bench_paddq},
    {L"PSUBQ: ", bench_psubq},
    {L"PMULUDQ: ", bench_pmuludq},
    {L"PSLLDQ: ", bench_pslldq},
    {L"PSRLDQ: ", bench_psrldq},
};

constexpr Row SSE3_ROWS[] = {
    {L"HADDPS: ", bench_haddps},
    {L"HSUBPS: ", bench_hsubps},
    {L"HADDPD: ", bench_haddpd},
    {L"HSUBPD: ", bench_hsubpd},
};

// Each group names its flag by member pointer, and std::size keeps the row count in step with its
// array.
constexpr Group GROUPS[] = {
    {&CpuFeatures::has_sse, L"<SSE: basic float calculations>", SSE_ROWS, std::size(SSE_ROWS)},
    {&CpuFeatures::has_sse2, L"<SSE2:basic double/word calculations>", SSE2_ROWS, std::size(SSE2_ROWS)},
    {&CpuFeatures::has_sse3, L"<SSE3: float/double horizonal calculations>", SSE3_ROWS, std::size(SSE3_ROWS)},
};

}  // namespace

GroupTable test_groups() { return {GROUPS, std::size(GROUPS)}; }

void call_kernel(const Row& row, double& simd_seconds, double& scalar_seconds) {
    row.kernel(ELEMENT_COUNT, simd_seconds, scalar_seconds);
}

void run_test_sequence(const CpuFeatures& features, std::wostream& out, KernelCall call) {
    // Shared by all rows: a call must write both, or the previous row's durations are reported
    // again.
    double simd_seconds = 0.0;
    double scalar_seconds = 0.0;
    const GroupTable table = test_groups();
    for (std::size_t g = 0; g < table.count; ++g) {
        const Group& group = table.groups[g];
        // A skipped group prints neither header nor empty line. With only has_sse and has_sse2
        // set, 12 + 9 = 21 rows are printed.
        if (!(features.*group.enabled)) {
            continue;
        }
        out << group.header;
        end_line(out);
        for (std::size_t r = 0; r < group.row_count; ++r) {
            call(group.rows[r], simd_seconds, scalar_seconds);
            report_result(out, group.rows[r].label, simd_seconds, scalar_seconds);
        }
        end_line(out);
    }
}

}  // namespace simdspeed

#pragma once

// The report's groups and rows as a user reads them, and the kernel that each
// row must run, written out here independently of the program's own tables.

#include <ostream>
#include <string>
#include <vector>

#include "catalogue/cpu_features.h"
#include "harness/benchmark_kernel.h"

namespace simdspeed {

// The kernels, by the names of their contract.
BenchmarkKernel bench_addps, bench_subps, bench_mulps, bench_divps, bench_rcpps, bench_rsqrtps, bench_sqrtps,
    bench_psadbw, bench_andnps, bench_andps, bench_orps, bench_xorps;
BenchmarkKernel bench_addpd, bench_subpd, bench_mulpd, bench_divpd, bench_paddq, bench_psubq, bench_pmuludq,
    bench_pslldq, bench_psrldq;
BenchmarkKernel bench_haddps, bench_hsubps, bench_haddpd, bench_hsubpd;

namespace test {

struct ExpectedRow {
    std::wstring label;
    BenchmarkKernel* kernel;
};

struct ExpectedGroup {
    bool CpuFeatures::*enabled;
    std::wstring header;
    std::vector<ExpectedRow> rows;
};

inline const std::vector<ExpectedGroup>& expected_groups() {
    static const std::vector<ExpectedGroup> groups = {
        {&CpuFeatures::has_sse,
         L"<SSE: basic float calculations>",
         {{L"ADDPS: ", bench_addps},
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
          {L"XORPS: ", bench_xorps}}},
        {&CpuFeatures::has_sse2,
         L"<SSE2:basic double/word calculations>",
         {{L"ADDPD: ", bench_addpd},
          {L"SUBPD: ", bench_subpd},
          {L"MULPD: ", bench_mulpd},
          {L"DIVPD: ", bench_divpd},
          {L"PADDQ: ", bench_paddq},
          {L"PSUBQ: ", bench_psubq},
          {L"PMULUDQ: ", bench_pmuludq},
          {L"PSLLDQ: ", bench_pslldq},
          {L"PSRLDQ: ", bench_psrldq}}},
        {&CpuFeatures::has_sse3,
         L"<SSE3: float/double horizonal calculations>",
         {{L"HADDPS: ", bench_haddps},
          {L"HSUBPS: ", bench_hsubps},
          {L"HADDPD: ", bench_haddpd},
          {L"HSUBPD: ", bench_hsubpd}}},
    };
    return groups;
}

// The report's lines on a processor with these features: per group that runs,
// its header, one line per row (label, then the numbers) and an empty line.
struct ExpectedLine {
    std::wstring text;  // the whole line, or the label that begins a row's line
    bool is_row;
};

inline std::vector<ExpectedLine> expected_lines(const CpuFeatures& features) {
    std::vector<ExpectedLine> lines;
    for (const ExpectedGroup& group : expected_groups()) {
        if (features.*group.enabled) {
            lines.push_back({group.header, false});
            for (const ExpectedRow& row : group.rows) {
                lines.push_back({row.label, true});
            }
            lines.push_back({L"", false});
        }
    }
    return lines;
}

struct GatingCase {
    const char* name;
    CpuFeatures features;
};

inline void PrintTo(const GatingCase& c, std::ostream* out) { *out << c.name; }

inline const std::vector<GatingCase>& gating_cases() {
    static const std::vector<GatingCase> cases = {
        {"All", {true, true, true}},   {"NoSse3", {true, true, false}}, {"NoSse", {false, true, true}},
        {"NoSse2", {true, false, true}}, {"None", {false, false, false}},
    };
    return cases;
}

}  // namespace test
}  // namespace simdspeed

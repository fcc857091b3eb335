/*
 * Two constant tables for tests: the groups a report can print, each tied to one processor flag,
 * and the sets of flags to try. Applying a group's member pointer to a case's features tells
 * whether that group belongs in the report.
 */
#pragma once

// The report's groups and rows as a user reads them, written out independently of
// the program's own table.

#include <string>
#include <vector>

#include "driver/cpu_features.h"

namespace simdspeed::test {

struct ExpectedGroup {
    // Read as features.*enabled, so the table names a flag without holding any processor's value.
    bool CpuFeatures::*enabled;
    const wchar_t* header;
    std::vector<std::wstring> labels;
};

inline const std::vector<ExpectedGroup>& expected_groups() {
    static const std::vector<ExpectedGroup> groups = {
        {&CpuFeatures::has_sse,
         L"<SSE: basic float calculations>",
         {L"ADDPS: ", L"SUBPS: ", L"MULPS: ", L"DIVPS: ", L"RCPPS: ", L"RSQRTPS: ", L"SQRTPS: ", L"PSADBW: ",
          L"ANDNPS: ", L"ANDPS: ", L"ORPS: ", L"XORPS: "}},
        {&CpuFeatures::has_sse2,
         L"<SSE2:basic double/word calculations>",
         {L"ADDPD: ", L"SUBPD: ", L"MULPD: ", L"DIVPD: ", L"PADDQ: ", L"PSUBQ: ", L"PMULUDQ: ", L"PSLLDQ: ",
          L"PSRLDQ: "}},
        {&CpuFeatures::has_sse3,
         L"<SSE3: float/double horizonal calculations>",
         {L"HADDPS: ", L"HSUBPS: ", L"HADDPD: ", L"HSUBPD: "}},
    };
    return groups;
}

struct GatingCase {
    const char* name;
    CpuFeatures features;
};

inline void PrintTo(const GatingCase& c, std::ostream* out) { *out << c.name; }

inline const std::vector<GatingCase>& gating_cases() {
    // The flags are positional, in CpuFeatures' declaration order; reordering its members would
    // silently change the cases. NoSse keeps the later flags on, which shows whether each group
    // follows its own flag alone.
    static const std::vector<GatingCase> cases = {
        {"All", {true, true, true}},   {"NoSse3", {true, true, false}}, {"NoSse", {false, true, true}},
        {"NoSse2", {true, false, true}}, {"None", {false, false, false}},
    };
    return cases;
}

}  // namespace simdspeed::test

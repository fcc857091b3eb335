#pragma once

// The machine-code audit's checks of the core clock measured during a phase
// (harness/clocked_skeleton.h): the report's timed intervals hold no chain of
// the clock, and the companion's clocked phases time their passes in stretches
// with every chain outside them and outside every pass.
//
// A row's clocked phases are the functions clocked_phase<Row, ...> of the row
// type whose skeleton its kernel calls (run_kernel<Row, ...>, or
// run_packed_kernel<Row, ...> for a wider form). In them, the counter reads
// (RDTSC) open and close the stretches in turn, and a chain is a call of
// time_clock_chain or, written out where it stands, a run of additions of a
// constant to one register.

#include <vector>

#include "audit/checks.h"
#include "audit/discovery.h"

namespace simdspeed::audit {

#define SIMDSPEED_CLOCK_CHECKS(X)                                                                             \
    X(no_chain_timed, "no chain timed",                                                                      \
      "the kernel's timed intervals hold nothing of the clock: no chain, no read of the time-stamp counter")  \
    X(clocked_phases_found, "clocked phases found",                                                          \
      "the row's clocked skeleton times each of the row's phases in stretches of its audited pass")           \
    X(only_passes_in_stretches, "only passes in a stretch",                                                  \
      "every pass of a clocked phase is called inside a stretch, which calls only the row's audited pass "    \
      "and runs only the loop that repeats it")                                                               \
    X(chain_outside_passes, "every chain outside a pass",                                                    \
      "no chain of the clock and no counter read inside a stretch or inside a pass")                          \
    X(clock_beside_stretches, "a clock beside every stretch",                                                \
      "a chain runs before every stretch and after the last one")

namespace check {
SIMDSPEED_CLOCK_CHECKS(SIMDSPEED_DECLARE_CHECK)
}  // namespace check

inline constexpr const Check* CLOCK_CHECKS[] = {SIMDSPEED_CLOCK_CHECKS(SIMDSPEED_LIST_CHECK)};

// A row's clocked phases, and the functions of its clocked skeleton with the
// program's own code they call (the passes among it).
struct ClockedCode {
    std::vector<const Function*> phases;
    std::vector<const Function*> reached;
};

// The clocked phases of the row whose code was found (find_row_code).
ClockedCode find_clocked_code(const Disassembly& program, const RowCode& code);

// The checks above, on the row's timed intervals and its clocked phases.
Findings audit_clock(const Disassembly& program, const RowExpectation& row, const RowCode& code,
                     const ClockedCode& clocked);

}  // namespace simdspeed::audit

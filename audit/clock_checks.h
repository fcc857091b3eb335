#pragma once

// The machine-code audit's checks of what the companion's clocked skeleton
// (harness/clocked_skeleton.h) adds around a row's passes. The core clock
// measured during a phase: the report's timed intervals hold no chain of the
// clock, and the companion's clocked phases time their passes in stretches
// with every chain outside them and outside every pass. The floating-point
// control state that a phase may run in (--simdspeed_subnormals=flush): no
// read or write of it in any timed interval, pass or stretch of either
// program, and none anywhere in the report program's own code, which leaves
// the state as the thread has it.
//
// A row's clocked phases are the functions clocked_phase<Row, ...> of the row
// type whose skeleton its kernel calls (run_kernel<Row, ...>, or
// run_packed_kernel<Row, ...> for a wider form). In them, the counter reads
// (RDTSC) open and close the stretches in turn, and a chain is a call of
// time_clock_chain or, written out where it stands, a run of additions of a
// constant to one register.

#include <vector>

#include "audit/checks.h"
#include "machine_code/discovery.h"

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
      "a chain runs before every stretch and after the last one")                                             \
    X(no_control_state_timed, "no control state timed",                                                      \
      "no read or write of the floating-point control state (LDMXCSR, STMXCSR, the x87 control word, "        \
      "FXSAVE, XRSTOR, ...) in a timed interval, a pass or a stretch")                                        \
    X(report_keeps_control_state, "the report keeps the control state",                                      \
      "no read or write of the floating-point control state anywhere in the report program's own code")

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

// The checks above, on the row's timed intervals and its clocked phases
// (report_keeps_control_state aside).
Findings audit_clock(const Disassembly& program, const RowExpectation& row, const RowCode& code,
                     const ClockedCode& clocked);

// Whether the instruction reads or writes the floating-point control state:
// the MXCSR (LDMXCSR, STMXCSR and their VEX forms), the x87 control word and
// environment, or the whole state saved or restored with both.
bool is_control_state_access(const Instruction& instruction);

// report_keeps_control_state, on the report program: every access of the
// control state in its own code.
Findings audit_report_control_state(const Disassembly& program);

}  // namespace simdspeed::audit

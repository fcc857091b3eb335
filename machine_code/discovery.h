#pragma once

// Finding a row's code in a program: its kernel, bench_<mnemonic>, the functions
// it reaches, its two timed intervals, and the passes they call. What stands in
// the way of finding them (no kernel, an interval that never ends, timed work
// besides the pass) is reported as findings of the checks below, which the
// machine-code audit counts among its own.

#include <string>
#include <utility>
#include <vector>

#include "machine_code/disassembly.h"

namespace simdspeed::machine_code {

struct Finding {
    std::string check;    // the name of the check that made it
    std::string message;  // what is wrong, and where
};
using Findings = std::vector<Finding>;

// A check: its name, which its findings carry, and what it guards.
struct Check {
    const char* name;
    const char* guards;
};

// A list of checks, X(identifier, name, what it guards), declares each of them
// as check::<identifier> and lists them all: a check cannot be declared
// without being listed, and the audit's tests show every listed check failing.
#define SIMDSPEED_DECLARE_CHECK(id, name, guards) inline constexpr Check id = {name, guards};
#define SIMDSPEED_LIST_CHECK(id, name, guards) &check::id,

#define SIMDSPEED_DISCOVERY_CHECKS(X)                                                                        \
    X(kernel_found, "kernel found", "the row's kernel, bench_<mnemonic>, is in the program")                 \
    X(timed_phases, "the timed phases",                                                                     \
      "one function reads the counter, around one packed and one scalar phase (a wider form: its packed phase alone)") \
    X(only_passes_timed, "only passes timed",                                                               \
      "each timed interval calls its pass and runs only the loop that repeats it")                          \
    X(every_pass_timed, "every pass timed", "no pass is called outside a timed interval")                   \
    X(one_skeleton_copy, "one copy of the skeleton", "one copy of the skeleton serves every caller")

namespace check {
SIMDSPEED_DISCOVERY_CHECKS(SIMDSPEED_DECLARE_CHECK)
}  // namespace check

inline constexpr const Check* DISCOVERY_CHECKS[] = {SIMDSPEED_DISCOVERY_CHECKS(SIMDSPEED_LIST_CHECK)};

// A finding of a check, the one way every check reports.
void add(Findings& findings, const Check& check, const std::string& message);

// The code a row's kernel reaches: the functions it calls, directly or through
// others of the program's own, and the passes its two timed phases call.
struct RowCode {
    const Function* kernel = nullptr;
    std::vector<const Function*> reached;
    std::vector<const Function*> packed_passes;
    std::vector<const Function*> scalar_passes;  // none for a wider form
    std::vector<const Function*> timing;  // the functions that read the counter
    // The closing branches of the loops inside the timed intervals.
    std::vector<std::pair<const Function*, const Instruction*>> timed_branches;
    // Every instruction inside the timed intervals.
    std::vector<std::pair<const Function*, const Instruction*>> timed_code;
};

// What may run in a timed interval besides the calls of its pass: the loop that
// repeats them (arguments moved into registers, the pass counter, the branch),
// the counter's stack slot, and padding. No vector register, no buffer access.
bool is_pass_loop_code(const Instruction& instruction);

// The program's own code: its namespace and its entry points.
bool is_own_code(const Function& function);

// A row's kernel times two phases, packed then scalar; a wider form's, one.
RowCode find_row_code(const Disassembly& program, const std::string& kernel, Findings& findings,
                      int timed_phases = 2);

// An instruction's place: its function and its index in the function's code.
struct Place {
    const Function* function;
    std::size_t index;
    bool operator<(const Place& other) const {
        return function != other.function ? function < other.function : index < other.index;
    }
};

// The place of the instruction at `address`; false where no function holds one there.
bool locate(const Disassembly& program, std::uint64_t address, Place& place);

}  // namespace simdspeed::machine_code

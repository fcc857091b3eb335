#pragma once

// Finding a row's code in a program: its kernel, bench_<mnemonic>, the functions
// it reaches, its two timed intervals, and the passes they call. What stands in
// the way of finding them (no kernel, an interval that never ends, timed work
// besides the pass) is reported as findings of the checks below, which the
// machine-code audit counts among its own.

#include <string>
#include <utility>
#include <vector>

#include "tools/machine_code/disassembly.h"

namespace simdspeed::machine_code {

struct Finding {
    std::string check;    // the name of the check that made it
    std::string message;  // what is wrong, and where
};
using Findings = std::vector<Finding>;

namespace check {
constexpr const char* kernel_found = "kernel found";
constexpr const char* two_timed_phases = "two timed phases";
constexpr const char* only_passes_timed = "only passes timed";
constexpr const char* every_pass_timed = "every pass timed";
constexpr const char* one_skeleton_copy = "one copy of the skeleton";
}  // namespace check

// The code a row's kernel reaches: the functions it calls, directly or through
// others of the program's own, and the passes its two timed phases call.
struct RowCode {
    const Function* kernel = nullptr;
    std::vector<const Function*> reached;
    std::vector<const Function*> packed_passes;
    std::vector<const Function*> scalar_passes;
    std::vector<const Function*> timing;  // the functions that read the counter
    // The closing branches of the loops inside the timed intervals.
    std::vector<std::pair<const Function*, const Instruction*>> timed_branches;
};

// The program's own code: its namespace and its entry points.
bool is_own_code(const Function& function);

RowCode find_row_code(const Disassembly& program, const std::string& kernel, Findings& findings);

}  // namespace simdspeed::machine_code

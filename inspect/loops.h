#pragma once

// A row's timed loops as the program holds them: the loop of its packed pass and
// the main loop of its scalar pass, found the way the machine-code audit finds
// them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine_code/compiled_loops.h"
#include "machine_code/discovery.h"

namespace simdspeed::inspect {

struct Loop {
    std::string function;  // the pass that holds it
    std::vector<const machine_code::Instruction*> code;  // from its first instruction to its closing branch
};

struct RowLoops {
    bool found = false;
    Loop packed;
    Loop scalar;
};

// A wider form's kernel times its packed phase alone (timed_phases 1): it has
// no scalar loop of its own.
RowLoops loops_of(const machine_code::Disassembly& program, const std::string& kernel, int timed_phases = 2);

// A compiled form's loop (kernels/compiled/): the main loop of its pass as the
// machine-code reader finds it (machine_code/compiled_loops.h), what the reader found
// there, and the bytes of a buffer that one iteration goes through, where the
// loop says (iteration_bytes).
struct CompiledFormLoop {
    bool found = false;
    Loop loop;
    machine_code::CompiledLoop read;
    std::optional<std::uint64_t> bytes_per_iteration;
};

CompiledFormLoop compiled_loop_of(const machine_code::Disassembly& program, const std::string& kernel);

// The bytes one iteration of a loop moves its buffers' addresses on by: the
// step of a register the loop adds a constant to, times the scale where it
// indexes a memory operand ("add $0x8,%rcx" beside "(%rdi,%rcx,4)": 32), or
// the step itself where it is an operand's base; nothing where no memory
// operand's address steps by a constant.
std::optional<std::uint64_t> iteration_bytes(const std::vector<const machine_code::Instruction*>& loop);

// The loop as assembly that llvm-mca reads: AT&T syntax, its closing branch
// aimed at a label on its first instruction, a numbered one ("1:", "jne 1b"),
// so that many loops can stand in one source.
std::string assembly_of(const Loop& loop);

}  // namespace simdspeed::inspect

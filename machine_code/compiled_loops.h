#pragma once

// What the compiler made of a compiled form's loop (kernels/compiled/): read
// from the pass's machine code, its main loop (the loop whose work is on the
// widest vectors, the longest of those) and what it holds: the width of the
// data it moves, its instructions, and its whole vectors stored. A loop closes with
// a conditional branch back over code that runs round to it: a branch back over
// a return or a jump out of the code joins code before it, as a vector loop's
// remainder may be reached, and closes no loop.

#include <string>
#include <vector>

#include "machine_code/disassembly.h"

namespace simdspeed::machine_code {

struct CompiledLoop {
    // The widest vector of data the main loop loads or stores, in bits, read
    // from its memory operands (a loop of vmovq moves 64 bits, whatever
    // register holds them); 0: not vectorised (its work is on scalars, or it
    // has no loop).
    unsigned vector_bits = 0;
    // The mnemonics of the main loop's vector instructions, each once, in
    // order; none where it is not vectorised.
    std::vector<std::string> instructions;
    // Its stores of whole vectors (vector_bits of them) per iteration into
    // each buffer it stores into: how many vectors of results one iteration
    // makes; 0 where it stores only parts of vectors (movlpd and movhpd,
    // extracts, scatters: the horizontal rows' pairs).
    int vectors_stored = 0;
    // The main loop's instructions, as the disassembler writes them, and
    // where they are in the pass (valid while its disassembly is).
    std::vector<std::string> listing;
    std::vector<const Instruction*> code;
};

// The bits of the buffers' memory an instruction loads or stores: 32 for
// movss or vpinsrd, 64 for vmovq or movhpd, 128 for vextracti128, an element
// for a gather or scatter, the widest register named for a whole-vector move
// or operation; 0 where it names no vector register or no memory but a
// constant's (by %rip).
unsigned memory_bits(const Instruction& instruction);

CompiledLoop read_compiled_loop(const Function& pass);

// The compiled pass of a form in a disassembly, from its row's declaration's
// name and its width's register ("Addps", "ymm"); null where there is none.
const Function* compiled_pass_of(const Disassembly& code, const std::string& row_type, const std::string& register_name);

}  // namespace simdspeed::machine_code

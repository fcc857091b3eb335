#pragma once

// What the compiler made of a compiled form's loop (kernels/compiled/): read
// from the pass's machine code, its main loop (the loop whose work is on the
// widest vectors, the longest of those) and what it holds. A loop closes with
// a conditional branch back over code that runs round to it: a branch back over
// a return or a jump out of the code joins code before it, as a vector loop's
// remainder may be reached, and closes no loop.

#include <string>
#include <vector>

#include "machine_code/disassembly.h"

namespace simdspeed::machine_code {

struct CompiledLoop {
    // The widest vectors the main loop works on, in bits; 0: not vectorised
    // (its work is on scalars, or it has no loop).
    unsigned vector_bits = 0;
    // The mnemonics of the main loop's vector instructions, each once, in
    // order; none where it is not vectorised.
    std::vector<std::string> instructions;
    // Its stores of whole vectors per iteration into each buffer it stores
    // into: how many vectors of results one iteration makes; 0 where it stores
    // only parts of vectors (the horizontal rows' pairs).
    int unroll = 0;
    // The main loop's instructions, as the disassembler writes them, and
    // where they are in the pass (valid while its disassembly is).
    std::vector<std::string> listing;
    std::vector<const Instruction*> code;
};

CompiledLoop read_compiled_loop(const Function& pass);

// The compiled pass of a form in a disassembly, from its row's declaration's
// name and its width's register ("Addps", "ymm"); null where there is none.
const Function* compiled_pass_of(const Disassembly& code, const std::string& row_type, const std::string& register_name);

}  // namespace simdspeed::machine_code

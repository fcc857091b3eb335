#pragma once

// The lines of objdump's disassembly (-d -C -w), each read as it is laid out:
// a function's first line, an instruction's line, and an instruction's text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine_code/disassembly.h"

namespace simdspeed::machine_code::objdump {

// A function's first line, "0000000000013000 <name>:": its name and address.
bool read_function_header(std::string_view line, Function& function);

// An instruction's line, "   13004:\t48 8b 05 b5 0f 10 00 \tmov    0x100fb5(%rip),%rax": its
// address, the number of its bytes on the line and its text, which is empty on
// a line that holds only the rest of a long instruction's bytes.
struct InstructionLine {
    std::uint64_t address = 0;
    std::size_t bytes = 0;
    std::string_view text;
};

bool read_instruction_line(std::string_view line, InstructionLine& read);

// An instruction's text, "rep stos %al,%es:(%rdi)    # comment": its mnemonic
// without prefixes, its operands without objdump's comment, and the target of
// a direct call or jump.
void read_instruction_text(std::string_view text, Instruction& instruction);

}  // namespace simdspeed::machine_code::objdump

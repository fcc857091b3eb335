#pragma once

// A program's machine code as objdump writes it (-d -C -w): functions by their
// demangled names, each instruction with its address, length and operands. The
// machine-code audit and simdspeed-inspect both read programs through it.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace simdspeed::machine_code {

struct Instruction {
    std::uint64_t address = 0;
    std::size_t length = 0;
    std::string mnemonic;  // without prefixes such as rep or data16
    std::string operands;  // in AT&T order: sources first, destination last
    bool has_target = false;
    std::uint64_t target = 0;  // of a direct call or jump

    std::string text() const { return mnemonic + " " + operands; }
    // The text with every memory operand written as "mem".
    std::string shape() const;
    // The operands, split at the commas outside memory references.
    std::vector<std::string> operand_list() const;
    std::uint64_t end() const { return address + length; }
};

struct Function {
    std::string name;
    std::uint64_t address = 0;
    std::vector<Instruction> code;
};

class Disassembly {
public:
    static Disassembly parse(std::istream& objdump_output);
    // Runs objdump on the executable; an empty disassembly if it cannot.
    static Disassembly of_executable(const std::string& objdump, const std::string& executable);

    const std::vector<Function>& functions() const { return functions_; }
    // A Windows (PE) program: its functions take their arguments in rcx, rdx and
    // r8, not in rdi, rsi and rdx.
    bool windows() const { return windows_; }
    // The function whose demangled name begins with the prefix, not a clone or
    // cold part of it where there is the function itself.
    const Function* named(const std::string& prefix) const;
    // The function whose code holds the address.
    const Function* containing(std::uint64_t address) const;

private:
    // Sorts the functions' positions by name and by address, for named() and containing().
    void index();

    std::vector<Function> functions_;
    bool windows_ = false;
    std::vector<std::size_t> by_name_;
    std::vector<std::size_t> by_address_;  // of the functions that hold code
    bool overlapping_ = false;             // some functions' code shares addresses
};

bool is_memory(const std::string& operand);
// Whether an operand of the instruction is a vector register of any width, or
// an MMX register.
bool uses_vector_register(const Instruction& instruction);
// Whether an operand names the register, as a whole name (%xmm1 is not in %xmm10).
bool mentions(const std::string& operand, const std::string& reg);
bool is_call(const Instruction& instruction);
bool is_jump(const Instruction& instruction);
// A conditional or unconditional direct jump back to an earlier address of its
// function: the closing branch of a loop.
bool is_backward_branch(const Instruction& instruction);
// The instructions of the loop that the backward branch closes: from its target
// to the branch itself.
std::vector<const Instruction*> loop_closed_by(const Function& function, const Instruction& branch);

// Padding that the processor would run through: the nop forms, and xchg of a
// register with itself.
bool is_padding(const Instruction& instruction);

// The function as text, for failure messages.
std::string listing(const Function& function);

// What a shell command writes to its standard output.
std::string output_of(const std::string& command);
// A word for the shell, as it is.
std::string shell_word(const std::string& text);

// An address in hexadecimal, as objdump writes it.
std::string hex(std::uint64_t value);
// An instruction, its address and its function, for messages.
std::string at(const Function& function, const Instruction& instruction);

}  // namespace simdspeed::machine_code

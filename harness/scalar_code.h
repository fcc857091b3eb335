#pragma once

// What the machine-code audit requires of a row's scalar pass, beyond what it
// requires of every row, written in the row's declaration:
//
//   static constexpr ScalarCode scalar_code = ScalarCode{}
//       .shows("^mulss ", "^subss ")          patterns an instruction of the pass must match
//       .never_shows("^rsqrt")               patterns no instruction of the pass may match
//       .work("mulss subss")                 the mnemonics of the step's operations
//       .step(operations(13), reads(1), writes(1));
//
// The patterns are regular expressions (ECMAScript), each matched against one
// instruction as the disassembler writes it in AT&T syntax, with its memory
// operands written "mem": "addss mem,%xmm0", "mov %rax,mem", "shl $0x18,%eax".
// Four placeholders stand for registers of a kind:
//   {gp64}    a 64-bit general-purpose register (%rax, %r9, ...)
//   {gp32}    a 32-bit one (%eax, %r9d, ...)
//   {work64}  what follows an operation's mnemonic when it works on 64-bit
//             registers or memory with no immediate (so that counting a loop
//             is not work): a size suffix, then " %rax,%rdx", " mem,%rax",
//             " %rax,mem" or " %rax" to the end: "^and{work64}" matches
//             "and %rax,%rdx" and "andq mem,%rax", not "and $0x1,%rax"
//   {work32}  the same at 32 bits
//
// The step is all that one scalar step is: the mnemonics of its operations
// (work, as opposed to moving data, comparing or counting the loop), how many
// of them it executes, and how many memory operands it reads and writes
// (constants aside). A row whose last steps are bounded (bounded_scalar_steps)
// gives theirs too. Every scalar loop must be exactly one step of either kind
// per iteration.
//
// A list that is full cannot take another pattern: the declaration then cannot
// be evaluated in a constant, and fails the build.

#include <cstddef>

namespace simdspeed {

struct StepWork {
    int operations = 0;
    int reads = 0;
    int writes = 0;
};

// The three counts of a step, by name.
struct Operations {
    int count;
};
struct Reads {
    int count;
};
struct Writes {
    int count;
};
constexpr Operations operations(int count) { return {count}; }
constexpr Reads reads(int count) { return {count}; }
constexpr Writes writes(int count) { return {count}; }

template <std::size_t Capacity>
struct PatternList {
    const char* patterns[Capacity] = {};
    std::size_t count = 0;

    constexpr void add(const char* pattern) {
        if (count == Capacity) {
            throw "more patterns than the list holds";
        }
        patterns[count++] = pattern;
    }
    constexpr const char* const* begin() const { return patterns; }
    constexpr const char* const* end() const { return patterns + count; }
};

struct ScalarCode {
    PatternList<4> shown;
    PatternList<4> never_shown;
    const char* operation_mnemonics = "";  // blank-separated
    StepWork whole_step;
    StepWork bounded;

    template <class... Pattern>
    constexpr ScalarCode shows(Pattern... patterns) const {
        ScalarCode code = *this;
        (code.shown.add(patterns), ...);
        return code;
    }
    template <class... Pattern>
    constexpr ScalarCode never_shows(Pattern... patterns) const {
        ScalarCode code = *this;
        (code.never_shown.add(patterns), ...);
        return code;
    }
    constexpr ScalarCode work(const char* mnemonics) const {
        ScalarCode code = *this;
        code.operation_mnemonics = mnemonics;
        return code;
    }
    constexpr ScalarCode step(Operations o, Reads r, Writes w) const {
        ScalarCode code = *this;
        code.whole_step = {o.count, r.count, w.count};
        return code;
    }
    constexpr ScalarCode bounded_step(Operations o, Reads r, Writes w) const {
        ScalarCode code = *this;
        code.bounded = {o.count, r.count, w.count};
        return code;
    }
};

}  // namespace simdspeed

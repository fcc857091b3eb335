#pragma once

// Instructions as objdump writes them, each with the set that the audit's
// table (audit/instruction_sets.h) must give it: at least one of every set,
// the forms of one mnemonic at each width, the EVEX forms below 512 bits and
// the MMX forms outside the table, and the instructions that only one of the
// compilers emits in the programs' own code (so that every entry is used, by
// the programs or by a case, whichever compiler built them).

#include <ostream>
#include <string>

#include "audit/instruction_sets.h"

namespace simdspeed::test {

struct InstructionCase {
    const char* text;
    audit::InstructionSet set;
};

inline void PrintTo(const InstructionCase& c, std::ostream* out) { *out << c.text; }

namespace {

constexpr audit::InstructionSet GENERAL = {audit::InstructionSet::general, Extension::sse};
constexpr audit::InstructionSet OUTSIDE = {audit::InstructionSet::outside, Extension::sse};
constexpr audit::InstructionSet in(Extension extension) { return {audit::InstructionSet::in_table, extension}; }

const InstructionCase INSTRUCTION_CASES[] = {
    {"add $0x10,%rax", GENERAL},
    {"movq $0x0,(%rdi)", GENERAL},
    {"jne 1000 <f+0x10>", GENERAL},
    {"cmovge %ecx,%eax", GENERAL},
    {"setg %al", GENERAL},
    {"inc %eax", GENERAL},
    {"sbb %eax,%eax", GENERAL},
    {"andb $0x1,(%rax)", GENERAL},
    {"divq %rcx", GENERAL},
    {"movzwl (%rax),%eax", GENERAL},
    {"stos %rax,%es:(%rdi)", GENERAL},
    {"movsq %ds:(%rsi),%es:(%rdi)", GENERAL},
    {"addps (%rsi,%rax,1),%xmm0", in(Extension::sse)},
    {"movhps %xmm0,(%rax)", in(Extension::sse)},
    {"unpcklps %xmm1,%xmm0", in(Extension::sse)},
    {"psadbw (%rsi,%rax,1),%xmm0", in(Extension::sse2)},
    {"movq %xmm0,%rax", in(Extension::sse2)},
    {"comisd %xmm1,%xmm0", in(Extension::sse2)},
    {"maxpd %xmm1,%xmm0", in(Extension::sse2)},
    {"minpd %xmm1,%xmm0", in(Extension::sse2)},
    {"minsd %xmm1,%xmm0", in(Extension::sse2)},
    {"punpcklqdq %xmm1,%xmm0", in(Extension::sse2)},
    {"pshufd $0x44,%xmm0,%xmm0", in(Extension::sse2)},
    {"shufpd $0x1,%xmm1,%xmm0", in(Extension::sse2)},
    {"xorpd %xmm1,%xmm0", in(Extension::sse2)},
    {"haddps %xmm1,%xmm0", in(Extension::sse3)},
    {"movsldup %xmm0,%xmm0", in(Extension::sse3)},
    {"vzeroupper", in(Extension::avx)},
    {"vpsadbw %xmm1,%xmm0,%xmm0", in(Extension::avx)},
    {"vaddps (%rsi,%rax,1),%ymm0,%ymm0", in(Extension::avx)},
    {"vmovdqa %ymm0,(%rdi,%rax,1)", in(Extension::avx)},
    {"vpsadbw (%rsi,%rax,1),%ymm0,%ymm0", in(Extension::avx2)},
    {"vaddps (%rsi,%rax,1),%zmm0,%zmm0", in(Extension::avx512f)},
    {"vrcp14ps (%rdi,%rax,1),%zmm0", in(Extension::avx512f)},
    {"vpsadbw (%rsi,%rax,1),%zmm0,%zmm0", in(Extension::avx512bw)},
    {"vandps (%rsi,%rax,1),%zmm0,%zmm0", in(Extension::avx512dq)},
    {"popcnt %rax,%rcx", OUTSIDE},
    {"pshufb %xmm1,%xmm0", OUTSIDE},
    {"vfmadd231ps %xmm1,%xmm2,%xmm0", OUTSIDE},
    {"vhaddps %zmm1,%zmm0,%zmm0", OUTSIDE},
    {"vaddps %xmm17,%xmm0,%xmm0", OUTSIDE},
    {"vmovdqa64 %ymm0,(%rdi)", OUTSIDE},
    {"vpcmpeqd %ymm1,%ymm0,%k1", OUTSIDE},
    {"paddq %mm1,%mm0", OUTSIDE},
};

// A case's instruction, as the audit reads it.
inline machine_code::Instruction instruction_of(const InstructionCase& c) {
    const std::string text = c.text;
    const std::size_t blank = text.find(' ');
    machine_code::Instruction instruction;
    instruction.mnemonic = text.substr(0, blank);
    instruction.operands = blank == std::string::npos ? "" : text.substr(blank + 1);
    return instruction;
}

}  // namespace
}  // namespace simdspeed::test

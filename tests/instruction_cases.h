/*
 * Pairs instruction texts in AT&T syntax with the classification expected for them, and splits
 * such a text into the mnemonic and operands that the audit works on. INSTRUCTION_CASES holds the
 * data, with its expected values built by GENERAL, OUTSIDE and in(), so that an entry fits on one
 * line. instruction_of turns an entry into a machine_code::Instruction, whose classification can
 * then be compared with the entry's set, and PrintTo makes a failing entry readable. Everything
 * here is constant and the entries do not depend on one another, so their order carries no
 * meaning.
 */
#pragma once

// Instructions as objdump writes them, each with the set that the audit's
// table (audit/instruction_sets.h) must give it: at least one of every set,
// the forms of one mnemonic at each width, the EVEX forms below 512 bits
// (AVX-512VL's where the mnemonic has a 512-bit form), the MMX forms outside
// the table, and the instructions that only one of the
// compilers emits in the programs' own code (so that every entry is used, by
// the programs or by a case, whichever compiler built them).

#include <ostream>
#include <string>

#include "audit/instruction_sets.h"

namespace simdspeed::test {

// Holds a pointer to the text, not a copy; the entries below use string literals, which live as
// long as the program, so copying a case is cheap and its text stays valid.
struct InstructionCase {
    const char* text;
    // The expected answer, stated by hand for each text rather than computed from the table, so
    // that a wrong entry in the table shows up as a difference.
    audit::InstructionSet set;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print a case, so
// it has to stay in the namespace of InstructionCase. Without it a failure would show the bytes of
// the struct instead of the instruction.
inline void PrintTo(const InstructionCase& c, std::ostream* out) { *out << c.text; }

namespace {

// Ordinary integer, branch, string and system instructions. The sse beside it says nothing about
// the instruction: "add $0x10,%rax" carries it as well.
constexpr audit::InstructionSet GENERAL = {audit::InstructionSet::general, Extension::sse};
// Instructions that belong to an extension the table does not allow. Working on general registers
// does not make an instruction GENERAL: "lzcnt %eax,%ecx" and "bzhi %eax,%ecx,%edx" are expected
// here. As with GENERAL, the sse has no meaning.
constexpr audit::InstructionSet OUTSIDE = {audit::InstructionSet::outside, Extension::sse};
// The one form in which the extension counts: the instruction is in the table, under the given
// extension.
constexpr audit::InstructionSet in(Extension extension) { return {audit::InstructionSet::in_table, extension}; }

// The mnemonic alone does not settle the set, so several appear more than once. vpsadbw is avx on
// xmm, avx2 on ymm and avx512bw on zmm; vaddps is avx on ymm, avx512f on zmm and avx512vl with
// xmm17, a register that only the EVEX encoding reaches. movq is GENERAL when it stores a constant
// to memory and sse2 when it reads %xmm0. A new case should keep the operands that decide its set,
// since shortening them can change the right answer.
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
    {"andnpd %xmm1,%xmm0", in(Extension::sse2)},
    {"andpd %xmm1,%xmm0", in(Extension::sse2)},
    {"orpd %xmm1,%xmm0", in(Extension::sse2)},
    {"cvttsd2si %xmm0,%eax", in(Extension::sse2)},
    {"ucomiss %xmm1,%xmm0", in(Extension::sse)},
    {"comiss %xmm1,%xmm0", in(Extension::sse)},
    {"maxps %xmm1,%xmm0", in(Extension::sse)},
    {"maxss %xmm1,%xmm0", in(Extension::sse)},
    {"minps %xmm1,%xmm0", in(Extension::sse)},
    {"minss %xmm1,%xmm0", in(Extension::sse)},
    {"shufps %xmm1,%xmm0", in(Extension::sse)},
    {"unpckhps %xmm1,%xmm0", in(Extension::sse)},
    {"movlps (%rax),%xmm0", in(Extension::sse)},
    {"movhlps %xmm1,%xmm0", in(Extension::sse)},
    {"movlhps %xmm1,%xmm0", in(Extension::sse)},
    {"movmskps %xmm0,%eax", in(Extension::sse)},
    {"movmskpd %xmm0,%eax", in(Extension::sse2)},
    {"movlpd (%rax),%xmm0", in(Extension::sse2)},
    {"sqrtpd %xmm1,%xmm0", in(Extension::sse2)},
    {"sqrtsd %xmm1,%xmm0", in(Extension::sse2)},
    {"pand %xmm1,%xmm0", in(Extension::sse2)},
    {"pandn %xmm1,%xmm0", in(Extension::sse2)},
    {"por %xmm1,%xmm0", in(Extension::sse2)},
    {"paddb %xmm1,%xmm0", in(Extension::sse2)},
    {"paddw %xmm1,%xmm0", in(Extension::sse2)},
    {"paddd %xmm1,%xmm0", in(Extension::sse2)},
    {"psubb %xmm1,%xmm0", in(Extension::sse2)},
    {"psubw %xmm1,%xmm0", in(Extension::sse2)},
    {"psubd %xmm1,%xmm0", in(Extension::sse2)},
    {"pcmpeqb %xmm1,%xmm0", in(Extension::sse2)},
    {"pcmpeqw %xmm1,%xmm0", in(Extension::sse2)},
    {"pcmpeqd %xmm1,%xmm0", in(Extension::sse2)},
    {"pcmpgtb %xmm1,%xmm0", in(Extension::sse2)},
    {"pcmpgtw %xmm1,%xmm0", in(Extension::sse2)},
    {"pcmpgtd %xmm1,%xmm0", in(Extension::sse2)},
    {"psllq %xmm1,%xmm0", in(Extension::sse2)},
    {"psllw %xmm1,%xmm0", in(Extension::sse2)},
    {"psrlq %xmm1,%xmm0", in(Extension::sse2)},
    {"psrlw %xmm1,%xmm0", in(Extension::sse2)},
    {"psraw %xmm1,%xmm0", in(Extension::sse2)},
    {"psrad %xmm1,%xmm0", in(Extension::sse2)},
    {"punpckhbw %xmm1,%xmm0", in(Extension::sse2)},
    {"pmovmskb %xmm0,%eax", in(Extension::sse2)},
    {"pshuflw $0x1b,%xmm1,%xmm0", in(Extension::sse2)},
    {"pshufhw $0x1b,%xmm1,%xmm0", in(Extension::sse2)},
    {"pinsrw $0x1,%eax,%xmm0", in(Extension::sse2)},
    {"pextrw $0x1,%xmm0,%eax", in(Extension::sse2)},
    {"pmullw %xmm1,%xmm0", in(Extension::sse2)},
    {"pmaxsw %xmm1,%xmm0", in(Extension::sse2)},
    {"pminsw %xmm1,%xmm0", in(Extension::sse2)},
    {"pmaxub %xmm1,%xmm0", in(Extension::sse2)},
    {"pminub %xmm1,%xmm0", in(Extension::sse2)},
    {"movdqu (%rax),%xmm0", in(Extension::sse2)},
    {"movhpd %xmm0,(%rax)", in(Extension::sse2)},
    {"movupd (%rax),%xmm0", in(Extension::sse2)},
    {"punpckldq %xmm1,%xmm0", in(Extension::sse2)},
    {"pxor %xmm1,%xmm0", in(Extension::sse2)},
    {"unpckhpd %xmm1,%xmm0", in(Extension::sse2)},
    {"unpcklpd %xmm1,%xmm0", in(Extension::sse2)},
    {"movapd %xmm1,%xmm0", in(Extension::sse2)},
    {"movd %eax,%xmm0", in(Extension::sse2)},
    {"movdqa %xmm1,%xmm0", in(Extension::sse2)},
    {"ucomisd %xmm1,%xmm0", in(Extension::sse2)},
    {"cvtsi2sd %rax,%xmm0", in(Extension::sse2)},
    {"movsd (%rax),%xmm0", in(Extension::sse2)},
    {"cmpeqps %xmm1,%xmm0", in(Extension::sse2)},
    {"cmpltsd %xmm1,%xmm0", in(Extension::sse2)},
    {"cmpless %xmm1,%xmm0", in(Extension::sse2)},
    {"cmpunordpd %xmm1,%xmm0", in(Extension::sse2)},
    {"cmpneqsd %xmm1,%xmm0", in(Extension::sse2)},
    {"cmpnltsd %xmm1,%xmm0", in(Extension::sse2)},
    {"cmpnlesd %xmm1,%xmm0", in(Extension::sse2)},
    {"cmpordps %xmm1,%xmm0", in(Extension::sse2)},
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
    {"vaddps %xmm17,%xmm0,%xmm0", in(Extension::avx512vl)},
    {"vpsubq %ymm1,%ymm0,%ymm0{%k1}", in(Extension::avx512vl)},
    {"vmovdqa64 %ymm0,(%rdi)", OUTSIDE},
    {"vpcmpeqd %ymm1,%ymm0,%k1", OUTSIDE},
    {"paddq %mm1,%mm0", OUTSIDE},
    {"andn %eax,%ecx,%edx", OUTSIDE},
    {"bextr %eax,%ecx,%edx", OUTSIDE},
    {"blsi %eax,%ecx", OUTSIDE},
    {"blsmsk %eax,%ecx", OUTSIDE},
    {"blsr %eax,%ecx", OUTSIDE},
    {"bzhi %eax,%ecx,%edx", OUTSIDE},
    {"lzcnt %eax,%ecx", OUTSIDE},
    {"tzcnt %eax,%ecx", OUTSIDE},
    {"pdep %eax,%ecx,%edx", OUTSIDE},
    {"pext %eax,%ecx,%edx", OUTSIDE},
    {"mulx %eax,%ecx,%edx", OUTSIDE},
    {"rorx $0x3,%eax,%ecx", OUTSIDE},
    {"sarx %eax,%ecx,%edx", OUTSIDE},
    {"shlx %eax,%ecx,%edx", OUTSIDE},
    {"shrx %eax,%ecx,%edx", OUTSIDE},
    {"adcx %eax,%ecx", OUTSIDE},
    {"adox %eax,%ecx", OUTSIDE},
    {"movbe (%rax),%ecx", OUTSIDE},
    {"crc32l %eax,%ecx", OUTSIDE},
    {"kmovw %k1,%eax", OUTSIDE},
    {"rdtsc", GENERAL},
    {"lfence", GENERAL},
    {"cvtsi2sdl %eax,%xmm0", in(Extension::sse2)},
};

// A case's instruction, as the audit reads it.
inline machine_code::Instruction instruction_of(const InstructionCase& c) {
    const std::string text = c.text;
    // Only the first blank separates the two parts. "jne 1000 <f+0x10>" splits at index 3 into
    // "jne" and "1000 <f+0x10>", whose own blank stays in the operands.
    const std::size_t blank = text.find(' ');
    machine_code::Instruction instruction;
    // With no blank in the text, blank is npos and substr takes the whole of it, so "vzeroupper"
    // becomes the mnemonic unchanged.
    instruction.mnemonic = text.substr(0, blank);
    // The test for npos is needed: npos + 1 wraps round to 0, and substr(0) would repeat
    // "vzeroupper" as its own operands instead of leaving them empty.
    instruction.operands = blank == std::string::npos ? "" : text.substr(blank + 1);
    return instruction;
}

}  // namespace
}  // namespace simdspeed::test

#include "audit/instruction_sets.h"

#include <regex>

namespace simdspeed::audit {

namespace {

// The table's columns: general, no (no such form: outside the table) and the
// extensions by their names.
namespace sets {
constexpr InstructionSet general = {InstructionSet::general, Extension::sse};
constexpr InstructionSet no = {InstructionSet::outside, Extension::sse};
#define SIMDSPEED_INSTRUCTION_SET_OF(name, ...) \
    constexpr InstructionSet name = {InstructionSet::in_table, Extension::name};
SIMDSPEED_EXTENSIONS(SIMDSPEED_INSTRUCTION_SET_OF)
#undef SIMDSPEED_INSTRUCTION_SET_OF
}  // namespace sets

// X(mnemonic, without a vector register, with XMM, with YMM, with ZMM)
//
// The VEX forms of the SSE instructions are AVX's at 128 and 256 bits, but for
// the integer ones at 256 bits, which are AVX2's; their EVEX forms at 512 bits
// are AVX-512F's, or BW's (bytes and words) or DQ's (the bitwise logic of
// floating-point elements).
#define SIMDSPEED_INSTRUCTIONS(X)                                 \
    /* general purpose */                                         \
    X("add", general, no, no, no)                                 \
    X("addl", general, no, no, no)                                \
    X("addq", general, no, no, no)                                \
    X("and", general, no, no, no)                                 \
    X("andb", general, no, no, no)                                \
    X("bsr", general, no, no, no)                                 \
    X("bt", general, no, no, no)                                  \
    X("call", general, no, no, no)                                \
    X("cmov*", general, no, no, no)                               \
    X("cmp", general, no, no, no)                                 \
    X("cmpb", general, no, no, no)                                \
    X("cmpl", general, no, no, no)                                \
    X("cmpq", general, no, no, no)                                \
    X("cpuid", general, no, no, no)                               \
    X("cqto", general, no, no, no)                                \
    X("dec", general, no, no, no)                                 \
    X("div", general, no, no, no)                                 \
    X("divq", general, no, no, no)                                \
    X("idiv", general, no, no, no)                                \
    X("imul", general, no, no, no)                                \
    X("inc", general, no, no, no)                                 \
    X("j*", general, no, no, no)                                  \
    X("lea", general, no, no, no)                                 \
    X("mov", general, no, no, no)                                 \
    X("movabs", general, no, no, no)                              \
    X("movb", general, no, no, no)                                \
    X("movl", general, no, no, no)                                \
    X("movslq", general, no, no, no)                              \
    X("movsq", general, no, no, no)                               \
    X("movw", general, no, no, no)                                \
    X("movzbl", general, no, no, no)                              \
    X("movzwl", general, no, no, no)                              \
    X("mul", general, no, no, no)                                 \
    X("neg", general, no, no, no)                                 \
    X("nop*", general, no, no, no)                                \
    X("not", general, no, no, no)                                 \
    X("or", general, no, no, no)                                  \
    X("pop", general, no, no, no)                                 \
    X("push", general, no, no, no)                                \
    X("ret", general, no, no, no)                                 \
    X("sar", general, no, no, no)                                 \
    X("sbb", general, no, no, no)                                 \
    X("set*", general, no, no, no)                                \
    X("shl", general, no, no, no)                                 \
    X("shr", general, no, no, no)                                 \
    X("stos", general, no, no, no)                                \
    X("sub", general, no, no, no)                                 \
    X("test", general, no, no, no)                                \
    X("testb", general, no, no, no)                               \
    X("xadd", general, no, no, no)                                \
    X("xchg", general, no, no, no)                                \
    X("xgetbv", general, no, no, no)                              \
    X("xor", general, no, no, no)                                 \
    /* SSE */                                                     \
    X("addps", no, sse, no, no)                                   \
    X("addss", no, sse, no, no)                                   \
    X("andnps", no, sse, no, no)                                  \
    X("andps", no, sse, no, no)                                   \
    X("divps", no, sse, no, no)                                   \
    X("divss", no, sse, no, no)                                   \
    X("movaps", no, sse, no, no)                                  \
    X("movhps", no, sse, no, no)                                  \
    X("movss", no, sse, no, no)                                   \
    X("movups", no, sse, no, no)                                  \
    X("mulps", no, sse, no, no)                                   \
    X("mulss", no, sse, no, no)                                   \
    X("orps", no, sse, no, no)                                    \
    X("rcpps", no, sse, no, no)                                   \
    X("rsqrtps", no, sse, no, no)                                 \
    X("sqrtps", no, sse, no, no)                                  \
    X("sqrtss", no, sse, no, no)                                  \
    X("subps", no, sse, no, no)                                   \
    X("subss", no, sse, no, no)                                   \
    X("unpcklps", no, sse, no, no)                                \
    X("xorps", no, sse, no, no)                                   \
    /* SSE2; movq of general-purpose registers and memory alone */ \
    X("addpd", no, sse2, no, no)                                  \
    X("addsd", no, sse2, no, no)                                  \
    X("comisd", no, sse2, no, no)                                 \
    X("cvtsi2sd", no, sse2, no, no)                               \
    X("cvtsi2sdl", no, sse2, no, no)                              \
    X("divpd", no, sse2, no, no)                                  \
    X("divsd", no, sse2, no, no)                                  \
    X("maxpd", no, sse2, no, no)                                  \
    X("maxsd", no, sse2, no, no)                                  \
    X("minpd", no, sse2, no, no)                                  \
    X("minsd", no, sse2, no, no)                                  \
    X("movapd", no, sse2, no, no)                                 \
    X("movd", no, sse2, no, no)                                   \
    X("movdqa", no, sse2, no, no)                                 \
    X("movdqu", no, sse2, no, no)                                 \
    X("movhpd", no, sse2, no, no)                                 \
    X("movq", general, sse2, no, no)                              \
    X("movsd", no, sse2, no, no)                                  \
    X("movupd", no, sse2, no, no)                                 \
    X("mulpd", no, sse2, no, no)                                  \
    X("mulsd", no, sse2, no, no)                                  \
    X("paddq", no, sse2, no, no)                                  \
    X("pmuludq", no, sse2, no, no)                                \
    X("psadbw", no, sse2, no, no)                                 \
    X("pshufd", no, sse2, no, no)                                 \
    X("pslld", no, sse2, no, no)                                  \
    X("pslldq", no, sse2, no, no)                                 \
    X("psrld", no, sse2, no, no)                                  \
    X("psrldq", no, sse2, no, no)                                 \
    X("psubq", no, sse2, no, no)                                  \
    X("punpckldq", no, sse2, no, no)                              \
    X("punpcklqdq", no, sse2, no, no)                             \
    X("pxor", no, sse2, no, no)                                   \
    X("shufpd", no, sse2, no, no)                                 \
    X("subpd", no, sse2, no, no)                                  \
    X("subsd", no, sse2, no, no)                                  \
    X("ucomisd", no, sse2, no, no)                                \
    X("unpckhpd", no, sse2, no, no)                               \
    X("unpcklpd", no, sse2, no, no)                               \
    X("xorpd", no, sse2, no, no)                                  \
    /* SSE3 */                                                    \
    X("haddpd", no, sse3, no, no)                                 \
    X("haddps", no, sse3, no, no)                                 \
    X("hsubpd", no, sse3, no, no)                                 \
    X("hsubps", no, sse3, no, no)                                 \
    X("movsldup", no, sse3, no, no)                               \
    /* the VEX and EVEX forms */                                  \
    X("vaddpd", no, avx, avx, avx512f)                            \
    X("vaddps", no, avx, avx, avx512f)                            \
    X("vandnps", no, avx, avx, avx512dq)                          \
    X("vandps", no, avx, avx, avx512dq)                           \
    X("vdivpd", no, avx, avx, avx512f)                            \
    X("vdivps", no, avx, avx, avx512f)                            \
    X("vhaddpd", no, avx, avx, no)                                \
    X("vhaddps", no, avx, avx, no)                                \
    X("vhsubpd", no, avx, avx, no)                                \
    X("vhsubps", no, avx, avx, no)                                \
    X("vmovapd", no, avx, avx, avx512f)                           \
    X("vmovaps", no, avx, avx, avx512f)                           \
    X("vmovdqa", no, avx, avx, no)                                \
    X("vmovdqa64", no, no, no, avx512f)                           \
    X("vmovsd", no, avx, no, no)                                  \
    X("vmulpd", no, avx, avx, avx512f)                            \
    X("vmulps", no, avx, avx, avx512f)                            \
    X("vorps", no, avx, avx, avx512dq)                            \
    X("vpaddq", no, avx, avx2, avx512f)                           \
    X("vpmuludq", no, avx, avx2, avx512f)                         \
    X("vpsadbw", no, avx, avx2, avx512bw)                         \
    X("vpslldq", no, avx, avx2, avx512bw)                         \
    X("vpsrldq", no, avx, avx2, avx512bw)                         \
    X("vpsubq", no, avx, avx2, avx512f)                           \
    X("vrcp14ps", no, no, no, avx512f)                            \
    X("vrcpps", no, avx, avx, no)                                 \
    X("vrsqrt14ps", no, no, no, avx512f)                          \
    X("vrsqrtps", no, avx, avx, no)                               \
    X("vsqrtps", no, avx, avx, avx512f)                           \
    X("vsubpd", no, avx, avx, avx512f)                            \
    X("vsubps", no, avx, avx, avx512f)                            \
    X("vxorps", no, avx, avx, avx512dq)                           \
    X("vzeroupper", avx, no, no, no)

#define SIMDSPEED_INSTRUCTION_ENTRY(mnemonic, without_vector, xmm, ymm, zmm) \
    {mnemonic, sets::without_vector, sets::xmm, sets::ymm, sets::zmm},

bool mentions_register(const machine_code::Instruction& instruction, const char* kind) {
    return instruction.operands.find(kind) != std::string::npos;
}

}  // namespace

bool operator==(const InstructionSet& x, const InstructionSet& y) {
    return x.kind == y.kind && (x.kind != InstructionSet::in_table || x.extension == y.extension);
}

bool operator!=(const InstructionSet& x, const InstructionSet& y) { return !(x == y); }

std::string name_of(const InstructionSet& set) {
    switch (set.kind) {
    case InstructionSet::general:
        return "general purpose";
    case InstructionSet::in_table:
        return info_of(set.extension).name;
    case InstructionSet::outside:
        break;
    }
    return "outside the table";
}

std::vector<InstructionSet> every_instruction_set() {
    std::vector<InstructionSet> all = {sets::general};
    for (const ExtensionInfo& extension : EXTENSIONS) {
        all.push_back({InstructionSet::in_table, extension.extension});
    }
    all.push_back(sets::no);
    return all;
}

const std::vector<InstructionEntry>& instruction_table() {
    static const std::vector<InstructionEntry> table = {SIMDSPEED_INSTRUCTIONS(SIMDSPEED_INSTRUCTION_ENTRY)};
    return table;
}

bool entry_holds(const InstructionEntry& entry, const std::string& mnemonic) {
    const std::string name = entry.mnemonic;
    if (!name.empty() && name.back() == '*') {
        return mnemonic.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0;
    }
    return mnemonic == name;
}

InstructionSet instruction_set_of(const machine_code::Instruction& instruction) {
    static const std::regex mmx(R"(%mm[0-7]\b)");
    static const std::regex evex_only(R"(%[xy]mm(1[6-9]|2[0-9]|3[01])\b|%k[0-7]\b)");
    const bool zmm = mentions_register(instruction, "%zmm");
    const bool ymm = mentions_register(instruction, "%ymm");
    const bool xmm = mentions_register(instruction, "%xmm");
    if (std::regex_search(instruction.operands, mmx) ||
        ((xmm || ymm) && !zmm && std::regex_search(instruction.operands, evex_only))) {
        return sets::no;
    }
    for (const InstructionEntry& entry : instruction_table()) {
        if (entry_holds(entry, instruction.mnemonic)) {
            return zmm ? entry.zmm : ymm ? entry.ymm : xmm ? entry.xmm : entry.without_vector;
        }
    }
    return sets::no;
}

}  // namespace simdspeed::audit

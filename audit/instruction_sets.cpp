/*
 * Sorts a disassembled instruction into one of the audit's instruction sets: general purpose, one
 * of the known extensions, or outside the table. The mnemonic picks an entry from a fixed table,
 * and the widest vector register among the operands picks the column of that entry. Two things can
 * override the column: an MMX register, and a register that only EVEX can encode below 512 bits.
 * The table is one macro list, expanded once into a vector that is searched from the top, so the
 * order of its rows is part of its meaning. Nothing but that vector and two compiled patterns is
 * kept between calls.
 */
#include "audit/instruction_sets.h"

#include <regex>
#include <string_view>

namespace simdspeed::audit {

namespace {

// The table's columns: general, no (no such form: outside the table) and the
// extensions by their names.
namespace sets {
// The extension here and in the next constant is only a filler for the field: neither comparison
// nor naming looks at it unless the kind is in_table. The constants have short names because the
// table's cells are these very identifiers, looked up in this namespace.
constexpr InstructionSet general = {InstructionSet::general, Extension::sse};
// Marks a cell whose form does not exist or that no row may use. The lookup hands it back like any
// other cell, so an instruction can be named in the table and still come out as outside it, as
// popcnt does.
constexpr InstructionSet no = {InstructionSet::outside, Extension::sse};
// Takes the first argument of each item in the extension list and ignores the rest, so the list
// can carry further columns without a change here. For an item whose first argument is avx2 it
// defines sets::avx2, of kind in_table with Extension::avx2.
#define SIMDSPEED_INSTRUCTION_SET_OF(name, ...) \
    constexpr InstructionSet name = {InstructionSet::in_table, Extension::name};
// Makes one constant for each extension in the list, so a table cell can only name an extension
// that the list holds: a misspelt or unlisted one fails to compile rather than being misread at
// run time.
SIMDSPEED_EXTENSIONS(SIMDSPEED_INSTRUCTION_SET_OF)
#undef SIMDSPEED_INSTRUCTION_SET_OF
}  // namespace sets

// X(mnemonic, without a vector register, with XMM, with YMM, with ZMM)
//
// An instruction without a vector register is general purpose unless the table
// names it: it names those of the extensions that work on general-purpose or
// mask registers (BMI1, BMI2, LZCNT, POPCNT, ADX, MOVBE, SSE4.2's CRC32,
// AVX-512's mask instructions), all outside but the mask instructions that the
// compiled forms' AVX-512 code uses.
//
// The VEX forms of the SSE instructions are AVX's at 128 and 256 bits, but for
// the integer ones at 256 bits, which are AVX2's; their EVEX forms at 512 bits
// are AVX-512F's, or BW's (bytes and words) or DQ's (the bitwise logic of
// floating-point elements).
#define SIMDSPEED_INSTRUCTIONS(X)                                 \
    /* general-purpose registers, of extensions no row needs */  \
    X("andn", no, no, no, no)                                     \
    X("bextr", no, no, no, no)                                    \
    X("blsi", no, no, no, no)                                     \
    X("blsmsk", no, no, no, no)                                   \
    X("blsr", no, no, no, no)                                     \
    X("bzhi", no, no, no, no)                                     \
    X("lzcnt", no, no, no, no)                                    \
    X("tzcnt", no, no, no, no)                                    \
    X("popcnt", no, no, no, no)                                   \
    X("pdep", no, no, no, no)                                     \
    X("pext", no, no, no, no)                                     \
    X("mulx", no, no, no, no)                                     \
    X("rorx", no, no, no, no)                                     \
    X("sarx", no, no, no, no)                                     \
    X("shlx", no, no, no, no)                                     \
    X("shrx", no, no, no, no)                                     \
    X("adcx", no, no, no, no)                                     \
    X("adox", no, no, no, no)                                     \
    X("movbe", no, no, no, no)                                    \
    X("crc32*", no, no, no, no)                                   \
    /* the mask instructions of the compiled forms' AVX-512 code */ \
    X("kxnorw", avx512f, no, no, no)                              \
    X("kmovd", avx512bw, no, no, no)                              \
    X("k*", no, no, no, no)                                       \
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
    /* baseline SSE and SSE2 that compilers emit outside the rows */ \
    X("cmpeq*", no, sse2, no, no)                             \
    X("cmplt*", no, sse2, no, no)                             \
    X("cmple*", no, sse2, no, no)                             \
    X("cmpunord*", no, sse2, no, no)                          \
    X("cmpneq*", no, sse2, no, no)                            \
    X("cmpnlt*", no, sse2, no, no)                            \
    X("cmpnle*", no, sse2, no, no)                            \
    X("cmpord*", no, sse2, no, no)                            \
    X("andnpd", no, sse2, no, no)                             \
    X("andpd", no, sse2, no, no)                              \
    X("orpd", no, sse2, no, no)                               \
    X("cvt*", no, sse2, no, no)                               \
    X("ucomiss", no, sse, no, no)                             \
    X("comiss", no, sse, no, no)                              \
    X("maxps", no, sse, no, no)                               \
    X("maxss", no, sse, no, no)                               \
    X("minps", no, sse, no, no)                               \
    X("minss", no, sse, no, no)                               \
    X("shufps", no, sse, no, no)                              \
    X("unpckhps", no, sse, no, no)                            \
    X("movlps", no, sse, no, no)                              \
    X("movhlps", no, sse, no, no)                             \
    X("movlhps", no, sse, no, no)                             \
    X("movmskps", no, sse, no, no)                            \
    X("ldmxcsr", sse, no, no, no)                             \
    X("stmxcsr", sse, no, no, no)                             \
    X("movmskpd", no, sse2, no, no)                           \
    X("movlpd", no, sse2, no, no)                             \
    X("sqrtpd", no, sse2, no, no)                             \
    X("sqrtsd", no, sse2, no, no)                             \
    X("pand", no, sse2, no, no)                               \
    X("pandn", no, sse2, no, no)                              \
    X("por", no, sse2, no, no)                                \
    X("paddb", no, sse2, no, no)                              \
    X("paddw", no, sse2, no, no)                              \
    X("paddd", no, sse2, no, no)                              \
    X("psubb", no, sse2, no, no)                              \
    X("psubw", no, sse2, no, no)                              \
    X("psubd", no, sse2, no, no)                              \
    X("pcmpeqb", no, sse2, no, no)                            \
    X("pcmpeqw", no, sse2, no, no)                            \
    X("pcmpeqd", no, sse2, no, no)                            \
    X("pcmpgtb", no, sse2, no, no)                            \
    X("pcmpgtw", no, sse2, no, no)                            \
    X("pcmpgtd", no, sse2, no, no)                            \
    X("psllq", no, sse2, no, no)                              \
    X("psllw", no, sse2, no, no)                              \
    X("psrlq", no, sse2, no, no)                              \
    X("psrlw", no, sse2, no, no)                              \
    X("psraw", no, sse2, no, no)                              \
    X("psrad", no, sse2, no, no)                              \
    X("punpck*", no, sse2, no, no)                            \
    X("pmovmskb", no, sse2, no, no)                           \
    X("pshuflw", no, sse2, no, no)                            \
    X("pshufhw", no, sse2, no, no)                            \
    X("pinsrw", no, sse2, no, no)                             \
    X("pextrw", no, sse2, no, no)                             \
    X("pmullw", no, sse2, no, no)                             \
    X("pmaxsw", no, sse2, no, no)                             \
    X("pminsw", no, sse2, no, no)                             \
    X("pmaxub", no, sse2, no, no)                             \
    X("pminub", no, sse2, no, no)                             \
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
    X("vmovups", no, avx, avx, avx512f)                       \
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
    X("vzeroupper", avx, no, no, no)                              \
    /* what the compilers make of the compiled forms (kernels/compiled/): */ \
    /* VEX and EVEX forms of the rows' own work, moves and shuffles; the */ \
    /* EVEX-only ones below 512 bits are AVX-512VL's */              \
    X("movshdup", no, sse3, no, no)                               \
    X("vaddss", no, avx, no, no)                                  \
    X("vaddsd", no, avx, no, no)                                  \
    X("vsubss", no, avx, no, no)                                  \
    X("vsubsd", no, avx, no, no)                                  \
    X("vmulss", no, avx, no, no)                                  \
    X("vmulsd", no, avx, no, no)                                  \
    X("vdivss", no, avx, no, no)                                  \
    X("vdivsd", no, avx, no, no)                                  \
    X("vsqrtss", no, avx, no, no)                                 \
    X("vmovss", no, avx, no, no)                                  \
    X("vmovd", no, avx, no, no)                                   \
    X("vmovq", no, avx, no, no)                                   \
    X("vmovhpd", no, avx, no, no)                                 \
    X("vmovlpd", no, avx, no, no)                                 \
    X("vextractps", no, avx, no, no)                              \
    X("vpextrd", no, avx, no, no)                                 \
    X("vpinsrd", no, avx, no, no)                                 \
    X("vmovups", no, avx, avx, avx512f)                           \
    X("vbroadcastss", no, avx, avx, avx512f)                      \
    X("vpshufb", no, avx, avx2, avx512bw)                         \
    X("vmovupd", no, avx, avx, avx512f)                           \
    X("vmovdqu", no, avx, avx, no)                                \
    X("vmovdqu32", no, avx512vl, avx512vl, avx512f)               \
    X("vmovdqu64", no, avx512vl, avx512vl, avx512f)               \
    X("vmovdqa32", no, avx512vl, avx512vl, avx512f)               \
    X("vxorpd", no, avx, avx, avx512dq)                           \
    X("vshufps", no, avx, avx, avx512f)                           \
    X("vunpckhpd", no, avx, avx, avx512f)                         \
    X("vunpcklpd", no, avx, avx, avx512f)                         \
    X("vblendps", no, avx, avx, no)                               \
    X("vextractf128", no, no, avx, no)                            \
    X("vpand", no, avx, avx2, no)                                 \
    X("vpandn", no, avx, avx2, no)                                \
    X("vpor", no, avx, avx2, no)                                  \
    X("vpxor", no, avx, avx2, no)                                 \
    X("vpcmpeqd", no, avx, avx2, no)                              \
    X("vpblendw", no, avx, avx2, no)                              \
    X("vpblendd", no, avx2, avx2, no)                             \
    X("vpbroadcastd", no, avx2, avx2, avx512f)                    \
    X("vpmulld", no, avx, avx2, avx512f)                          \
    X("vpslld", no, avx, avx2, avx512f)                           \
    X("vpsrld", no, avx, avx2, avx512f)                           \
    X("vpsubd", no, avx, avx2, avx512f)                           \
    X("vpshufd", no, avx, avx2, avx512f)                          \
    X("vpunpckhdq", no, avx, avx2, avx512f)                       \
    X("vpunpckldq", no, avx, avx2, avx512f)                       \
    X("vpunpcklqdq", no, avx, avx2, avx512f)                      \
    X("vextracti128", no, no, avx2, no)                           \
    X("vinserti128", no, no, avx2, no)                            \
    X("vperm2i128", no, no, avx2, no)                             \
    X("vpermd", no, no, avx2, avx512f)                            \
    X("vpermq", no, no, avx2, avx512f)                            \
    X("vpermpd", no, no, avx2, avx512f)                           \
    X("vpandq", no, avx512vl, avx512vl, avx512f)                  \
    X("vpandnq", no, avx512vl, avx512vl, avx512f)                 \
    X("vpord", no, avx512vl, avx512vl, avx512f)                   \
    X("vporq", no, avx512vl, avx512vl, avx512f)                   \
    X("vpxorq", no, avx512vl, avx512vl, avx512f)                  \
    X("valignd", no, avx512vl, avx512vl, avx512f)                 \
    X("valignq", no, avx512vl, avx512vl, avx512f)                 \
    X("vpermi2d", no, avx512vl, avx512vl, avx512f)                \
    X("vpermi2ps", no, avx512vl, avx512vl, avx512f)               \
    X("vpermi2pd", no, avx512vl, avx512vl, avx512f)               \
    X("vpermt2d", no, avx512vl, avx512vl, avx512f)                \
    X("vpermt2ps", no, avx512vl, avx512vl, avx512f)               \
    X("vpermt2pd", no, avx512vl, avx512vl, avx512f)               \
    X("vextractf32x4", no, no, avx512vl, avx512f)                 \
    X("vextracti32x4", no, no, avx512vl, avx512f)                 \
    X("vextractf64x2", no, no, avx512vl, avx512dq)                \
    X("vextractf64x4", no, no, no, avx512f)                       \
    X("vextractf32x8", no, no, no, avx512dq)                      \
    X("vextracti32x8", no, no, no, avx512dq)                      \
    X("vinserti64x4", no, no, no, avx512f)                        \
    X("vpbroadcastq", no, avx2, avx2, avx512f)                    \
    X("vpsllq", no, avx, avx2, avx512f)                           \
    X("vshufi64x2", no, no, avx512vl, avx512f)                    \
    X("vscatterqps", no, no, no, avx512f)                         \
    X("vscatterqpd", no, no, no, avx512f)                         \
    X("vbroadcasti64x4", no, no, no, avx512f)

// Turns a table row into a braced initialiser, putting the namespace before each cell. The row for
// vpaddq becomes {"vpaddq", sets::no, sets::avx, sets::avx2, sets::avx512f}. The arguments are
// matched by position alone, so swapping two columns in a row compiles and silently changes the
// classification. The trailing comma is what separates one row from the next in the vector's list.
#define SIMDSPEED_INSTRUCTION_ENTRY(mnemonic, without_vector, xmm, ymm, zmm) \
    {mnemonic, sets::without_vector, sets::xmm, sets::ymm, sets::zmm},

// A plain substring search for the start of a register name, percent sign included. The sign keeps
// the kinds apart: "%mm" is not found in "%xmm3", because there an x follows the sign. A register
// counts wherever it stands, be it source, destination or the index inside a memory operand.
bool mentions_register(const machine_code::Instruction& instruction, const char* kind) {
    return instruction.operands.find(kind) != std::string::npos;
}

}  // namespace

// Two sets are equal when their kinds agree and, for in_table alone, their extensions too. General
// purpose therefore equals general purpose whatever filler extension it carries, and it never
// equals the SSE set although its constant also holds Extension::sse. A plain comparison of both
// fields would make the filler matter.
bool operator==(const InstructionSet& x, const InstructionSet& y) {
    return x.kind == y.kind && (x.kind != InstructionSet::in_table || x.extension == y.extension);
}

bool operator!=(const InstructionSet& x, const InstructionSet& y) { return !(x == y); }

// Gives the text that stands for a set. It follows the same rule as the comparison, reading the
// extension only when the kind is in_table, so equal sets have equal names.
std::string name_of(const InstructionSet& set) {
    switch (set.kind) {
    case InstructionSet::general:
        return "general purpose";
    case InstructionSet::in_table:
        return info_of(set.extension).name;
    case InstructionSet::outside:
        break;
    }
    // The outside kind arrives here through its break. Standing after the switch, this return also
    // gives the function a value should the kind ever be one that no case names.
    return "outside the table";
}

// Lists each value that the classification can give, once: general purpose first, then the
// extensions in the order of EXTENSIONS, and outside last. The result has two elements more than
// EXTENSIONS and is a fresh vector that the caller owns.
std::vector<InstructionSet> every_instruction_set() {
    std::vector<InstructionSet> all = {sets::general};
    for (const ExtensionInfo& extension : EXTENSIONS) {
        // Built from EXTENSIONS and not from the sets constants, so an extension added there
        // appears here without an edit. The pair compares equal to the constant of the same
        // extension.
        all.push_back({InstructionSet::in_table, extension.extension});
    }
    all.push_back(sets::no);
    return all;
}

// Hands out the one table that lookups and other callers share. The reference stays valid until
// the program's static objects are destroyed, and the vector is const, so holding pointers to its
// entries is fine until then.
const std::vector<InstructionEntry>& instruction_table() {
    // Filled on the first call and kept; the language runs this initialisation once even if
    // several threads arrive together. The entries stand in the order of the macro's rows, which
    // matters because a lookup stops at the first match: kxnorw and kmovd must stay above "k*", or
    // that pattern would claim them and report them as outside the table.
    static const std::vector<InstructionEntry> table = {SIMDSPEED_INSTRUCTIONS(SIMDSPEED_INSTRUCTION_ENTRY)};
    return table;
}

// Decides whether an entry covers a mnemonic: by equality, or by prefix if the entry's name ends
// in a star. The star has a meaning only in last place, and the comparison is case-sensitive. An
// entry may overlap others, since this function looks at one entry alone and leaves precedence to
// the order of the table.
bool entry_holds(const InstructionEntry& entry, const std::string& mnemonic) {
    const std::string_view name = entry.mnemonic;
    // The test for emptiness comes first because back() on an empty view is undefined.
    if (!name.empty() && name.back() == '*') {
        // Compares the mnemonic's beginning with the name less its star. For "crc32*" that is the
        // first five characters, so crc32b and crc32q match, as does a bare crc32. A mnemonic
        // shorter than the prefix is not an error: substr cuts the length to what is there, and
        // the shorter text then compares unequal.
        return std::string_view(mnemonic).substr(0, name.size() - 1) == name.substr(0, name.size() - 1);
    }
    return mnemonic == name;
}

// Expects operands with the percent sign before register names, as the patterns and searches are
// written for that spelling. The steps run from the strongest evidence to the weakest: MMX
// registers, then the table entry with its EVEX correction, then the default for unnamed
// mnemonics. That default is strict for vector code and lenient for the rest, so a new extension
// on general-purpose registers goes unnoticed until its mnemonics are in the table.
InstructionSet instruction_set_of(const machine_code::Instruction& instruction) {
    // Both patterns are static so that they are compiled once and not for each instruction, which
    // would cost far more than the search itself.
    static const std::regex mmx(R"(%mm[0-7]\b)");
    // Matches what VEX cannot encode: XMM and YMM registers 16 to 31, and the mask registers. The
    // word boundary and the two-digit alternatives keep %xmm1 from matching while %xmm16 and
    // %ymm31 do. A mask counts even beside low registers, as in an operand list ending in
    // %ymm2{%k1}.
    static const std::regex evex_only(R"(%[xy]mm(1[6-9]|2[0-9]|3[01])\b|%k[0-7]\b)");
    // The three flags are independent, since one instruction can name registers of several widths;
    // the order in which they are tested later makes the widest one decide.
    const bool zmm = mentions_register(instruction, "%zmm");
    const bool ymm = mentions_register(instruction, "%ymm");
    const bool xmm = mentions_register(instruction, "%xmm");
    // The patterns' text first: most instructions hold none of it.
    if (instruction.operands.find("%mm") != std::string::npos && std::regex_search(instruction.operands, mmx)) {
        // This has to come before the table, whose columns do not know MMX. A movq between %mm0
        // and memory names no XMM register, so its entry's first column would call it general
        // purpose, and a cvtpi2ps from %mm0 to %xmm0 would match "cvt*" and pass as SSE2.
        return sets::no;
    }
    // With a ZMM register present the correction is not needed, because the entry's ZMM column
    // already speaks of EVEX. The cheap flags are tested first, so the regular expression runs
    // only for instructions that name an XMM or YMM register.
    const bool evex_below_512 = (xmm || ymm) && !zmm && std::regex_search(instruction.operands, evex_only);
    // The first entry that holds the mnemonic settles the result, as each path inside the match
    // returns. A later row for the same mnemonic is never reached, so a change to a cell has to be
    // made in the first row that matches.
    for (const InstructionEntry& entry : instruction_table()) {
        if (entry_holds(entry, instruction.mnemonic)) {
            if (evex_below_512) {
                // Of an instruction with a 512-bit form, AVX-512VL's; of a
                // scalar or 128-bit one, AVX-512F's (DQ's for the doubleword
                // inserts and extracts); of one with VEX forms alone, none.
                if (entry.zmm.kind == InstructionSet::in_table) {
                    // The XMM and YMM columns are not consulted here. For vaddps on %ymm17 the YMM
                    // column says AVX, which is true of the VEX form only; the register forces
                    // EVEX, and the AVX-512F in the ZMM column shows that the instruction has such
                    // a form.
                    return sets::avx512vl;
                }
                // What passes this test has an XMM form in the table and neither a YMM nor a ZMM
                // one. vhaddps on %ymm16 is turned away by the second half, its YMM column being
                // AVX, and vextracti128 by the first, its XMM column being empty. The same goes
                // for vpcmpeqd with YMM sources and a mask destination, as its row has no ZMM
                // form.
                if (entry.xmm.kind != InstructionSet::in_table || entry.ymm.kind == InstructionSet::in_table) {
                    return sets::no;
                }
                const std::string& m = instruction.mnemonic;
                // So vaddss on %xmm16 comes out as AVX-512F and vpextrd from %xmm20 as AVX-512DQ.
                // The two mnemonics are spelt out because their rows hold AVX in the XMM column
                // and nothing that tells them from the other scalar ones; a further insert or
                // extract of the DQ kind would have to be added here as well as to the table.
                return m == "vpextrd" || m == "vpinsrd" ? sets::avx512dq : sets::avx512f;
            }
            // The widest register wins: vextractf128 from %ymm0 to %xmm1 names both and must be
            // read in the YMM column, where it is AVX, as its XMM cell is outside. In the same way
            // vextractf64x4 from a ZMM to a YMM register uses the ZMM column. With no vector
            // register the first column answers, which is how vzeroupper is AVX and a movq between
            // general-purpose registers is general.
            return zmm ? entry.zmm : ymm ? entry.ymm : xmm ? entry.xmm : entry.without_vector;
        }
    }
    // An instruction on general-purpose registers alone that the table does
    // not name is of every x86-64 processor (the table names those of other
    // extensions); one on vector registers that it does not name is outside.
    return zmm || ymm || xmm ? sets::no : sets::general;
}

}  // namespace simdspeed::audit

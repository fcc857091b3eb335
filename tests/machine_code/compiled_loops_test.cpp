// The machine-code reader's record of a compiled loop, on fixtures of objdump's
// output: the main loop is the one whose work is on the widest vectors, a jump
// back that joins earlier code is no loop, its width is the data its memory
// operands move (not its registers'), and its count is the whole vectors stored
// per iteration (a constant loaded by its address in a linked program, which
// objdump comments with its symbol, stores nothing; a half, an extract or a
// scatter is a part of a vector).

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "machine_code/compiled_loops.h"

namespace simdspeed::machine_code {
namespace {

CompiledLoop read(const std::string& code) {
    std::istringstream text("0000000000000000 <pass>:\n" + code);
    const Disassembly program = Disassembly::parse(text);
    return read_compiled_loop(program.functions().at(0));
}

TEST(CompiledLoopRecord, TheWidestLoopWithItsInstructionsAndVectorsStored) {
    const CompiledLoop loop = read(
        "  40:\tc5 fc 10 04 01       \tvmovups (%rcx,%rax,1),%ymm0\n"
        "  45:\tc5 fc 58 04 06       \tvaddps (%rsi,%rax,1),%ymm0,%ymm0\n"
        "  4a:\tc5 fc 11 04 01       \tvmovups %ymm0,(%rcx,%rax,1)\n"
        "  4f:\tc5 fc 10 4c 01 20    \tvmovups 0x20(%rcx,%rax,1),%ymm1\n"
        "  55:\tc5 f4 58 4c 06 20    \tvaddps 0x20(%rsi,%rax,1),%ymm1,%ymm1\n"
        "  5b:\tc5 fc 11 4c 01 20    \tvmovups %ymm1,0x20(%rcx,%rax,1)\n"
        "  61:\t48 83 c0 40          \tadd    $0x40,%rax\n"
        "  65:\t48 39 c7             \tcmp    %rax,%rdi\n"
        "  68:\t75 d6                \tjne    40 <pass+0x40>\n"
        "  6a:\tc5 fa 10 04 81       \tvmovss (%rcx,%rax,4),%xmm0\n"
        "  6f:\tc5 fa 58 04 86       \tvaddss (%rsi,%rax,4),%xmm0,%xmm0\n"
        "  74:\tc5 fa 11 04 81       \tvmovss %xmm0,(%rcx,%rax,4)\n"
        "  79:\t48 83 c0 01          \tadd    $0x1,%rax\n"
        "  7d:\t48 39 c2             \tcmp    %rax,%rdx\n"
        "  80:\t75 e8                \tjne    6a <pass+0x6a>\n");
    EXPECT_EQ(loop.vector_bits, 256u);
    EXPECT_EQ(loop.instructions, (std::vector<std::string>{"vmovups", "vaddps"}));
    EXPECT_EQ(loop.vectors_stored, 2);
}

TEST(CompiledLoopRecord, AConstantNamedInObjdumpsCommentIsALoadNotAStoreAndABranchKeepsItsTarget) {
    const CompiledLoop loop = read(
        "  40:\tc5 fd 6f 3d e6 d6 01 00 \tvmovdqa 0x1d6e6(%rip),%ymm7        # 1d730 <simdspeed::NAMES_OF<simdspeed::(anonymous namespace)::Addps>+0x100>\n"
        "  48:\tc4 e2 45 36 01       \tvpermd (%rcx),%ymm7,%ymm0\n"
        "  4d:\tc5 fe 7f 01          \tvmovdqu %ymm0,(%rcx)\n"
        "  51:\t48 83 c1 20          \tadd    $0x20,%rcx\n"
        "  55:\t48 39 ca             \tcmp    %rcx,%rdx\n"
        "  58:\t75 e6                \tjne    40 <pass()::{lambda()#1}+0x40>\n");
    EXPECT_EQ(loop.vector_bits, 256u);
    EXPECT_EQ(loop.vectors_stored, 1);
    EXPECT_EQ(loop.listing.front(), "vmovdqa 0x1d6e6(%rip),%ymm7");
    // A '#' within a symbol is no comment: the branch keeps its target.
    EXPECT_EQ(loop.listing.back(), "jne 40 <pass()::{lambda()#1}+0x40>");
}

// As clang lays out a vector loop: its remainder's block after it, then the
// scalar loop and the return, then a conditional branch back into the
// remainder's block, which closes no loop.
TEST(CompiledLoopRecord, ABranchBackOverAReturnIsNoLoop) {
    const CompiledLoop loop = read(
        "  40:\t0f 10 04 8e          \tmovups (%rsi,%rcx,4),%xmm0\n"
        "  44:\t0f 10 14 8f          \tmovups (%rdi,%rcx,4),%xmm2\n"
        "  48:\t0f 58 d0             \taddps  %xmm0,%xmm2\n"
        "  4b:\t0f 11 14 8f          \tmovups %xmm2,(%rdi,%rcx,4)\n"
        "  4f:\t48 83 c1 04          \tadd    $0x4,%rcx\n"
        "  53:\t49 83 c1 ff          \tadd    $0xffffffffffffffff,%r9\n"
        "  57:\t75 e7                \tjne    40 <pass+0x40>\n"
        "  59:\t0f 10 04 8e          \tmovups (%rsi,%rcx,4),%xmm0\n"
        "  5d:\t0f 10 14 8f          \tmovups (%rdi,%rcx,4),%xmm2\n"
        "  61:\t0f 58 d0             \taddps  %xmm0,%xmm2\n"
        "  64:\t0f 11 14 8f          \tmovups %xmm2,(%rdi,%rcx,4)\n"
        "  68:\t48 39 d0             \tcmp    %rdx,%rax\n"
        "  6b:\t74 14                \tje     81 <pass+0x81>\n"
        "  6d:\tf3 0f 10 04 86       \tmovss  (%rsi,%rax,4),%xmm0\n"
        "  72:\tf3 0f 58 04 87       \taddss  (%rdi,%rax,4),%xmm0\n"
        "  77:\tf3 0f 11 04 87       \tmovss  %xmm0,(%rdi,%rax,4)\n"
        "  7c:\t48 83 c0 01          \tadd    $0x1,%rax\n"
        "  80:\t75 eb                \tjne    6d <pass+0x6d>\n"
        "  81:\tc3                   \tret\n"
        "  82:\t31 c9                \txor    %ecx,%ecx\n"
        "  84:\t75 d3                \tjne    59 <pass+0x59>\n");
    EXPECT_EQ(loop.vector_bits, 128u);
    EXPECT_EQ(loop.instructions, (std::vector<std::string>{"movups", "addps"}));
    EXPECT_EQ(loop.vectors_stored, 1);
    EXPECT_EQ(loop.listing.size(), 7u);
}

TEST(CompiledLoopRecord, ScalarWorkIsNotVectorisedAndAJumpBackIsNoLoop) {
    const CompiledLoop loop = read(
        "  10:\tf3 0f 10 04 81       \tmovss  (%rcx,%rax,4),%xmm0\n"
        "  15:\tf3 0f 58 04 86       \taddss  (%rsi,%rax,4),%xmm0\n"
        "  1a:\tf3 0f 11 04 81       \tmovss  %xmm0,(%rcx,%rax,4)\n"
        "  1f:\t48 83 c0 01          \tadd    $0x1,%rax\n"
        "  23:\t48 39 c2             \tcmp    %rax,%rdx\n"
        "  26:\t75 e8                \tjne    10 <pass+0x10>\n"
        "  28:\t0f 58 c1             \taddps  %xmm1,%xmm0\n"
        "  2b:\tc3                   \tret\n"
        "  2c:\teb e2                \tjmp    10 <pass+0x10>\n");
    EXPECT_EQ(loop.vector_bits, 0u);
    EXPECT_EQ(loop.vectors_stored, 0);
}

// clang++'s two-lane loop: 32-bit multiplications in xmm registers, on 64 bits
// of data loaded and stored with vmovq.
TEST(CompiledLoopRecord, TheWidthIsTheDatasNotTheRegisters) {
    const CompiledLoop loop = read(
        "  40:\tc5 fa 7e 0c 8e       \tvmovq  (%rsi,%rcx,4),%xmm1\n"
        "  45:\tc4 e2 79 40 c1       \tvpmulld %xmm1,%xmm0,%xmm0\n"
        "  4a:\tc5 fa 7e 54 8f 08    \tvmovq  0x8(%rdi,%rcx,4),%xmm2\n"
        "  50:\tc5 fa 7e 4c 8e 08    \tvmovq  0x8(%rsi,%rcx,4),%xmm1\n"
        "  56:\tc4 e2 69 40 c9       \tvpmulld %xmm1,%xmm2,%xmm1\n"
        "  5b:\tc5 f9 d6 04 8f       \tvmovq  %xmm0,(%rdi,%rcx,4)\n"
        "  60:\tc5 f9 d6 4c 8f 08    \tvmovq  %xmm1,0x8(%rdi,%rcx,4)\n"
        "  66:\t48 83 c1 04          \tadd    $0x4,%rcx\n"
        "  6a:\t49 83 c2 fe          \tadd    $0xfffffffffffffffe,%r10\n"
        "  6e:\t75 d0                \tjne    40 <pass+0x40>\n");
    EXPECT_EQ(loop.vector_bits, 64u);
    EXPECT_EQ(loop.instructions, (std::vector<std::string>{"vmovq", "vpmulld"}));
    EXPECT_EQ(loop.vectors_stored, 2);
}

// g++'s 128-bit HADDPD: whole vectors loaded, halves stored; clang++'s
// 512-bit one: whole vectors loaded, a scatter stored; an extract's half.
TEST(CompiledLoopRecord, HalvesExtractsAndScattersArePartsOfVectors) {
    const char* const loops[] = {
        "  40:\t66 0f 10 00          \tmovupd (%rax),%xmm0\n"
        "  44:\t66 0f 10 48 10       \tmovupd 0x10(%rax),%xmm1\n"
        "  49:\t66 0f 58 c1          \taddpd  %xmm1,%xmm0\n"
        "  4d:\t66 0f 13 00          \tmovlpd %xmm0,(%rax)\n"
        "  51:\t66 0f 17 40 10       \tmovhpd %xmm0,0x10(%rax)\n"
        "  56:\t48 83 c0 20          \tadd    $0x20,%rax\n"
        "  5a:\t48 39 c2             \tcmp    %rax,%rdx\n"
        "  5d:\t75 e1                \tjne    40 <pass+0x40>\n",
        "  40:\t62 f1 fd 48 10 39    \tvmovupd (%rcx),%zmm7\n"
        "  46:\t62 f1 c5 48 58 ff    \tvaddpd %zmm7,%zmm7,%zmm7\n"
        "  4c:\tc5 fc 46 c9          \tkxnorw %k0,%k0,%k1\n"
        "  50:\t62 f2 fd 49 a3 3c ef \tvscatterqpd %zmm7,(%rdi,%zmm5,8){%k1}\n"
        "  57:\t48 83 c1 40          \tadd    $0x40,%rcx\n"
        "  5b:\t48 39 ca             \tcmp    %rcx,%rdx\n"
        "  5e:\t75 e0                \tjne    40 <pass+0x40>\n",
        "  40:\tc5 fd 10 01          \tvmovupd (%rcx),%ymm0\n"
        "  44:\tc5 fd 58 c0          \tvaddpd %ymm0,%ymm0,%ymm0\n"
        "  48:\tc4 e3 7d 19 01 01    \tvextractf128 $0x1,%ymm0,(%rcx)\n"
        "  4e:\t48 83 c1 20          \tadd    $0x20,%rcx\n"
        "  52:\t48 39 ca             \tcmp    %rcx,%rdx\n"
        "  55:\t75 e9                \tjne    40 <pass+0x40>\n",
    };
    const unsigned widths[] = {128, 512, 256};
    for (std::size_t i = 0; i < 3; ++i) {
        const CompiledLoop loop = read(loops[i]);
        EXPECT_EQ(loop.vector_bits, widths[i]) << i;
        EXPECT_EQ(loop.vectors_stored, 0) << i;
    }
}

// The bits of the buffers an instruction moves, by its mnemonic where that
// says fewer than its register.
TEST(CompiledLoopRecord, TheBitsAnInstructionMoves) {
    struct Case {
        const char* text;
        unsigned bits;
    };
    const Case cases[] = {
        {"movups (%rsi,%rax,4),%xmm0", 128},
        {"vaddps 0x20(%rsi),%ymm1,%ymm1", 256},
        {"vmovdqu64 %zmm0,(%rdi)", 512},
        {"vmovq (%rsi),%xmm1", 64},
        {"movhpd %xmm0,0x10(%rax)", 64},
        {"movss (%rcx,%rax,4),%xmm0", 32},
        {"vaddsd (%rsi),%xmm0,%xmm0", 64},
        {"vpinsrd $0x1,(%rsi),%xmm0,%xmm0", 32},
        {"vpextrb $0x3,%xmm0,(%rdi)", 8},
        {"vextracti128 $0x1,%ymm0,(%rdi)", 128},
        {"vperm2i128 $0x21,(%rsi),%ymm0,%ymm1", 256},
        {"vextracti32x8 $0x1,%zmm0,(%rdi)", 256},
        {"vbroadcastss (%rsi),%ymm0", 32},
        {"vpminsd (%rsi),%ymm1,%ymm0", 256},  // packed, though it ends as a scalar's name
        {"vshuff32x4 $0x44,(%rsi),%zmm1,%zmm0", 512},
        {"vinserti64x4 $0x1,(%rsi),%zmm1,%zmm0", 256},
        {"vpscatterdd %zmm0,(%rdi,%zmm1,4){%k1}", 32},
        {"vgatherqpd (%rsi,%zmm1,8),%zmm0{%k1}", 64},
        {"vmovdqa 0x1d6e6(%rip),%ymm7", 0},  // a constant, not the buffers
        {"vmovq %xmm7,%rcx", 0},             // no memory
        {"mov (%rsi),%rax", 0},              // no vector
    };
    for (const Case& c : cases) {
        std::istringstream text(std::string("0000000000000000 <f>:\n  10:\t90                   \t") + c.text + "\n");
        const Disassembly program = Disassembly::parse(text);
        EXPECT_EQ(memory_bits(program.functions().at(0).code.at(0)), c.bits) << c.text;
    }
}

}  // namespace
}  // namespace simdspeed::machine_code

// The machine-code reader on the lines of objdump's output that are easy to
// misread: a long instruction whose bytes go on over a second line, a '#' within
// a symbol, objdump's comment after the operands, prefixes before the
// mnemonic, a Windows program's listing and its CRLF line ends, and the lines
// that are no instruction. Each case holds for its listing with either line end.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "machine_code/disassembly.h"

namespace simdspeed::machine_code {
namespace {

// An instruction as the reader must give it; no target where `target` is 0 and
// the instruction is no direct call or jump.
struct Expected {
    std::uint64_t address;
    // In bytes, prefixes and continuation lines included.
    std::size_t length;
    const char* mnemonic;
    const char* operands;
    // Stays false for an indirect call or jump such as "call *%rax", whose destination is not in
    // its text.
    bool has_target = false;
    std::uint64_t target = 0;
};

struct ParseCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    // Stored without line ends, which listing_of adds, so that one case serves both kinds.
    std::vector<std::string> lines;  // after the function's first line
    std::vector<Expected> code;
    const char* function = "f";  // its name, where the first line is one of the lines
    // Expected true for the listing whose heading says pei-x86-64, and false for the ELF one and
    // for those without a file format line.
    bool windows = false;
};

// Must stay above CASES: both are built at start-up in the order of their definitions, and the
// table copies this string.
const std::string HEADER = "0000000000001000 <f>:";

// In the first case seven bytes at 0x1000 and three at 0x1007 make one instruction of 10, so the
// next is at 0x100a. Dropped prefixes still count in the length: "lock cmpxchg" keeps all 4 bytes.
// A target comes from the printed operand, not from the bytes: the call at 0x42 has a zero
// displacement, which would encode 0x47, yet 0x1000 is expected. An address in a dropped comment,
// as after lea, gives no target. A blank line or section heading does not end a function, and
// "(bad)" counts as an instruction, but code before the first function's line is left out.
const ParseCase CASES[] = {
    {"AnInstructionsBytesOnTwoLinesAreOneInstruction",
     {HEADER, "    1000:\t48 b8 01 02 03 04 05 \tmovabs $0x807060504030201,%rax", "    1007:\t06 07 08 ",
      "    100a:\tc3                   \tret"},
     {{0x1000, 10, "movabs", "$0x807060504030201,%rax"}, {0x100a, 1, "ret", ""}}},
    {"BytesOnALineOfTheirOwnBeforeAnyInstructionAreNone",
     {HEADER, "    1000:\t06 07 08 ", "    1003:\tc3                   \tret"},
     {{0x1003, 1, "ret", ""}}},
    {"AHashWithinASymbolIsNoComment",
     {"0000000000000040 <pass()::{lambda()#1}>:", "  40:\t75 fe                \tjne    40 <pass()::{lambda()#1}+0x40>",
      "  42:\te8 00 00 00 00       \tcall   1000 <f(int)::{lambda(int)#2}::operator()(int) const>"},
     {{0x40, 2, "jne", "40 <pass()::{lambda()#1}+0x40>", true, 0x40},
      {0x42, 5, "call", "1000 <f(int)::{lambda(int)#2}::operator()(int) const>", true, 0x1000}},
     "pass()::{lambda()#1}"},
    {"ObjdumpsCommentAfterTheOperandsIsDropped",
     {HEADER, "    1000:\t48 8b 05 b5 0f 10 00 \tmov    0x100fb5(%rip),%rax        # 113fc0 <__gmon_start__@Base>",
      "    1007:\tff 15 e2 2f 00 00    \tcall   *0x2fe2(%rip)        # 3ff0 <free@GLIBC_2.2.5>",
      "    100d:\t0f 28 05 3c 00 00 00 \tmovaps 0x3c(%rip),%xmm0\t# 1050 <f()::{lambda()#1}::operator()() const>"},
     {{0x1000, 7, "mov", "0x100fb5(%rip),%rax"},
      {0x1007, 6, "call", "*0x2fe2(%rip)"},
      {0x100d, 7, "movaps", "0x3c(%rip),%xmm0"}}},
    {"PrefixesAreNoMnemonic",
     {HEADER, "    1000:\tf3 aa                \trep stos %al,%es:(%rdi)",
      "    1002:\t66 2e 0f 1f 84 00 00 00 00 00 \tcs nopw 0x0(%rax,%rax,1)",
      "    100c:\t66 66 2e 0f 1f 84 00 00 00 00 00 \tdata16 cs nopw 0x0(%rax,%rax,1)",
      "    1017:\tf0 0f b1 0a          \tlock cmpxchg %ecx,(%rdx)",
      "    101b:\t3e ff e0             \tnotrack jmp *%rax",
      "    101e:\tf2 e9 dc ff ff ff    \tbnd jmp 1000 <f>",
      "    1024:\tf3 c3                \trepz ret", "    1026:\t66 90                \txchg   %ax,%ax"},
     {{0x1000, 2, "stos", "%al,%es:(%rdi)"},
      {0x1002, 10, "nopw", "0x0(%rax,%rax,1)"},
      {0x100c, 11, "nopw", "0x0(%rax,%rax,1)"},
      {0x1017, 4, "cmpxchg", "%ecx,(%rdx)"},
      {0x101b, 3, "jmp", "*%rax"},
      {0x101e, 6, "jmp", "1000 <f>", true, 0x1000},
      {0x1024, 2, "ret", ""},
      {0x1026, 2, "xchg", "%ax,%ax"}}},
    {"OnlyADirectCallOrJumpHasATarget",
     {HEADER, "    1000:\t74 02                \tje     1004 <f+0x4>", "    1002:\tff d0                \tcall   *%rax",
      "    1004:\t48 8d 05 f5 ff ff ff \tlea    -0xb(%rip),%rax        # 1000 <f>",
      "    100b:\te9 00 00 00 00       \tjmp    1010 <g>", "    1010:\tc3                   \tret"},
     {{0x1000, 2, "je", "1004 <f+0x4>", true, 0x1004},
      {0x1002, 2, "call", "*%rax"},
      {0x1004, 7, "lea", "-0xb(%rip),%rax"},
      {0x100b, 5, "jmp", "1010 <g>", true, 0x1010},
      {0x1010, 1, "ret", ""}}},
    {"AWindowsProgramsListing",
     {"", "simdspeed.exe:     file format pei-x86-64", "", "", "Disassembly of section .text:", "",
      "0000000140001000 <__mingw_invalidParameterHandler>:", "   140001000:\tc3                   \tret",
      "   140001001:\t66 66 2e 0f 1f 84 00 \tdata16 cs nopw 0x0(%rax,%rax,1)", "   140001008:\t00 00 00 00 "},
     {{0x140001000, 1, "ret", ""}, {0x140001001, 11, "nopw", "0x0(%rax,%rax,1)"}},
     "__mingw_invalidParameterHandler",
     true},
    {"AnElfProgramsListingIsNoWindowsOne",
     {"", "simdspeed:     file format elf64-x86-64", "", "Disassembly of section .text:", "", HEADER,
      "    1000:\tc3                   \tret"},
     {{0x1000, 1, "ret", ""}}},
    {"LinesThatAreNoInstructionAreLeftOut",
     {"    0ff0:\tc3                   \tret", HEADER, "    1000:\t00 00                \tadd    %al,(%rax)", "\t...",
      "", "Disassembly of section .fini:", "    1010:\tno bytes", "    1011:\t06                   \t(bad)",
      "    1012:\t0f 0b                \tud2   "},
     {{0x1000, 2, "add", "%al,(%rax)"}, {0x1011, 1, "(bad)", ""}, {0x1012, 2, "ud2", ""}}},
    {"AFunctionsNameMayHoldAngleBracketsAndColons",
     {"0000000000001000 <bool std::operator< <char>(std::basic_string<char> const&, char const*)>:",
      "    1000:\tc3                   \tret"},
     {{0x1000, 1, "ret", ""}},
     "bool std::operator< <char>(std::basic_string<char> const&, char const*)"},
};

// Shows a failing case by its name; GoogleTest uses this for the case inside the parameter tuple
// too.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// Ends every line with line_end, the last one included.
std::string listing_of(const ParseCase& c, const char* line_end) {
    std::string text;
    for (const std::string& line : c.lines) {
        text += line + line_end;
    }
    return text;
}

// The parameter pairs a case with the line end to write it with, so the expectations are shared
// and cannot differ between LF and CRLF.
class ParseListing : public ::testing::TestWithParam<std::tuple<ParseCase, const char*>> {};

TEST_P(ParseListing, GivesEachInstructionItsAddressLengthMnemonicOperandsAndTarget) {
    const auto& [c, line_end] = GetParam();
    std::istringstream in(listing_of(c, line_end));
    const Disassembly program = Disassembly::parse(in);
    EXPECT_EQ(program.windows(), c.windows);
    // An assertion, not an expectation, because front() on an empty list would be undefined. The
    // same goes for the count of instructions below, which guards the indexing in the loop.
    ASSERT_EQ(program.functions().size(), 1u);
    const Function& function = program.functions().front();
    EXPECT_EQ(function.name, c.function);
    ASSERT_EQ(function.code.size(), c.code.size()) << listing(function);
    for (std::size_t i = 0; i < c.code.size(); ++i) {
        const Instruction& read = function.code[i];
        const Expected& expected = c.code[i];
        EXPECT_EQ(read.address, expected.address) << i;
        EXPECT_EQ(read.length, expected.length) << i;
        EXPECT_EQ(read.mnemonic, expected.mnemonic) << i;
        EXPECT_EQ(read.operands, expected.operands) << i;
        EXPECT_EQ(read.has_target, expected.has_target) << i;
        // Compared even without a target, so the reader must leave the field 0 for such
        // instructions.
        EXPECT_EQ(read.target, expected.target) << i;
    }
}

// Combine crosses the ten cases with the two line ends, giving twenty tests.
INSTANTIATE_TEST_SUITE_P(Cases, ParseListing,
                         ::testing::Combine(::testing::ValuesIn(CASES), ::testing::Values("\n", "\r\n")),
                         [](const ::testing::TestParamInfo<std::tuple<ParseCase, const char*>>& info) {
                             // The line end is wrapped in a std::string because comparing a const
                             // char* with a literal compares pointers. Without the suffix the two
                             // runs of a case would share a name, which GoogleTest rejects.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::string(std::get<1>(info.param)) == "\n" ? "_LF" : "_CRLF");
                         });

struct VectorRegisterCase {
    const char* operands;
    bool uses;
};

// One vector register in any position is enough, as in "(%rdi),%ymm15". Mask registers such as %k1
// do not count, and neither does "%xmm", which has no number.
const VectorRegisterCase VECTOR_REGISTERS[] = {
    {"%xmm0,%xmm1", true},      {"(%rdi),%ymm15", true},  {"%zmm31,%zmm0{%k1}", true}, {"%mm3,%mm0", true},
    {"0x10(%rsp),%xmm10", true}, {"%rax,%rbx", false},     {"%k1,%k2", false},           {"$0x1,%ecx", false},
    {"%xmm,%rax", false},        {"", false},
};

TEST(VectorRegister, IsAnMmxXmmYmmOrZmmRegisterByItsNumber) {
    for (const VectorRegisterCase& c : VECTOR_REGISTERS) {
        Instruction instruction;
        // A placeholder that is no real instruction, so the answer has to come from the operands.
        instruction.mnemonic = "op";
        instruction.operands = c.operands;
        EXPECT_EQ(uses_vector_register(instruction), c.uses) << c.operands;
    }
}

// A program of functions with clones of their own, a cold part and a gap
// between two functions.
const char* const PROGRAM =
    "0000000000001000 <simdspeed::bench_addps(int) [clone .cold]>:\n"
    "    1000:\tc3                   \tret\n"
    "0000000000001010 <simdspeed::bench_addps(int)>:\n"
    "    1010:\t48 83 c0 01          \tadd    $0x1,%rax\n"
    "    1014:\tc3                   \tret\n"
    "0000000000001020 <simdspeed::bench_addpd(int) [clone .isra.0]>:\n"
    "    1020:\tc3                   \tret\n"
    "0000000000001021 <simdspeed::bench_addpd(int) [clone .constprop.0]>:\n"
    "    1021:\tc3                   \tret\n"
    "0000000000001030 <empty>:\n"
    "0000000000001040 <simdspeed::bench_add(int)>:\n"
    "    1040:\t0f 58 c1             \taddps  %xmm1,%xmm0\n"
    "    1043:\tc3                   \tret\n";

// A plain function wins even when its clone is listed first: "bench_addps(" skips the .cold clone
// at 0x1000 for the function at 0x1010. bench_addpd has only clones, so the first, .isra.0, is
// given. The prefix needs its opening parenthesis to pick one function: "simdspeed::bench_add"
// also matches bench_addps and bench_addpd and gives bench_addps(int), the first match that is no
// clone, although bench_add(int) exists. An empty prefix matches everything and follows the same
// rule.
TEST(Lookup, NamedGivesTheFunctionBeforeItsClonesAndTheFirstCloneWithoutIt) {
    std::istringstream in(PROGRAM);
    const Disassembly program = Disassembly::parse(in);
    const struct {
        const char* prefix;
        const char* found;  // nullptr: none
    } cases[] = {
        {"simdspeed::bench_addps(", "simdspeed::bench_addps(int)"},
        {"simdspeed::bench_addpd(", "simdspeed::bench_addpd(int) [clone .isra.0]"},
        {"simdspeed::bench_add", "simdspeed::bench_addps(int)"},
        {"simdspeed::bench_add(", "simdspeed::bench_add(int)"},
        {"simdspeed::", "simdspeed::bench_addps(int)"},
        {"", "simdspeed::bench_addps(int)"},
        {"simdspeed::bench_addss(", nullptr},
        {"zzz", nullptr},
    };
    for (const auto& c : cases) {
        const Function* found = program.named(c.prefix);
        if (c.found == nullptr) {
            EXPECT_EQ(found, nullptr) << c.prefix;
        } else {
            // Stops the test before found is dereferenced.
            ASSERT_NE(found, nullptr) << c.prefix;
            EXPECT_EQ(found->name, c.found) << c.prefix;
        }
    }
}

// A function holds the addresses from its first byte up to, but not including, the end of its last
// instruction. bench_addps(int) has 4 bytes at 0x1010 and 1 at 0x1014, so 0x1014 is inside and
// 0x1015 is not. An address need not start an instruction: 0x1042 is the last byte of the 3-byte
// addps at 0x1040. A function without code, as at 0x1030, holds no address, not even its own. The
// largest 64-bit value checks that the search past the last function finds nothing.
TEST(Lookup, ContainingGivesTheFunctionWhoseCodeHoldsTheAddress) {
    std::istringstream in(PROGRAM);
    const Disassembly program = Disassembly::parse(in);
    const struct {
        std::uint64_t address;
        const char* found;  // nullptr: none
    } cases[] = {
        {0x1000, "simdspeed::bench_addps(int) [clone .cold]"},
        {0x1001, nullptr},
        {0x1010, "simdspeed::bench_addps(int)"},
        {0x1014, "simdspeed::bench_addps(int)"},
        {0x1015, nullptr},
        {0x1021, "simdspeed::bench_addpd(int) [clone .constprop.0]"},
        {0x1030, nullptr},
        {0x1042, "simdspeed::bench_add(int)"},
        {0x1044, nullptr},
        {0x0fff, nullptr},
        {~std::uint64_t{0}, nullptr},
    };
    for (const auto& c : cases) {
        const Function* found = program.containing(c.address);
        if (c.found == nullptr) {
            EXPECT_EQ(found, nullptr) << std::hex << c.address;
        } else {
            ASSERT_NE(found, nullptr) << std::hex << c.address;
            EXPECT_EQ(found->name, c.found) << std::hex << c.address;
        }
    }
}

// Functions whose code shares addresses (a listing of objects not yet linked,
// each from address 0): the first in the listing holds an address.
TEST(Lookup, ContainingGivesTheFirstInTheListingOfFunctionsThatShareAddresses) {
    // The first function covers 0 to 4, the second only 0, and the third only 0x10.
    std::istringstream in(
        "0000000000000000 <first>:\n"
        "   0:\t48 83 c0 01          \tadd    $0x1,%rax\n"
        "   4:\tc3                   \tret\n"
        "0000000000000000 <second>:\n"
        "   0:\tc3                   \tret\n"
        "0000000000000010 <third>:\n"
        "  10:\tc3                   \tret\n");
    const Disassembly program = Disassembly::parse(in);
    ASSERT_NE(program.containing(0), nullptr);
    EXPECT_EQ(program.containing(0)->name, "first");
    // Address 4 lies in the first function alone. A lookup that settled on the last function
    // starting at or before it would pick the second, which ends after one byte, and miss.
    ASSERT_NE(program.containing(4), nullptr);
    EXPECT_EQ(program.containing(4)->name, "first");
    ASSERT_NE(program.containing(0x10), nullptr);
    EXPECT_EQ(program.containing(0x10)->name, "third");
    // One past the first function's end and before the third, so overlapping starts must not
    // stretch a range over the gap.
    EXPECT_EQ(program.containing(5), nullptr);
}

}  // namespace
}  // namespace simdspeed::machine_code

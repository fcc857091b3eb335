// The bytes one iteration of a compiled loop moves its buffers' addresses on
// by, as simdspeed-inspect reads them from the loop's machine code, on
// fixtures of objdump's output in the shapes g++ and clang++ give.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/loops.h"

namespace simdspeed::inspect {
namespace {

// Wraps the instructions in a one-function objdump listing and parses it, so a case passes through
// the real parser before its step is worked out.
std::optional<std::uint64_t> bytes_of(const std::vector<std::string>& code) {
    std::string text = "0000000000000000 <pass>:\n";
    for (std::size_t i = 0; i < code.size(); ++i) {
        text += "  " + std::to_string(10 + i) + ":\t90                   \t" + code[i] + "\n";
    }
    std::istringstream in(text);
    const machine_code::Disassembly program = machine_code::Disassembly::parse(in);
    std::vector<const machine_code::Instruction*> loop;
    // loop points into program's own instructions, so program must outlive the call to
    // iteration_bytes.
    for (const machine_code::Instruction& instruction : program.functions().at(0).code) {
        loop.push_back(&instruction);
    }
    return iteration_bytes(loop);
}

struct StepCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> code;
    // Empty where no register that steps addresses a buffer.
    std::optional<std::uint64_t> bytes;
};

// The step is the register's change times its scale in the address, without its sign: adding 0x10
// to an index scaled by 4 gives 64. Subtracting 0xffffffffffffff80, which is -128, gives 128, and
// adding 0xfffffffc to %r9d is -4 times 4, so 16. A counter that appears in no address, such as
// %r9 in the second case, does not count.
const StepCase CASES[] = {
    {"AnIndexInBytes", {"movups (%rdi,%rax,1),%xmm0", "addps (%rsi,%rax,1),%xmm0", "add    $0x10,%rax"}, 16},
    {"AnIndexInElementsScaledByTheAddress",
     {"vmovups (%rsi,%rcx,4),%ymm0", "vmovups 0x20(%rsi,%rcx,4),%ymm1", "add    $0x10,%rcx",
      "add    $0xfffffffffffffffe,%r9"},
     64},
    {"APointerSteppedBySubtractingANegativeNumber", {"vmovupd (%rax),%zmm0", "sub    $0xffffffffffffff80,%rax"}, 128},
    {"APointerSteppedByLea", {"movsd  (%rcx),%xmm0", "lea    0x10(%rcx),%rcx"}, 16},
    {"APointerSteppedDownwards", {"movups (%rdx),%xmm0", "add    $0xfffffffffffffff0,%rdx"}, 16},
    {"AThirtyTwoBitIndex", {"movups (%rcx,%rax,4),%xmm0", "add    $0x4,%eax"}, 16},
    {"AThirtyTwoBitIndexSteppedDownwards", {"movups (%rcx,%r9,4),%xmm0", "add    $0xfffffffc,%r9d"}, 16},
    {"AnIncrementedIndex", {"movq   (%rdi,%rdx,8),%rax", "inc    %rdx"}, 8},
    {"OnlyACounterSteps", {"vscatterqpd %zmm7,(%rdi,%zmm5,8){%k1}", "add    $0xfffffffffffffff8,%rax"}, std::nullopt},
};

class IterationBytes : public ::testing::TestWithParam<StepCase> {};

TEST_P(IterationBytes, AreTheStepOfTheRegisterThatAddressesTheBuffers) {
    // Compares optionals, so an unknown step matches only std::nullopt and is never taken for a
    // step of 0.
    EXPECT_EQ(bytes_of(GetParam().code), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Loops, IterationBytes, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simdspeed::inspect

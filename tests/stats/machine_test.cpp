/*
 * Checks the decoding of CPUID register values into signature, vendor and brand against fixed
 * inputs, then checks that describe_machine fills in those fields, and the build's, on whatever
 * machine runs the tests.
 */
#include "stats/machine/machine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace simdspeed {
namespace {

struct SignatureCase {
    const char* processor;
    std::uint32_t eax;
    unsigned family, model, stepping;
};

TEST(Machine, SignatureAddsTheExtendedFamilyAndModelWhereTheVendorsDefineThem) {
    const SignatureCase cases[] = {
        {"AMD Zen 4 (EPYC 9004)", 0x00A10F11, 25, 0x11, 1},
        {"AMD Zen 3 (EPYC 7003)", 0x00A00F11, 25, 0x01, 1},
        {"Intel Coffee Lake (family 6)", 0x000906EA, 6, 0x9E, 10},
        {"Intel Pentium 4 (family 15)", 0x00000F29, 15, 0x02, 9},
        // Base family 5: neither extension applies.
        {"Intel Pentium (family 5)", 0x00F30543, 5, 0x4, 3},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.processor);
        const ProcessorSignature signature = decode_signature(c.eax);
        EXPECT_EQ(signature.family, c.family);
        EXPECT_EQ(signature.model, c.model);
        EXPECT_EQ(signature.stepping, c.stepping);
    }
}

// Copies bytes in memory order, as a register stores them; four must hold at least four
// characters.
std::uint32_t word(const char* four) {
    std::uint32_t value;
    std::memcpy(&value, four, 4);
    return value;
}

TEST(Machine, VendorAndBrandAreTheCharactersOfTheirRegisters) {
    // The pieces go in reading order, which CPUID returns in EBX, EDX, ECX.
    EXPECT_EQ(decode_vendor(word("Auth"), word("enti"), word("cAMD")), "AuthenticAMD");
    const char text[49] = "  AMD EPYC 9654 96-Core Processor               ";
    std::uint32_t registers[12];
    // Copies 48 characters, four per register, leaving out the terminator; the expected brand has
    // lost its padding at both ends.
    std::memcpy(registers, text, 48);
    EXPECT_EQ(decode_brand(registers), "AMD EPYC 9654 96-Core Processor");
    std::memset(registers, 0, sizeof(registers));
    EXPECT_EQ(decode_brand(registers), "");
}

TEST(Machine, DescriptionNamesThisMachine) {
    const MachineDescription machine = describe_machine();
    EXPECT_FALSE(machine.processor.empty());
    EXPECT_EQ(machine.vendor.size(), 12u);
    EXPECT_GT(machine.signature.family, 0u);
    EXPECT_FALSE(machine.compiler.empty());
    EXPECT_NE(machine.compiler.back(), ' ') << "a name with no trailing blank: " << machine.compiler;
    EXPECT_NE(machine.build_type, "unknown");
    EXPECT_FALSE(machine.system.empty());
}

}  // namespace
}  // namespace simdspeed

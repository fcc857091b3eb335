#pragma once

// What a result was measured on: the processor as CPUID names it, and the build
// and system that ran it.

#include <cstdint>
#include <string>

namespace simdspeed {

struct ProcessorSignature {
    unsigned family = 0;
    unsigned model = 0;
    unsigned stepping = 0;
};

// Family, model and stepping from CPUID leaf 1's EAX, with the extended family
// added where the base family is 15 and the extended model prefixed where it is
// 6 or 15, as both vendors define them.
ProcessorSignature decode_signature(std::uint32_t eax);

// The twelve vendor characters of leaf 0 (EBX, EDX, ECX), and the brand string
// of leaves 0x80000002 to 0x80000004 (48 characters, EAX to EDX of each), with
// its padding trimmed.
std::string decode_vendor(std::uint32_t ebx, std::uint32_t edx, std::uint32_t ecx);
std::string decode_brand(const std::uint32_t (&registers)[12]);

struct MachineDescription {
    std::string processor;  // the brand string, or "unknown" where the processor has none
    std::string vendor;
    ProcessorSignature signature;
    std::string compiler;    // "g++ 12.2.0", "clang++ 14.0.6"
    std::string build_type;  // CMake's, "Release"
    std::string system;      // "Linux 6.1.0 x86_64", "Windows"
};

MachineDescription describe_machine();

}  // namespace simdspeed

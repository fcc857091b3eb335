/*
 * Describes the machine and build from CPUID, the compiler's predefined macros and the operating
 * system. describe_machine asks CPUID for the highest leaf of each range before it reads a leaf
 * that may not exist, and hands the raw registers to the decode functions, which touch no hardware
 * and so work on any register values.
 */
#include "stats/machine/machine.h"

#include <cstring>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#ifndef SIMDSPEED_BUILD_TYPE
#define SIMDSPEED_BUILD_TYPE "unknown"
#endif

namespace simdspeed {

namespace {

struct Registers {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers cpuid(std::uint32_t leaf) {
    Registers r;
#if defined(_MSC_VER) && !defined(__clang__)
    int values[4];
    // Subleaf 0 is set explicitly, since some leaves choose their answer by ECX.
    __cpuidex(values, static_cast<int>(leaf), 0);
    r = {static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]),
         static_cast<std::uint32_t>(values[2]), static_cast<std::uint32_t>(values[3])};
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    r = {a, b, c, d};
#endif
    return r;
}

std::string characters_of(const std::uint32_t* words, std::size_t count) {
    std::string text(count * 4, '\0');
    std::memcpy(&text[0], words, text.size());
    // Text that fills every register has no terminator; find then returns npos and substr keeps
    // all of it.
    return text.substr(0, text.find('\0'));
}

std::string trimmed(std::string text) {
    // For a string of blanks alone, npos + 1 wraps to 0 and the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string compiler() {
#if defined(__clang__)
    const std::string name = "clang++ " __clang_version__;  // which ends in a blank
#elif defined(__GNUC__)
    const std::string name = "g++ " __VERSION__;
#elif defined(_MSC_VER)
    const std::string name = "MSVC " + std::to_string(_MSC_FULL_VER);
#else
    const std::string name = "unknown";
#endif
    return trimmed(name);
}

std::string system_name() {
#ifdef _WIN32
    return "Windows";
#else
    utsname name{};
    if (uname(&name) != 0) {
        return "unknown";
    }
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
#endif
}

}  // namespace

ProcessorSignature decode_signature(std::uint32_t eax) {
    const unsigned base_family = (eax >> 8) & 0xF;
    const unsigned base_model = (eax >> 4) & 0xF;
    ProcessorSignature signature;
    signature.stepping = eax & 0xF;
    signature.family = base_family == 0xF ? base_family + ((eax >> 20) & 0xFF) : base_family;
    // EAX 0x00A20F10 has base family 15, extended family 10, base model 1 and extended model 2:
    // family 25, model 0x21 (33), stepping 0.
    signature.model = base_family == 0x6 || base_family == 0xF ? (((eax >> 16) & 0xF) << 4) | base_model : base_model;
    return signature;
}

std::string decode_vendor(std::uint32_t ebx, std::uint32_t edx, std::uint32_t ecx) {
    // The vendor's characters run in this order, EDX before ECX; register order would scramble the
    // name.
    const std::uint32_t words[3] = {ebx, edx, ecx};
    return characters_of(words, 3);
}

std::string decode_brand(const std::uint32_t (&registers)[12]) {
    const std::string brand = characters_of(registers, 12);
    const std::size_t first = brand.find_first_not_of(' ');
    // Without this, substr would throw for a brand that is empty or all blanks.
    if (first == std::string::npos) {
        return "";
    }
    return brand.substr(first, brand.find_last_not_of(' ') - first + 1);
}

MachineDescription describe_machine() {
    MachineDescription machine;
    const Registers leaf0 = cpuid(0);
    machine.vendor = decode_vendor(leaf0.ebx, leaf0.edx, leaf0.ecx);
    if (leaf0.eax >= 1) {
        machine.signature = decode_signature(cpuid(1).eax);
    }
    // Leaf 0x80000000 returns the highest extended leaf; the brand needs all three up to
    // 0x80000004, or it stays empty and becomes "unknown" below.
    if (cpuid(0x80000000u).eax >= 0x80000004u) {
        std::uint32_t brand[12];
        for (std::uint32_t leaf = 0; leaf < 3; ++leaf) {
            const Registers r = cpuid(0x80000002u + leaf);
            brand[leaf * 4 + 0] = r.eax;
            brand[leaf * 4 + 1] = r.ebx;
            brand[leaf * 4 + 2] = r.ecx;
            brand[leaf * 4 + 3] = r.edx;
        }
        machine.processor = decode_brand(brand);
    }
    if (machine.processor.empty()) {
        machine.processor = "unknown";
    }
    machine.compiler = compiler();
    machine.build_type = SIMDSPEED_BUILD_TYPE;
    machine.system = system_name();
    return machine;
}

}  // namespace simdspeed

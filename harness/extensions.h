#pragma once

// The instruction-set extensions that rows need, as one table: where the
// processor reports each one, which state the operating system must enable for
// it (XGETBV 0's bits; none for the extensions whose registers every x86-64
// system saves), how its instructions are encoded, the extension it builds on,
// whether every x86-64 processor has it (the baseline), and the compiler flags
// that enable it in a translation unit of its own.
//
// The processor's features, the rows' gates, the build's per-extension
// translation units and their linkage checks are made from this table (CMake
// reads it too, one line per extension), and so is the machine-code audit's
// allowlist: its table of instructions (audit/instruction_sets.h) files every
// instruction under one of these extensions by name, or as general purpose,
// and which code may use which follows from "builds on" and "baseline" here.
// An extension is one line here and its instructions' lines there; its wider
// forms are lines of kernels/form_table.h.

#include <cstddef>
#include <cstdint>

// X(name, CPUID leaf, subleaf, register, bit, XGETBV 0 mask, encoding, builds on, baseline, GNU flags)
//
// XGETBV 0's state bits: 0x6 the XMM and YMM state, which AVX needs; 0xE6 that
// and the opmask and upper ZMM state, which AVX-512 needs. AVX builds on nothing
// but the baseline, so that its code is VEX alone; AVX-512 builds on AVX2, whose
// 256-bit forms its processors all have. The wider forms' loops end with their
// own VZEROUPPER (kernels/packed_loop.h): the compilers are told not to add one
// of theirs after it (-mno-vzeroupper), and the audit checks every way out.
#define SIMDSPEED_EXTENSIONS(X)                                                             \
    X(sse, 1, 0, edx, 25, 0x0, legacy, sse, true, "")                                       \
    X(sse2, 1, 0, edx, 26, 0x0, legacy, sse, true, "")                                      \
    X(sse3, 1, 0, ecx, 0, 0x0, legacy, sse2, false, "-msse3")                               \
    X(avx, 1, 0, ecx, 28, 0x6, vex, avx, false, "-mavx -mno-vzeroupper")                    \
    X(avx2, 7, 0, ebx, 5, 0x6, vex, avx, false, "-mavx2 -mno-vzeroupper")                   \
    X(avx512f, 7, 0, ebx, 16, 0xE6, evex, avx2, false, "-mavx512f -mno-vzeroupper")         \
    X(avx512bw, 7, 0, ebx, 30, 0xE6, evex, avx512f, false, "-mavx512bw -mno-vzeroupper")    \
    X(avx512dq, 7, 0, ebx, 17, 0xE6, evex, avx512f, false, "-mavx512dq -mno-vzeroupper")    \
    X(avx512vl, 7, 0, ebx, 31, 0xE6, evex, avx512f, false, "-mavx512vl -mno-vzeroupper")

namespace simdspeed {

#define SIMDSPEED_EXTENSION_ENUMERATOR(name, ...) name,
enum class Extension { SIMDSPEED_EXTENSIONS(SIMDSPEED_EXTENSION_ENUMERATOR) };
#undef SIMDSPEED_EXTENSION_ENUMERATOR

// How an extension's instructions are encoded: the legacy SSE forms, VEX (AVX)
// or EVEX (AVX-512).
enum class Encoding { legacy, vex, evex };

// A CPUID result register.
enum class CpuidRegister { eax, ebx, ecx, edx };

struct ExtensionInfo {
    Extension extension;
    const char* name;
    std::uint32_t leaf;
    std::uint32_t subleaf;
    CpuidRegister reg;
    unsigned bit;
    std::uint64_t xgetbv_mask;  // the state bits XGETBV 0 must report set
    Encoding encoding;
    Extension builds_on;  // itself where it builds on nothing
    bool baseline;
};

#define SIMDSPEED_EXTENSION_INFO(name, leaf, subleaf, reg, bit, mask, encoding, builds_on, baseline, flags) \
    {Extension::name, #name, leaf, subleaf, CpuidRegister::reg, bit, mask, Encoding::encoding, Extension::builds_on, \
     baseline},
inline constexpr ExtensionInfo EXTENSIONS[] = {SIMDSPEED_EXTENSIONS(SIMDSPEED_EXTENSION_INFO)};
#undef SIMDSPEED_EXTENSION_INFO

inline constexpr std::size_t EXTENSION_COUNT = sizeof(EXTENSIONS) / sizeof(EXTENSIONS[0]);

constexpr const ExtensionInfo& info_of(Extension extension) { return EXTENSIONS[static_cast<std::size_t>(extension)]; }

// Whether code that may use `wider` may use `narrower`'s instructions too.
constexpr bool includes(Extension wider, Extension narrower) {
    for (Extension e = wider;; e = info_of(e).builds_on) {
        if (e == narrower) {
            return true;
        }
        if (info_of(e).builds_on == e) {
            return false;
        }
    }
}

}  // namespace simdspeed

/*
 * Asks the processor through CPUID leaf 1 which of SSE, SSE2 and SSE3 it has. Detection only
 * fetches the registers, by the intrinsic or macro the compiler offers, and leaves the bit tests
 * to the decoder.
 */
#include "driver/cpu_features.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace simdspeed {

namespace {
constexpr std::uint32_t EDX_SSE = 1u << 25;
constexpr std::uint32_t EDX_SSE2 = 1u << 26;
constexpr std::uint32_t ECX_SSE3 = 1u << 0;
}  // namespace

// Executes no CPUID, so register values can be supplied by hand: edx 0x06000000 has bits 25 and 26
// set, giving SSE and SSE2.
CpuFeatures decode_cpu_features(std::uint32_t ecx, std::uint32_t edx) {
    CpuFeatures features;
    features.has_sse = (edx & EDX_SSE) != 0;
    features.has_sse2 = (edx & EDX_SSE2) != 0;
    features.has_sse3 = (ecx & ECX_SSE3) != 0;
    return features;
}

CpuFeatures detect_cpu_features() {
#if defined(_MSC_VER) && !defined(__clang__)
    int registers[4];  // EAX, EBX, ECX, EDX
    __cpuidex(registers, 1, 0);
    return decode_cpu_features(static_cast<std::uint32_t>(registers[2]),
                               static_cast<std::uint32_t>(registers[3]));
#else
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    __cpuid_count(1, 0, eax, ebx, ecx, edx);
    return decode_cpu_features(ecx, edx);
#endif
}

}  // namespace simdspeed

#pragma once

#include <cstdint>

namespace simdspeed {

// The three extension bits of CPUID leaf 1 that gate the groups of the report.
struct CpuFeatures {
    bool has_sse = false;   // EDX bit 25
    bool has_sse2 = false;  // EDX bit 26
    bool has_sse3 = false;  // ECX bit 0
};

CpuFeatures decode_cpu_features(std::uint32_t ecx, std::uint32_t edx);

// Executes CPUID once, with EAX = 1 and ECX = 0.
CpuFeatures detect_cpu_features();

}  // namespace simdspeed

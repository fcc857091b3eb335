/*
 * Asks the processor through CPUID, and the operating system's state mask through XGETBV, which
 * instruction-set extensions can be used, and turns the answers into one flag per extension.
 * Reading and deciding are separate: read_cpuid gathers raw leaves, support_of judges them against
 * EXTENSIONS, and features_of folds each verdict into a CpuFeatures, so the decode functions work
 * on given readings without touching the processor. The flags are reached by index through
 * FEATURES, which has to keep the order of EXTENSIONS and of the Extension values.
 */
#include "catalogue/cpu_features.h"

#include <algorithm>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace simdspeed {

namespace {

#define SIMDSPEED_FEATURE_POINTER(name, ...) &CpuFeatures::has_##name,
constexpr bool CpuFeatures::*FEATURES[] = {SIMDSPEED_EXTENSIONS(SIMDSPEED_FEATURE_POINTER)};
#undef SIMDSPEED_FEATURE_POINTER
static_assert(sizeof(FEATURES) / sizeof(FEATURES[0]) == EXTENSION_COUNT, "one feature per extension");

// CPUID leaf 1 ECX bit 27: the operating system has enabled XGETBV.
constexpr std::uint32_t ECX_OSXSAVE = 1u << 27;

CpuidLeaf cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
    CpuidLeaf result;
    result.leaf = leaf;
    result.subleaf = subleaf;
#if defined(_MSC_VER) && !defined(__clang__)
    int registers[4];  // EAX, EBX, ECX, EDX
    __cpuidex(registers, static_cast<int>(leaf), static_cast<int>(subleaf));
    result.eax = static_cast<std::uint32_t>(registers[0]);
    result.ebx = static_cast<std::uint32_t>(registers[1]);
    result.ecx = static_cast<std::uint32_t>(registers[2]);
    result.edx = static_cast<std::uint32_t>(registers[3]);
#else
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
    result.eax = eax;
    result.ebx = ebx;
    result.ecx = ecx;
    result.edx = edx;
#endif
    return result;
}

// XGETBV faults as an invalid opcode unless the system has enabled it, so the caller must have
// seen ECX_OSXSAVE first. The mask comes back in two halves, EDX the upper 32 bits and EAX the
// lower.
std::uint64_t xgetbv0() {
#if defined(_MSC_VER) && !defined(__clang__)
    return _xgetbv(0);
#else
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
#endif
}

}  // namespace

bool offers(const CpuFeatures& features, Extension extension) {
    return features.*FEATURES[static_cast<std::size_t>(extension)];
}

CpuFeatures decode_cpu_features(const CpuidReadings& readings) { return features_of(support_of(EXTENSIONS, readings)); }

CpuFeatures decode_cpu_features(std::uint32_t ecx, std::uint32_t edx) {
    CpuidReadings readings;
    CpuidLeaf leaf1;
    leaf1.leaf = 1;
    leaf1.ecx = ecx;
    leaf1.edx = edx;
    readings.leaves.push_back(leaf1);
    return decode_cpu_features(readings);
}

namespace {

// The readings that the needed extensions are decided on.
CpuidReadings read_cpuid(const std::vector<Extension>& needed) {
    CpuidReadings readings;
    bool needs_state = false;
    std::uint32_t highest_leaf_needed = 0;
    // An empty list needs no state and no leaf, and ends in empty readings.
    for (const Extension e : needed) {
        needs_state = needs_state || info_of(e).xgetbv_mask != 0;
        highest_leaf_needed = std::max(highest_leaf_needed, info_of(e).leaf);
    }
    // Leaf 1 is there on every x86-64 processor; a later one only where leaf 0
    // says so.
    const std::uint32_t highest_leaf = highest_leaf_needed > 1 ? cpuid(0, 0).eax : 1;
    for (const Extension e : needed) {
        const ExtensionInfo& extension = info_of(e);
        const bool read = std::any_of(readings.leaves.begin(), readings.leaves.end(), [&](const CpuidLeaf& leaf) {
            return leaf.leaf == extension.leaf && leaf.subleaf == extension.subleaf;
        });
        // Extensions that share a leaf and subleaf cause one read. A leaf above the processor's
        // highest is left out, since CPUID may answer it with another leaf's data: where leaf 0
        // gives 5, leaf 7 is not read.
        if (!read && extension.leaf <= highest_leaf) {
            readings.leaves.push_back(cpuid(extension.leaf, extension.subleaf));
        }
    }
    if (needs_state) {
        const auto leaf1 = std::find_if(readings.leaves.begin(), readings.leaves.end(),
                                        [](const CpuidLeaf& leaf) { return leaf.leaf == 1 && leaf.subleaf == 0; });
        // When only extensions of later leaves are needed, leaf 1 is not among the readings; it is
        // then read for this test alone and not added to them.
        const CpuidLeaf osxsave = leaf1 != readings.leaves.end() ? *leaf1 : cpuid(1, 0);
        if ((osxsave.ecx & ECX_OSXSAVE) != 0) {
            readings.enabled_state = xgetbv0();
        }
    }
    return readings;
}

std::vector<Extension> every_extension() {
    std::vector<Extension> all;
    for (const ExtensionInfo& extension : EXTENSIONS) {
        all.push_back(extension.extension);
    }
    return all;
}

}  // namespace

CpuFeatures detect_cpu_features(const std::vector<Extension>& needed) {
    CpuFeatures features = decode_cpu_features(read_cpuid(needed));
    // A leaf carries the bits of several extensions, so decoding can also set flags that were not
    // asked for; these are cleared.
    for (std::size_t i = 0; i < EXTENSION_COUNT; ++i) {
        if (std::find(needed.begin(), needed.end(), EXTENSIONS[i].extension) == needed.end()) {
            features.*FEATURES[i] = false;
        }
    }
    return features;
}

CpuFeatures detect_cpu_features() { return detect_cpu_features(every_extension()); }

// Keeps reported and enabled apart for each extension, where detect_cpu_features gives only their
// conjunction.
SupportTable detect_extension_support() { return support_of(EXTENSIONS, read_cpuid(every_extension())); }

CpuFeatures features_of(const SupportTable& support) {
    CpuFeatures features;
    for (std::size_t i = 0; i < EXTENSION_COUNT; ++i) {
        // An extension reported but not enabled counts as absent.
        features.*FEATURES[i] = support[i].reported && support[i].enabled;
    }
    return features;
}

}  // namespace simdspeed

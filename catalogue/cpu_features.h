#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness/extensions.h"

namespace simdspeed {

// Which of the extensions of the table (harness/extensions.h) the processor and
// the operating system offer: has_sse, has_sse2, has_sse3, ...
struct CpuFeatures {
#define SIMDSPEED_FEATURE_MEMBER(name, ...) bool has_##name = false;
    SIMDSPEED_EXTENSIONS(SIMDSPEED_FEATURE_MEMBER)
#undef SIMDSPEED_FEATURE_MEMBER
};

// Whether the features include the extension.
bool offers(const CpuFeatures& features, Extension extension);

// What CPUID reported for one leaf and subleaf.
struct CpuidLeaf {
    std::uint32_t leaf = 0;
    std::uint32_t subleaf = 0;
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// The readings the table's extensions are decided on: the CPUID leaves it
// names, and the state that XGETBV 0 says the operating system enables (read
// only where an extension needs it).
struct CpuidReadings {
    std::vector<CpuidLeaf> leaves;
    std::uint64_t enabled_state = 0;
};

// What the processor and the operating system each say of an extension, kept
// apart so that an extension the run cannot use is explained by the one that
// withholds it: whether its bit is set in its leaf's register (a leaf missing
// from the readings reports nothing), and whether the state it needs is all
// enabled (always, for an extension that needs none).
struct ExtensionSupport {
    bool reported = false;
    bool enabled = false;
};

template <std::size_t N>
std::array<ExtensionSupport, N> support_of(const ExtensionInfo (&table)[N], const CpuidReadings& readings) {
    std::array<ExtensionSupport, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        const ExtensionInfo& extension = table[i];
        result[i].enabled = (readings.enabled_state & extension.xgetbv_mask) == extension.xgetbv_mask;
        for (const CpuidLeaf& leaf : readings.leaves) {
            if (leaf.leaf == extension.leaf && leaf.subleaf == extension.subleaf) {
                const std::uint32_t words[] = {leaf.eax, leaf.ebx, leaf.ecx, leaf.edx};
                result[i].reported = (words[static_cast<int>(extension.reg)] >> extension.bit & 1u) != 0;
            }
        }
    }
    return result;
}

// An extension is offered where the processor reports it and the operating
// system enables its state.
template <std::size_t N>
std::array<bool, N> offered(const ExtensionInfo (&table)[N], const CpuidReadings& readings) {
    const std::array<ExtensionSupport, N> support = support_of(table, readings);
    std::array<bool, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        result[i] = support[i].reported && support[i].enabled;
    }
    return result;
}

// Each extension of the table (harness/extensions.h), in its order.
using SupportTable = std::array<ExtensionSupport, EXTENSION_COUNT>;

CpuFeatures decode_cpu_features(const CpuidReadings& readings);

// The features from CPUID leaf 1's ECX and EDX alone.
CpuFeatures decode_cpu_features(std::uint32_t ecx, std::uint32_t edx);

// Executes CPUID once for each leaf that the needed extensions name (for the
// report's, once, with EAX = 1 and ECX = 0), and XGETBV only where one of them
// needs operating-system state and the processor reports OSXSAVE. Extensions
// not needed stay unoffered.
CpuFeatures detect_cpu_features(const std::vector<Extension>& needed);

// Every extension of the table.
CpuFeatures detect_cpu_features();

// What the processor and the operating system say of every extension of the
// table, read as detect_cpu_features() reads them; and the features offered on
// such support.
SupportTable detect_extension_support();
CpuFeatures features_of(const SupportTable& support);

}  // namespace simdspeed

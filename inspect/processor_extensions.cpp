#include "inspect/processor_extensions.h"

#include <algorithm>
#include <vector>

namespace simdspeed::inspect {

namespace {

// The processors of llvm-mca's list by what they add to the baseline (SSE,
// SSE2) of the extensions in harness/extensions.h, from the feature lists of
// LLVM's X86 target parser (llvm/lib/TargetParser/X86TargetParser.cpp): the
// 64-bit processors, by the names -mcpu=help lists, with their aliases.
struct Level {
    std::vector<Extension> extensions;
    std::vector<const char*> processors;
};

const std::vector<Level>& levels() {
    static const std::vector<Level> table = {
        {{}, {"x86-64", "generic", "k8", "opteron", "athlon64", "athlon-fx"}},
        {{Extension::sse3},
         {"x86-64-v2", "nocona", "prescott", "core2", "penryn", "nehalem", "corei7", "westmere", "bonnell", "atom",
          "silvermont", "slm", "goldmont", "goldmont-plus", "tremont", "k8-sse3", "opteron-sse3", "athlon64-sse3",
          "amdfam10", "barcelona", "btver1"}},
        {{Extension::sse3, Extension::avx},
         {"sandybridge", "corei7-avx", "ivybridge", "core-avx-i", "btver2", "bdver1", "bdver2", "bdver3"}},
        {{Extension::sse3, Extension::avx, Extension::avx2},
         {"x86-64-v3", "haswell", "core-avx2", "broadwell", "skylake", "alderlake", "raptorlake", "meteorlake",
          "arrowlake", "arrowlake-s", "lunarlake", "pantherlake", "gracemont", "sierraforest", "grandridge",
          "clearwaterforest", "bdver4", "znver1", "znver2", "znver3"}},
        // Xeon Phi: AVX-512F without the byte, word, doubleword and quadword forms.
        {{Extension::sse3, Extension::avx, Extension::avx2, Extension::avx512f}, {"knl", "knm"}},
        {{Extension::sse3, Extension::avx, Extension::avx2, Extension::avx512f, Extension::avx512bw,
          Extension::avx512dq, Extension::avx512vl},
         {"x86-64-v4", "skylake-avx512", "skx", "cascadelake", "cooperlake", "cannonlake", "icelake-client",
          "icelake-server", "tigerlake", "rocketlake", "sapphirerapids", "emeraldrapids", "graniterapids",
          "graniterapids-d", "znver4", "znver5"}},
    };
    return table;
}

}  // namespace

std::optional<CpuFeatures> extensions_of(const std::string& processor) {
    for (const Level& level : levels()) {
        for (const char* name : level.processors) {
            if (processor == name) {
                SupportTable support{};
                for (std::size_t i = 0; i < EXTENSION_COUNT; ++i) {
                    const bool has = EXTENSIONS[i].baseline ||
                                     std::find(level.extensions.begin(), level.extensions.end(),
                                               EXTENSIONS[i].extension) != level.extensions.end();
                    support[i] = {has, has};
                }
                return features_of(support);
            }
        }
    }
    return std::nullopt;
}

}  // namespace simdspeed::inspect

#pragma once

// Which of the rows' and forms' extensions a processor named as llvm-mca names
// it (--mcpu) has, so that a loop it cannot run is not predicted for it: llvm-mca
// predicts 512-bit code for a processor without AVX-512 as readily as for one
// with it. LLVM's tools do not tell: -mcpu=NAME -mattr=help lists every feature
// of the target, the same for every processor. The answer is a table of its own.

#include <optional>
#include <string>

#include "catalogue/cpu_features.h"

namespace simdspeed::inspect {

// The extensions the processor has, or nothing for one outside the table.
std::optional<CpuFeatures> extensions_of(const std::string& processor);

}  // namespace simdspeed::inspect

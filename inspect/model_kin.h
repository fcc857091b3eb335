#pragma once

// Whether llvm-mca schedules a processor with a model of its own. Its list of
// processors (-mcpu=help) names more than it has models for: a newer processor
// may be scheduled with an older one's model (llvm-mca 19 and 22 schedule znver5
// with znver4's), which nothing in its report says. Where a processor's
// predictions equal those of its nearest kin for every loop, that kin's model is
// the one it uses.

#include <optional>
#include <string>
#include <vector>

#include "inspect/llvm_mca.h"

namespace simdspeed::inspect {

// A processor's nearest kin in llvm-mca's list, nearest first: the processors
// before it in its line (AMD's Zen cores; Intel's cores, client and server);
// none for one outside the table.
std::vector<std::string> kin_of(const std::string& cpu);

// The loops (assembly_of) predicted on model.cpu, with the model's `known`,
// `compared_with` and `scheduled_as` filled in: llvm-mca runs on the processor
// and its nearest kin at once, and on each further kin, in turn, only where every
// kin compared so far was identical, so that the model named is the oldest one it
// shares and no processor is run that is not compared.
std::vector<std::optional<double>> predict_with_kin(Model& model, const std::vector<std::string>& loops);

}  // namespace simdspeed::inspect

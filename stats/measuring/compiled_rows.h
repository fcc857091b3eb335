#pragma once

// The compiled forms in the companion's catalogue (kernels/compiled/): which a
// row has that the processor offers, and how simdspeed-stats names them. A
// build without them (MSVC) has none.

#include <set>
#include <string>
#include <vector>

#include "catalogue/cpu_features.h"
#include "kernels/compiled/compiled_loop.h"

namespace simdspeed {

// Every compiled form, narrowest width first, in report order at each.
std::vector<const CompiledEntry*> companion_compiled_forms();

// A row's compiled forms whose extensions the features all offer, narrowest first.
std::vector<const CompiledEntry*> offered_compiled_forms_of(const std::string& row, const CpuFeatures& features);

// Every compiled form with the build's record of its loop, as the JSON object's
// "compiled" list (docs/output.md), one entry a line, each indented by
// `indent` and two blanks, the closing bracket by `indent`.
std::string compiled_json(const CpuFeatures& features, const std::string& indent);

// For the console, one line per row some offered compiled form of which, among
// `measured` (the compiled forms the run measured, by compiled_name:
// "ADDPS/compiled/bits:256"), the compiler did not vectorise, naming those
// forms' widths alone; none where the build recorded nothing.
std::vector<std::string> not_vectorised_lines(const CpuFeatures& features, const std::set<std::string>& measured);

// The compiled form a benchmark of the run measures, by compiled_name
// ("ADDPS/compiled/bits:256/elements:2000" -> "ADDPS/compiled/bits:256");
// "" where it measures none.
std::string compiled_form_measured(const std::string& benchmark);

}  // namespace simdspeed

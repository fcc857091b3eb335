#pragma once

// llvm-mca's prediction of a loop's core cycles per iteration, from the newest
// llvm-mca on the PATH (Debian installs them as llvm-mca-<version>): an older one
// may not know the host's processor and model it as a generic x86-64.

#include <optional>
#include <string>

namespace simdspeed::inspect {

struct Model {
    std::string program;  // "llvm-mca-19"; empty when none is installed
    std::string cpu;      // the processor model it uses: --mcpu's, or the host's as it names it
    bool known = true;    // whether it knows that processor
};

// The newest llvm-mca on the PATH and the model it uses for `cpu` (empty: the host's).
// A `cpu` given is asked of llvm-mca at once, so that `known` tells whether it knows it;
// the host's is learnt from the predictions.
Model find_model(const std::string& cpu);

// The command that lists the processors an llvm-mca (Model::program) knows, for a person to run.
std::string processors_listed_by(const std::string& llvm_mca);

// Core cycles per iteration of the loop (assembly_of), or nothing when llvm-mca
// could not run. Marks the model unknown when llvm-mca says it does not know the processor.
std::optional<double> predict(Model& model, const std::string& assembly);

}  // namespace simdspeed::inspect

#pragma once

// llvm-mca's prediction of a loop's core cycles per iteration, from the newest
// llvm-mca on the PATH (Debian installs them as llvm-mca-<version>): an older one
// may not know the host's processor and model it as a generic x86-64.

#include <optional>
#include <string>
#include <vector>

namespace simdspeed::inspect {

struct Model {
    std::string program;  // "llvm-mca-19"; empty when none is installed
    std::string cpu;      // the processor model it uses: --mcpu's, or the host's as it names it
    bool known = true;    // whether it knows that processor
    // The processors whose predictions were compared with cpu's (model_kin.h), and
    // the one among them whose model llvm-mca schedules cpu with: empty where it
    // has one of cpu's own, or nothing was compared.
    std::vector<std::string> compared_with;
    std::string scheduled_as;
};

// The newest llvm-mca on the PATH and the model it uses for `cpu` (empty: the host's).
// A `cpu` given is asked of llvm-mca at once, so that `known` tells whether it knows it;
// the host's is learnt from the predictions.
Model find_model(const std::string& cpu);

// The command that lists the processors an llvm-mca (Model::program) knows, for a person to run.
std::string processors_listed_by(const std::string& llvm_mca);

// What llvm-mca predicts for loops on one processor: each loop's core cycles per
// iteration, in the loops' order, nothing for one it could not predict; and
// whether it knows the processor.
struct Predictions {
    std::vector<std::optional<double>> cycles;
    bool known = true;
};

// The loops (assembly_of) on each of `cpus`: each processor's loops in a few parts
// of about the same work, each part one llvm-mca run with every loop in it a code
// region of its own, the runs of all the processors at once, as many at a time as
// the cores this process may use (parallel_commands.h). A loop llvm-mca cannot
// read goes without a prediction, the others keep theirs.
std::vector<Predictions> predict(const std::string& llvm_mca, const std::vector<std::string>& cpus,
                                 const std::vector<std::string>& loops);

}  // namespace simdspeed::inspect

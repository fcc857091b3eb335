#include "inspect/model_kin.h"

#include <algorithm>
#include <map>

namespace simdspeed::inspect {

namespace {

// Each processor's nearest two kin, by the names of llvm-mca's list, in the
// order their lines came out: Zen 1 to Zen 5; Sandy Bridge to Cannon Lake, Ice
// Lake and the client cores after it; Skylake-SP to Granite Rapids.
const std::map<std::string, std::vector<std::string>>& kin_table() {
    // Each list runs from the nearest kin to the farther one, and predict_with_kin relies on that
    // order: the last identical kin is the one it goes on from. The kin come earlier in the line
    // than their key, so the walk cannot circle. znver1 and sandybridge have no entry of their
    // own, which ends it.
    static const std::map<std::string, std::vector<std::string>> table = {
        {"znver2", {"znver1"}},
        {"znver3", {"znver2", "znver1"}},
        {"znver4", {"znver3", "znver2"}},
        {"znver5", {"znver4", "znver3"}},
        {"ivybridge", {"sandybridge"}},
        {"haswell", {"ivybridge", "sandybridge"}},
        {"broadwell", {"haswell", "ivybridge"}},
        {"skylake", {"broadwell", "haswell"}},
        {"skylake-avx512", {"skylake", "broadwell"}},
        {"cascadelake", {"skylake-avx512", "skylake"}},
        {"cooperlake", {"cascadelake", "skylake-avx512"}},
        {"cannonlake", {"skylake-avx512", "skylake"}},
        {"icelake-client", {"cannonlake", "skylake-avx512"}},
        {"icelake-server", {"icelake-client", "cascadelake"}},
        {"tigerlake", {"icelake-client", "cannonlake"}},
        {"rocketlake", {"tigerlake", "icelake-client"}},
        {"alderlake", {"tigerlake", "icelake-client"}},
        {"raptorlake", {"alderlake", "tigerlake"}},
        {"meteorlake", {"raptorlake", "alderlake"}},
        {"arrowlake", {"meteorlake", "raptorlake"}},
        {"arrowlake-s", {"arrowlake", "meteorlake"}},
        {"lunarlake", {"arrowlake", "meteorlake"}},
        {"pantherlake", {"lunarlake", "arrowlake"}},
        {"sapphirerapids", {"icelake-server", "cooperlake"}},
        {"emeraldrapids", {"sapphirerapids", "icelake-server"}},
        {"graniterapids", {"emeraldrapids", "sapphirerapids"}},
        {"graniterapids-d", {"graniterapids", "emeraldrapids"}},
    };
    return table;
}

bool any_predicted(const std::vector<std::optional<double>>& cycles) {
    return std::any_of(cycles.begin(), cycles.end(), [](const std::optional<double>& loop) { return loop.has_value(); });
}

}  // namespace

std::vector<std::string> kin_of(const std::string& cpu) {
    const auto found = kin_table().find(cpu);
    return found != kin_table().end() ? found->second : std::vector<std::string>{};
}

std::vector<std::optional<double>> predict_with_kin(Model& model, const std::vector<std::string>& loops) {
    if (model.program.empty()) {
        return std::vector<std::optional<double>>(loops.size());
    }
    // The processor and its nearest kin at once; each further kin only where all
    // compared so far were identical, for it is compared only then.
    std::vector<std::string> kin = kin_of(model.cpu);
    std::vector<std::string> cpus = {model.cpu};
    if (!kin.empty()) {
        cpus.push_back(kin.front());
    }
    std::vector<Predictions> predictions = predict(model.program, cpus, loops);
    const std::vector<std::optional<double>> own = predictions.front().cycles;
    model.known = model.known && predictions.front().known;
    // Nothing predicted (a processor llvm-mca has no model for at all): nothing to compare.
    if (!any_predicted(own)) {
        return own;
    }
    for (std::size_t k = 0; k < kin.size(); ++k) {
        const std::vector<std::optional<double>> theirs =
            k == 0 ? predictions.back().cycles : predict(model.program, {kin[k]}, loops).front().cycles;
        model.compared_with.push_back(kin[k]);
        if (theirs != own) {
            return own;
        }
        model.scheduled_as = kin[k];
        // Every kin compared shares the model: it may be an older one's still.
        if (k + 1 == kin.size()) {
            for (const std::string& next : kin_of(model.scheduled_as)) {
                if (std::find(model.compared_with.begin(), model.compared_with.end(), next) ==
                    model.compared_with.end()) {
                    kin.push_back(next);
                }
            }
        }
    }
    return own;
}

}  // namespace simdspeed::inspect

// simdspeed-clock-cost: what measuring the core clock during a phase costs.
// For each row named on the command line (all of the report's rows without
// one), interleaved pairs of measurements at the report's size: the row's
// skeleton with one interval per phase, and its clocked skeleton
// (harness/clocked_skeleton.h), in turn first. Writes one CSV line per row and
// phase: the pairs, the median rate of each, the median of the pairs'
// quotients (clocked over plain), the chains' median time as a share of the
// phase's, and the median clock of the clocked phases. With --control, both
// of a pair are the plain skeleton: the spread of the quotients that the
// machine gives without any chain.
//
//   simdspeed-clock-cost [--pairs=N] [--control] [ROW ...]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/groups.h"

namespace {

using simdspeed::PhaseDurations;

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct PhaseSamples {
    std::vector<double> plain_rate, clocked_rate, quotient, chain_share, clock_hz;
};

void add_pair(PhaseSamples& samples, double plain_seconds, double clocked_seconds,
              const simdspeed::MeasuredClock& clock) {
    const double plain = simdspeed::OPERATIONS_PER_PHASE / plain_seconds;
    const double clocked = simdspeed::OPERATIONS_PER_PHASE / clocked_seconds;
    samples.plain_rate.push_back(plain);
    samples.clocked_rate.push_back(clocked);
    samples.quotient.push_back(clocked / plain);
    samples.chain_share.push_back(clock.chain_seconds / clocked_seconds);
    samples.clock_hz.push_back(simdspeed::clock_hz(clock, clocked_seconds));
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = 21;
    bool control = false;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--pairs=", 0) == 0) {
            pairs = std::max(1, std::atoi(argument.c_str() + 8));
        } else if (argument == "--control") {
            control = true;
        } else {
            wanted.push_back(argument);
        }
    }
    std::printf("row,phase,pairs,plain_rate,clocked_rate,clocked_over_plain,chain_share,clock_hz\n");
    const simdspeed::CpuFeatures features = simdspeed::detect_report_features();
    simdspeed::for_each_offered_group(simdspeed::report_groups(), features, [&](const simdspeed::Group& group) {
        for (const simdspeed::RowEntry& row : group) {
            if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), row.name) == wanted.end()) {
                continue;
            }
            PhaseSamples packed;
            PhaseSamples scalar;
            const simdspeed::Workload workload;
            simdspeed::RowMeasure* const second = control ? row.measure : row.measure_clocked;
            for (int pair = 0; pair < pairs; ++pair) {
                PhaseDurations plain;
                PhaseDurations clocked;
                if (pair % 2 == 0) {
                    plain = row.measure(row, workload);
                    clocked = second(row, workload);
                } else {
                    clocked = second(row, workload);
                    plain = row.measure(row, workload);
                }
                add_pair(packed, plain.simd_seconds, clocked.simd_seconds, clocked.simd_clock);
                add_pair(scalar, plain.scalar_seconds, clocked.scalar_seconds, clocked.scalar_clock);
            }
            for (const auto& [phase, samples] : {std::pair{"packed", &packed}, std::pair{"scalar", &scalar}}) {
                std::printf("%s,%s,%d,%.6e,%.6e,%.5f,%.5f,%.6e\n", row.name, phase, pairs,
                            median_of(samples->plain_rate), median_of(samples->clocked_rate),
                            median_of(samples->quotient), median_of(samples->chain_share),
                            median_of(samples->clock_hz));
            }
            std::fflush(stdout);
        }
    });
    return 0;
}

/*
 * Reads benchmark JSON into a measurement: the core frequency and, per row and element count, the
 * median cycles of the packed and scalar code. Repetitions are first gathered by row and size,
 * then reduced to medians. A false return comes with a reason in error.
 */
#include "tools/inspect/measured.h"

#include <algorithm>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "driver/counter_names.h"

namespace simdspeed::inspect {

namespace {

// Takes a copy to sort and needs at least one value. An even count averages the middle two: 1, 2,
// 3, 4 gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

bool read_measurement(const std::string& path, Measurement& measurement, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    // The false turns off parse exceptions, so bad input comes back as a discarded value.
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "is not JSON";
        return false;
    }
    const auto context = document.find("context");
    const auto benchmarks = document.find("benchmarks");
    if (context == document.end() || !context->is_object() || benchmarks == document.end() ||
        !benchmarks->is_array() || !context->contains("simdspeed_core_hz")) {
        error = "is not the JSON of simdspeed-stats (no simdspeed_core_hz in its context, or no benchmarks)";
        return false;
    }
    try {
        // The frequency is expected as a string. A JSON number or unreadable text throws, and the
        // result is then 0 while reading goes on.
        measurement.core_hz = std::stod(context->at("simdspeed_core_hz").get<std::string>());
    } catch (const std::exception&) {
        measurement.core_hz = 0.0;
    }
    // "ADDPS/elements:4096/x" gives ADDPS and 4096; a size followed by anything but a slash or the
    // end does not match.
    static const std::regex name(R"(^([A-Z][A-Z0-9]*)/elements:([0-9]+)(/|$))");
    std::map<std::string, std::map<std::uint64_t, std::pair<std::vector<double>, std::vector<double>>>> samples;
    for (const nlohmann::json& entry : *benchmarks) {
        // Aggregate entries such as means are skipped, as they would distort the medians.
        if (!entry.is_object() || entry.value("run_type", "") != "iteration" ||
            !entry.contains(counter::packed_cycles_per_block) || !entry.contains(counter::scalar_cycles_per_step) ||
            !entry[counter::packed_cycles_per_block].is_number() || !entry[counter::scalar_cycles_per_step].is_number()) {
            continue;
        }
        std::smatch match;
        const std::string run_name = entry.value("run_name", entry.value("name", ""));
        if (!std::regex_search(run_name, match, name)) {
            continue;
        }
        // The entry is created only after the checks above and gets a value in both lists, so
        // median never sees an empty one.
        auto& sample = samples[match[1]][std::stoull(match[2])];
        sample.first.push_back(entry[counter::packed_cycles_per_block].get<double>());
        sample.second.push_back(entry[counter::scalar_cycles_per_step].get<double>());
    }
    if (samples.empty()) {
        error = std::string("holds no repetitions with cycle counters (") + counter::packed_cycles_per_block + ", " +
                counter::scalar_cycles_per_step + ")";
        return false;
    }
    for (const auto& [row, sizes] : samples) {
        for (const auto& [elements, sample] : sizes) {
            // The maps are sorted, so sizes are appended in ascending order, after any rows the
            // measurement already holds.
            measurement.rows[row].push_back({elements, median(sample.first), median(sample.second)});
        }
    }
    return true;
}

}  // namespace simdspeed::inspect

#include "inspect/measured.h"

#include <algorithm>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "companion/counter_names.h"
#include "companion/working_sets.h"
#include "harness/benchmark_kernel.h"

namespace simdspeed::inspect {

namespace {

// The data caches the run's sizes were chosen for, from its context
// ("L1d 32768, L2 1048576, L3 33554432 bytes (0: not reported)"); false where it does not say.
bool caches_of(const nlohmann::json& context, CacheSizes& caches) {
    const auto text = context.find("simdspeed_caches");
    if (text == context.end() || !text->is_string()) {
        return false;
    }
    static const std::regex sizes(R"(^L1d ([0-9]{1,19}), L2 ([0-9]{1,19}), L3 ([0-9]{1,19}) bytes)");
    std::smatch match;
    const std::string value = text->get<std::string>();
    if (!std::regex_search(value, match, sizes)) {
        return false;
    }
    caches = {std::stoull(match[1]), std::stoull(match[2]), std::stoull(match[3])};
    return true;
}

// The level a size stands for, by the rule that chose it (companion/working_sets.h):
// the report's own size, else the smallest level that its buffers take at most
// half of, else memory. A level the machine did not report was chosen by its fallback.
std::string level_of(std::uint64_t elements, double working_set, const CacheSizes& reported) {
    if (elements == ELEMENT_COUNT) {
        return "report";
    }
    const CacheSizes caches = with_fallbacks(reported);
    const std::pair<const char*, std::uint64_t> levels[] = {{"L1d", caches.l1d}, {"L2", caches.l2}, {"L3", caches.l3}};
    for (const auto& [level, bytes] : levels) {
        if (working_set <= static_cast<double>(bytes / 2)) {
            return level;
        }
    }
    return "memory";
}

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
        measurement.core_hz = std::stod(context->at("simdspeed_core_hz").get<std::string>());
    } catch (const std::exception&) {
        measurement.core_hz = 0.0;
    }
    CacheSizes caches;
    const bool levelled = caches_of(*context, caches);
    // A row's benchmarks and its wider forms' (ADDPS/bits:512/elements:2000).
    static const std::regex name(R"(^([A-Z][A-Z0-9]*(?:/bits:[0-9]+)?)/elements:([0-9]+)(/iterations:|$))");
    struct Samples {
        std::vector<double> per_block;
        std::vector<double> per_step;
        std::string level;
    };
    std::map<std::string, std::map<std::uint64_t, Samples>> samples;
    auto number = [](const nlohmann::json& entry, const char* counter) {
        return entry.contains(counter) && entry[counter].is_number();
    };
    for (const nlohmann::json& entry : *benchmarks) {
        // A row's packed and scalar cycles, or a wider form's packed cycles alone.
        const bool row = number(entry, counter::packed_cycles_per_block) && number(entry, counter::scalar_cycles_per_step);
        const bool form = number(entry, counter::wide_packed_cycles_per_block);
        if (!entry.is_object() || entry.value("run_type", "") != "iteration" || !(row || form)) {
            continue;
        }
        std::smatch match;
        const std::string run_name = entry.value("run_name", entry.value("name", ""));
        if (!std::regex_search(run_name, match, name)) {
            continue;
        }
        const std::uint64_t elements = std::stoull(match[2]);
        Samples& sample = samples[match[1]][elements];
        sample.per_block.push_back(entry[row ? counter::packed_cycles_per_block : counter::wide_packed_cycles_per_block].get<double>());
        sample.per_step.push_back(row ? entry[counter::scalar_cycles_per_step].get<double>() : 0.0);
        const auto working_set = entry.find(counter::working_set);
        if (levelled && working_set != entry.end() && working_set->is_number()) {
            sample.level = level_of(elements, working_set->get<double>(), caches);
        }
    }
    if (samples.empty()) {
        error = std::string("holds no repetitions with cycle counters (") + counter::packed_cycles_per_block + ", " +
                counter::scalar_cycles_per_step + ")";
        return false;
    }
    for (const auto& [row, sizes] : samples) {
        for (const auto& [elements, sample] : sizes) {
            measurement.rows[row].push_back(
                {elements, sample.level, median(sample.per_block), median(sample.per_step)});
        }
    }
    return true;
}

}  // namespace simdspeed::inspect

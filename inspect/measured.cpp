/*
 * Turns a JSON results file into a Measurement. The document is parsed and checked first, then the
 * clock, the interruption and the sizes' levels are taken from it, each by its own helper. One
 * pass over the benchmarks then gathers the cycle counts of the repetitions by name and size, in
 * one map for rows and wider forms and another for compiled forms. Only when that pass is over are
 * the lists reduced to medians and copied into the result, since a median needs every repetition.
 */
#include "inspect/measured.h"

#include <fstream>
#include <regex>
#include <utility>

#include <nlohmann/json.hpp>

#include "catalogue/counter_names.h"
#include "statistics/median.h"

namespace simdspeed::inspect {

namespace {

// The level each size of each row was chosen for, as simdspeed-stats wrote it
// in its object's "sizes" (docs/output.md); false where the file has no such
// list (an earlier version's, or another program's).
using Levels = std::map<std::pair<std::string, std::uint64_t>, std::string>;
// Entries with a missing or mistyped field are skipped, not treated as an error: value() yields
// null for an absent key, which fails the type test. Where a row and size occur twice, the later
// entry wins. An empty list still returns true.
bool levels_of(const nlohmann::json& document, Levels& levels) {
    const auto object = document.find("simdspeed");
    if (object == document.end() || !object->is_object()) {
        return false;
    }
    const auto sizes = object->find("sizes");
    if (sizes == object->end() || !sizes->is_array()) {
        return false;
    }
    for (const nlohmann::json& size : *sizes) {
        if (size.is_object() && size.value("row", nlohmann::json()).is_string() &&
            size.value("elements", nlohmann::json()).is_number_unsigned() &&
            size.value("level", nlohmann::json()).is_string()) {
            levels[{size.at("row").get<std::string>(), size.at("elements").get<std::uint64_t>()}] =
                size.at("level").get<std::string>();
        }
    }
    return true;
}

// The core clock the cycles were counted with: the object's, else the context's.
double core_hz_of(const nlohmann::json& document) {
    const auto object = document.find("simdspeed");
    if (object != document.end() && object->is_object() && object->contains("clock") &&
        object->at("clock").is_object() && object->at("clock").value("hz", nlohmann::json()).is_number()) {
        return object->at("clock").at("hz").get<double>();
    }
    // A missing key, a value that is not a string and text that does not begin with a number all
    // throw here, and each ends as 0.0, the value for an unknown clock.
    try {
        return std::stod(document.at("context").at("simdspeed_core_hz").get<std::string>());
    } catch (const std::exception&) {
        return 0.0;
    }
}

// What interrupted the run, where the file is an interrupted run's partial
// one: the context's words, else the object's signal; empty where it is complete.
std::string partial_of(const nlohmann::json& document) {
    const auto context = document.find("context");
    if (context != document.end() && context->is_object() &&
        context->value("simdspeed_partial", nlohmann::json()).is_string()) {
        return context->at("simdspeed_partial").get<std::string>();
    }
    const auto object = document.find("simdspeed");
    if (object != document.end() && object->is_object() && object->contains("partial")) {
        const nlohmann::json& partial = object->at("partial");
        // "partial" may be an object or the bare value: {"interrupted_by": "SIGINT"} and "SIGINT"
        // both give "interrupted by SIGINT", while an object without that key gives "interrupted
        // by a signal".
        const nlohmann::json signal = partial.is_object() ? partial.value("interrupted_by", nlohmann::json()) : partial;
        return "interrupted by " + (signal.is_string() ? signal.get<std::string>() : std::string("a signal"));
    }
    return "";
}

}  // namespace

// Expects a freshly constructed Measurement: `flushed` is only ever set to true here, and the
// medians are appended to whatever the maps hold.
bool read_measurement(const std::string& path, Measurement& measurement, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    // The last argument turns exceptions off, so malformed text comes back as a discarded value,
    // tested next.
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "is not JSON";
        return false;
    }
    const auto context = document.find("context");
    const auto benchmarks = document.find("benchmarks");
    const bool stats = document.contains("simdspeed") || (context != document.end() && context->is_object() &&
                                                          context->contains("simdspeed_core_hz"));
    if (context == document.end() || !context->is_object() || benchmarks == document.end() ||
        !benchmarks->is_array() || !stats) {
        error = "is not the JSON of simdspeed-stats (no simdspeed object or simdspeed_core_hz in its context, or no "
                "benchmarks)";
        return false;
    }
    measurement.core_hz = core_hz_of(document);
    measurement.partial = partial_of(document);
    Levels levels;
    measurement.levels_known = levels_of(document, levels);
    // A row's benchmarks and its wider forms' (ADDPS/bits:512/elements:2000),
    // and the compiled forms' (ADDPS/compiled/bits:256/elements:2000); in a run
    // with subnormals flushed, each with /subnormals:flush before its size.
    static const std::regex name(
        R"(^([A-Z][A-Z0-9]*)(/compiled)?(/bits:[0-9]+)?(/subnormals:flush)?/elements:([0-9]+)(/iterations:|$))");
    // Set by a benchmark without the flush mark, as `measurement.flushed` is by one with it; both
    // set means a mixed file.
    bool kept = false;
    struct Samples {
        std::vector<double> per_block;
        std::vector<double> per_step;
        std::vector<double> per_element;
        std::string level;
    };
    // Ordered maps, so that walking them below yields the ascending sizes the header promises.
    std::map<std::string, std::map<std::uint64_t, Samples>> samples;
    std::map<std::string, std::map<std::uint64_t, Samples>> compiled_samples;
    // contains() comes first because operator[] on a const object requires the key to exist; it is
    // also false for an entry that is not an object.
    auto number = [](const nlohmann::json& entry, const char* counter) {
        return entry.contains(counter) && entry[counter].is_number();
    };
    for (const nlohmann::json& entry : *benchmarks) {
        // A row's packed and scalar cycles, a wider form's packed cycles alone, a
        // compiled form's cycles per element.
        const bool row = number(entry, counter::packed_cycles_per_block) && number(entry, counter::scalar_cycles_per_step);
        const bool form = number(entry, counter::wide_packed_cycles_per_block);
        const bool compiled = number(entry, counter::compiled_cycles_per_element);
        // Aggregate entries are left out, as the medians are computed here from the single
        // repetitions.
        if (!entry.is_object() || entry.value("run_type", "") != "iteration" || !(row || form || compiled)) {
            continue;
        }
        std::smatch match;
        const std::string run_name = entry.value("run_name", entry.value("name", ""));
        // The name and the counters must agree: an entry named /compiled without the compiled
        // counter is skipped, and so is the reverse.
        if (!std::regex_search(run_name, match, name) || match[2].matched != compiled) {
            continue;
        }
        (match[4].matched ? measurement.flushed : kept) = true;
        const std::uint64_t elements = std::stoull(match[5]);
        // The flush mark is left out of the key:
        // ADDPS/compiled/bits:256/subnormals:flush/elements:2000 goes under
        // "ADDPS/compiled/bits:256", size 2000.
        const std::string named = match[1].str() + match[2].str() + match[3].str();
        Samples& sample = (compiled ? compiled_samples : samples)[named][elements];
        if (compiled) {
            sample.per_element.push_back(entry[counter::compiled_cycles_per_element].get<double>());
        } else {
            sample.per_block.push_back(
                entry[row ? counter::packed_cycles_per_block : counter::wide_packed_cycles_per_block].get<double>());
            // A wider form has no scalar count, so its per_step comes out as 0.0.
            sample.per_step.push_back(row ? entry[counter::scalar_cycles_per_step].get<double>() : 0.0);
        }
        // A wider or compiled form runs at its row's sizes.
        const auto level = levels.find({match[1].str(), elements});
        // The lookup used the bare row name, so ADDPS/bits:512 takes the level of ADDPS; a size
        // not listed keeps an empty level.
        if (level != levels.end()) {
            sample.level = level->second;
        }
    }
    // Kept and flushed repetitions share a key, so going on would take one median over both.
    if (measurement.flushed && kept) {
        error = "holds benchmarks with subnormals kept and flushed (.../subnormals:flush/...): give each run its own file";
        return false;
    }
    if (samples.empty() && compiled_samples.empty()) {
        error = std::string("holds no repetitions with cycle counters (") + counter::packed_cycles_per_block + ", " +
                counter::scalar_cycles_per_step + ")";
        return false;
    }
    // Lists are empty by design: compiled forms fill only per_element, the others only per_block
    // and per_step.
    const auto median_or_zero = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : median_of(values);
    };
    for (const auto* from : {&samples, &compiled_samples}) {
        auto& into = from == &samples ? measurement.rows : measurement.compiled;
        for (const auto& [row, sizes] : *from) {
            for (const auto& [elements, sample] : sizes) {
                // The values follow the field order of MeasuredCycles; the last three are all
                // doubles, so a swap would compile unnoticed.
                into[row].push_back({elements, sample.level, median_or_zero(sample.per_block),
                                     median_or_zero(sample.per_step), median_or_zero(sample.per_element)});
            }
        }
    }
    return true;
}

}  // namespace simdspeed::inspect

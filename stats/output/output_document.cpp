/*
 * Builds the "simdspeed" member of the JSON results: the machine, what it supports, what the run
 * was asked for and what was measured. Small helpers turn values into JSON text, a function for
 * each section gathers facts and joins them with those helpers, and output_document puts the
 * sections in order. Everything is passed along as finished JSON text, so a string must go through
 * json_string exactly once, before it reaches a helper that joins items.
 */
#include "stats/output/output_document.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "catalogue/counter_names.h"
#include "catalogue/rows.h"
#include "stats/measuring/compiled_rows.h"
#include "stats/output/interruption.h"
#include "stats/measuring/json_text.h"
#include "stats/machine/machine.h"
#include "stats/measuring/versions.h"


namespace simdspeed {

namespace {

// Members of an object, each its name and its value as JSON text, in order.
using Members = std::vector<std::pair<std::string, std::string>>;

// An object on one line: {"bits": 256, "offered": true}.
std::string object(const Members& members) {
    // Values are inserted as they stand, so each must already be valid JSON. A text of length 1
    // holds only the opening brace, which is how the first member is known to need no comma.
    std::string text = "{";
    for (const auto& [name, value] : members) {
        text += (text.size() == 1 ? "" : ", ") + json_string(name) + ": " + value;
    }
    return text + "}";
}

// An object or a list of one member or item a line, each indented by `indent`
// and two blanks, its closing bracket by `indent`.
std::string lines(const std::vector<std::string>& items, const char* open, const char* close,
                  const std::string& indent) {
    // Nothing to list gives "[]" or "{}" on one line, with no line break between the brackets.
    if (items.empty()) {
        return std::string(open) + close;
    }
    std::string text = open;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The comma ends the previous line, so the last item has none after it. With an indent of
        // four blanks, items start after six and the closing bracket after four.
        text += std::string(i == 0 ? "" : ",") + "\n" + indent + "  " + items[i];
    }
    return text + "\n" + indent + close;
}

std::string list(const std::vector<std::string>& items, const std::string& indent) {
    return lines(items, "[", "]", indent);
}

// A list on one line: ["AVX", "AVX2"], [0, 1].
std::string inline_list(const std::vector<std::string>& items) {
    std::string text = "[";
    for (const std::string& item : items) {
        text += (text.size() == 1 ? "" : ", ") + item;
    }
    return text + "]";
}

std::string strings(const std::vector<std::string>& texts) {
    std::vector<std::string> items;
    for (const std::string& text : texts) {
        // Quoted and escaped here, because inline_list joins its items unchanged.
        items.push_back(json_string(text));
    }
    return inline_list(items);
}

template <class Number>
std::string numbers(const std::vector<Number>& values) {
    std::vector<std::string> items;
    for (const Number value : values) {
        items.push_back(std::to_string(value));
    }
    return inline_list(items);
}

std::string boolean(bool value) { return value ? "true" : "false"; }

// Digits alone, without an exponent or decimals: 3.2e9 becomes 3200000000, where std::to_string
// would add six decimals. The buffer has room for 31 characters, well above the ten that a clock
// in gigahertz needs.
std::string whole(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f", value);
    return text;
}

// The machine is described afresh at each call; it does not come from the run's facts, as the
// caches and the support table do.
std::string machine_json() {
    const MachineDescription machine = describe_machine();
    return object({{"processor", json_string(machine.processor)},
                   {"vendor", json_string(machine.vendor)},
                   {"family", std::to_string(machine.signature.family)},
                   {"model", std::to_string(machine.signature.model)},
                   {"stepping", std::to_string(machine.signature.stepping)},
                   {"compiler", json_string(machine.compiler)},
                   {"build_type", json_string(machine.build_type)},
                   {"os", json_string(machine.system)}});
}

// Lists the levels that cache_levels derives from the sizes, not the raw sizes, so each entry
// carries its own "reported" flag beside its bytes.
std::string caches_json(const CacheSizes& caches, const std::string& indent) {
    std::vector<std::string> items;
    for (const ChosenCacheLevel& level : cache_levels(caches)) {
        items.push_back(object({{"level", json_string(level.level)},
                                {"bytes", std::to_string(level.bytes)},
                                {"reported", boolean(level.reported)}}));
    }
    return list(items, indent);
}

std::string widths_json(const SupportTable& support, const std::string& indent) {
    std::vector<std::string> items;
    for (const WidthFacts& width : width_facts(support)) {
        Members members = {{"bits", std::to_string(width.bits)},
                           {"offered", boolean(width.offered)},
                           {"extensions", strings(width.extensions)},
                           {"missing", strings(width.missing)}};
        if (!width.why.empty()) {
            // The same reason gets a different name by case. For an offered width it is written as
            // "missing_why", beside the extensions listed as missing; for a width not offered it
            // is "why". With no reason, neither member appears, so a reader must treat both as
            // optional.
            members.push_back({width.offered ? "missing_why" : "why", json_string(width.why)});
        }
        items.push_back(object(members));
    }
    return list(items, indent);
}

// Takes neither the caches nor the support table, so nothing in this list is filtered by what the
// run found on the machine.
std::string rows_json(const std::string& indent) {
    std::vector<std::string> items;
    for (const RowFacts& row : row_facts()) {
        items.push_back(object({{"row", json_string(row.row)},
                                {"element_bytes", std::to_string(row.element_bytes)},
                                {"block_elements", std::to_string(row.block_elements)},
                                {"scalar_stride", std::to_string(row.scalar_stride)},
                                {"buffers", std::to_string(row.buffers)},
                                {"scalar_buffers_written", std::to_string(row.scalar_buffers_written)}}));
    }
    return list(items, indent);
}

std::string forms_json(const SupportTable& support, const std::string& indent) {
    std::vector<std::string> items;
    for (const FormFacts& form : form_facts(support)) {
        Members members = {{"row", json_string(form.row)},
                           {"bits", std::to_string(form.bits)},
                           {"instruction", json_string(form.instruction)},
                           {"extension", json_string(form.extension)},
                           {"offered", boolean(form.offered)},
                           {"block_elements", std::to_string(form.block_elements)}};
        // Left out when empty, rather than written as an empty string.
        if (!form.note.empty()) {
            members.push_back({"note", json_string(form.note)});
        }
        items.push_back(object(members));
    }
    return list(items, indent);
}

// Every counter of catalogue/counter_names.h, its identifier the member's name
// and its name the member's value: {"packed_rate": "SSE", ...}.
std::string counters_json(const std::string& indent) {
    std::vector<std::string> members;
    for (const counter::Named& named : counter::ALL) {
        // Each item is already a whole "name": value pair, since lines joins its items without
        // knowing whether they belong to an object or a list.
        members.push_back(json_string(named.identifier) + ": " + json_string(named.name));
    }
    return lines(members, "{", "}", indent);
}

std::string absent_json(const CacheSizes& caches, const std::string& indent) {
    std::vector<std::string> items;
    for (const AbsentForm& form : absent_forms(caches)) {
        Members members = {{"row", json_string(form.row)}, {"bits", std::to_string(form.bits)}};
        // Zero stands for no particular element count, so the member is dropped; a reader must not
        // expect "elements" in every entry.
        if (form.elements != 0) {
            members.push_back({"elements", std::to_string(form.elements)});
        }
        members.push_back({"why", json_string(form.why)});
        items.push_back(object(members));
    }
    return list(items, indent);
}

std::string sizes_json(const CacheSizes& caches, const std::string& indent) {
    std::vector<std::string> items;
    for (const SizeFacts& size : size_facts(caches)) {
        items.push_back(object({{"row", json_string(size.row)},
                                {"elements", std::to_string(size.elements)},
                                {"passes", std::to_string(size.passes)},
                                {"bytes", std::to_string(size.bytes)},
                                {"level", json_string(size.level)}}));
    }
    return list(items, indent);
}

// The estimate before the run, and the range the phases' own clocks covered.
std::string clock_json(const CoreClock& clock, const PhaseClockRange& phases) {
    // The median is written under both "hz" and "median_hz", so the two members have to stay equal
    // if either is changed.
    return object({{"hz", whole(clock.median)},
                   {"median_hz", whole(clock.median)},
                   {"best_hz", whole(clock.best)},
                   {"lowest_hz", whole(clock.lowest)},
                   {"chains", std::to_string(clock.chains)},
                   {"phases_lowest_hz", whole(phases.lowest_hz)},
                   {"phases_highest_hz", whole(phases.highest_hz)},
                   {"phases_clocked", std::to_string(phases.phases)}});
}

std::string cores_json(const RunFacts& facts) {
    // The last thread count is taken as the largest, which relies on thread_counts being in
    // ascending order. An empty list counts as one thread. The cores used are the first ones
    // allowed: with cores 0, 2, 4, 6 and counts 1, 2, most is 2 and used is 0, 2. The minimum
    // keeps the range inside the list when there are fewer cores than threads.
    const std::size_t most = facts.thread_counts.empty() ? 1 : facts.thread_counts.back();
    const std::vector<int> used(facts.allowed_cores.begin(),
                                facts.allowed_cores.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(most, facts.allowed_cores.size())));
    return object({{"allowed", numbers(facts.allowed_cores)},
                   {"used", numbers(used)},
                   {"threads", numbers(facts.thread_counts)}});
}

// The pages the buffers get: 4 KiB, or, with huge pages asked for, 2 MiB pages
// for the buffers of 2 MiB and more where the system grants them; what a probe
// buffer got before anything was measured, and every buffer since.
std::string pages_json(const RunFacts& facts, const AlignedBuffer::HugePageCounts& buffers) {
    Members members = {{"huge_pages", boolean(facts.huge_pages)}, {"page_bytes", "4096"}};
    // Without the request for huge pages the object ends after its first two members, and no
    // counts are given.
    if (facts.huge_pages) {
        members.push_back({"huge_page_bytes", std::to_string(AlignedBuffer::HUGE_PAGE_BYTES)});
        members.push_back({"huge_pages_from_bytes", std::to_string(AlignedBuffer::HUGE_PAGES_FROM)});
        // A probe that never asked for huge pages has no outcome, so "probe" is written only when
        // it did.
        const bool asked = facts.probe.asked != 0;
        members.push_back({"asked", boolean(asked)});
        if (asked) {
            // Unknown is tested first, so a probe with any unknown outcome is not called granted.
            const char* probe = facts.probe.unknown != 0 ? "unknown" : facts.probe.granted != 0 ? "granted" : "not granted";
            members.push_back({"probe", json_string(probe)});
        }
        // The totals include the probe's own buffer, which is taken off so that the measuring
        // buffers are counted alone: 9 asked in total and 1 by the probe gives 8. This needs
        // totals read after the probe and counted from the same start.
        members.push_back({"buffers_asked", std::to_string(buffers.asked - facts.probe.asked)});
        members.push_back({"buffers_granted", std::to_string(buffers.granted - facts.probe.granted)});
        members.push_back({"buffers_unknown", std::to_string(buffers.unknown - facts.probe.unknown)});
    }
    return object(members);
}

// What the run was asked to register: the levels its sizes were chosen by,
// the widths (every one, offered here or not, where none was named), the quick run.
std::string chosen_json(const Choices& chosen) {
    return object({{"sizes", strings(chosen.levels)},
                   {"widths", numbers(chosen.chosen_widths())},
                   {"quick", boolean(chosen.quick)}});
}

}  // namespace

// Returns one named member without an enclosing object or a leading comma, the form that
// CheckedFileReporter::set_json_trailer expects.
std::string output_document(const RunFacts& facts, const std::vector<Split>& splits,
                            const PhaseClockRange& phase_clocks, const AlignedBuffer::HugePageCounts& buffers,
                            int interrupted_by, const std::vector<WideFigure>& wide) {
    // The members themselves are set four blanks in, by the two blanks passed to lines at the end
    // plus the two it adds. Nested lists take the same four, so that their closing brackets line
    // up with the member's name; change one and the other must follow.
    const std::string indent = "    ";
    // The order here is the order in the file.
    Members members = {
        {"schema", std::to_string(OUTPUT_SCHEMA)},
        {"program", object({{"version", json_string(program_version())},
                            {"benchmark_version", json_string(benchmark_library_version())}})},
        {"machine", machine_json()},
        {"caches", caches_json(facts.caches, indent)},
        {"widths", widths_json(facts.support, indent)},
        {"rows", rows_json(indent)},
        {"forms", forms_json(facts.support, indent)},
        {"absent", absent_json(facts.caches, indent)},
        {"sizes", sizes_json(facts.caches, indent)},
        {"clock", clock_json(facts.clock, phase_clocks)},
        {"cores", cores_json(facts)},
        {"pages", pages_json(facts, buffers)},
        {"chosen", chosen_json(facts.chosen)},
        {"subnormals", json_string(subnormals_name(facts.subnormals))},
        {"splits", split_list_json(splits, indent)},
        {"compiled", compiled_json(features_of(facts.support), indent)},
        {"counters", counters_json(indent)},
        {"intervals", intervals_json()},
        {"wide", wide_json(wide, indent)},
    };
    // Zero means no signal was noted, as with noted_interruption. The member appears only in an
    // interrupted run's document, so its presence alone marks the results as partial.
    if (interrupted_by != 0) {
        members.push_back({"partial", object({{"interrupted_by", json_string(signal_name(interrupted_by))}})});
    }
    std::vector<std::string> items;
    for (const auto& [name, value] : members) {
        // Joined into pairs by hand because object would put everything on one line, while lines
        // gives each section its own.
        items.push_back(json_string(name) + ": " + value);
    }
    return "\"simdspeed\": " + lines(items, "{", "}", "  ");
}

}  // namespace simdspeed

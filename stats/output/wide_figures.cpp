/*
 * Picks out the headline figures whose interval is too wide, gives each a likeliest cause, and
 * words the result as JSON and as console lines. wide_figures() does the judging: for each
 * benchmark it finds the level of its size and how far its clocks moved, then tests each headline
 * counter that is present. Its list feeds both wide_json(), which writes one entry per figure, and
 * wide_lines(), which folds neighbouring entries of one benchmark into a single line and so relies
 * on the order in which the list was built.
 */
#include "stats/output/wide_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "catalogue/counter_names.h"
#include "statistics/interval.h"
#include "statistics/median.h"
#include "stats/measuring/json_text.h"

namespace simdspeed {

// The order here is the order of a benchmark's figures in the list, the JSON and the console line.
const std::vector<std::string>& headline_counters() {
    static const std::vector<std::string> names = {
        counter::speedup,
        counter::speedup_cycles,
        counter::over_128,
        counter::threaded_wide_packed_scaling,
        counter::compiled_speedup,
        counter::packed_over_compiled,
        counter::packed_cycles_per_element,
        counter::scalar_cycles_per_element,
        counter::wide_packed_cycles_per_element,
        counter::compiled_cycles_per_element,
    };
    return names;
}

const std::vector<std::string>& clock_counters() {
    static const std::vector<std::string> names = {counter::packed_hz, counter::scalar_hz, counter::wide_packed_hz,
                                                   counter::compiled_hz};
    return names;
}

namespace {

// (high - low) / |median|, the measure a figure is wide by.
double relative_width(double median, const intervals::Interval& interval) {
    // A zero median gives 0 instead of a division by zero; fabs keeps the width positive for a
    // negative median. A median of 4 with the interval [3.6, 4.4] gives 0.2.
    return median == 0.0 ? 0.0 : (interval.high - interval.low) / std::fabs(median);
}

// The widest relative interval of the clocks measured during the benchmark's
// phases; 0 where none was measured (the estimate stands in: it does not move).
double clock_width(const std::map<std::string, std::vector<double>>& counters) {
    double widest = 0.0;
    for (const std::string& name : clock_counters()) {
        const auto found = counters.find(name);
        if (found == counters.end()) {
            continue;
        }
        // Samples for which no interval is made add nothing, so the result can be 0 even where a
        // clock was measured.
        if (const std::optional<intervals::Interval> interval = intervals::next_run_interval(found->second)) {
            widest = std::max(widest, relative_width(median_of(found->second), *interval));
        }
    }
    return widest;
}

// The level its size was chosen for, from its name's row and elements
// (ROW[/compiled][/bits:W][/subnormals:flush]/elements:N[/...]); "" where the
// name has none.
std::string level_of(const std::string& benchmark, const std::vector<SizeFacts>& sizes) {
    const std::string row = benchmark.substr(0, benchmark.find('/'));
    const std::string key = "/elements:";
    const std::size_t at = benchmark.find(key);
    if (at == std::string::npos) {
        return "";
    }
    // strtoull stops at the first character that is no digit, so parts of the name after the count
    // do no harm: ROW/bits:256/elements:4096/x gives the row ROW and 4096.
    const std::uint64_t elements = std::strtoull(benchmark.c_str() + at + key.size(), nullptr, 10);
    for (const SizeFacts& size : sizes) {
        if (size.row == row && size.elements == elements) {
            return size.level;
        }
    }
    // A size that is not listed for the row has no level either, which rules out the cache as a
    // cause.
    return "";
}

// For the JSON, which has no way to write NaN or infinity, hence null. 17 significant digits are
// enough to read the same double back.
std::string number(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

// For the console, four significant digits: 3.14159 becomes 3.142.
std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.4g", value);
    return text;
}

// What the console says of a cause.
std::string cause_said(const std::string& cause, const std::string& level) {
    if (cause == wide_cause::split) {
        return "a phase ran in two modes (its split is named above)";
    }
    if (cause == wide_cause::clock) {
        return "the core's clock moved between its repetitions as much as the figure did";
    }
    if (cause == wide_cause::beyond_the_cache) {
        return "its working set is beyond the cache (the " + level + " size), where a neighbour's traffic counts";
    }
    return "none the run can tell: repeat it on a quiet, pinned core";
}

}  // namespace

std::vector<WideFigure> wide_figures(const FigureSamples& figures, const std::vector<Split>& splits,
                                     const std::vector<SizeFacts>& sizes) {
    // Gathered by benchmark name, so a split in one phase marks every wide figure of that
    // benchmark.
    std::set<std::string> split;
    for (const Split& found : splits) {
        split.insert(found.benchmark);
    }
    std::vector<WideFigure> wide;
    for (const auto& [benchmark, counters] : figures) {
        const std::string level = level_of(benchmark, sizes);
        const double clock_moved = clock_width(counters);
        for (const std::string& name : headline_counters()) {
            const auto found = counters.find(name);
            if (found == counters.end()) {
                continue;
            }
            const std::optional<intervals::Interval> interval = intervals::next_run_interval(found->second);
            const double median = median_of(found->second);
            // The test for an interval comes first, as the optional is dereferenced right after
            // it; a counter with too few samples is passed over here.
            if (!interval || !intervals::is_wide(median, *interval)) {
                continue;
            }
            // The first match wins. If a figure's relative width is 0.2, a clock that moved by 0.2
            // or more is named, and at 0.1 the level decides. Asking for more than 0 keeps an
            // unmeasured clock from matching a figure whose own relative width came out as 0.
            const char* cause = split.count(benchmark) != 0                            ? wide_cause::split
                                : clock_moved > 0.0 && clock_moved >= relative_width(median, *interval)
                                    ? wide_cause::clock
                                : level == "L3" || level == "memory"                   ? wide_cause::beyond_the_cache
                                                                                       : wide_cause::none;
            wide.push_back({benchmark, name, median, interval->low, interval->high, cause, level});
        }
    }
    return wide;
}

std::string intervals_json() {
    char wide_above[32];
    std::snprintf(wide_above, sizeof(wide_above), "%.2f", intervals::WIDE_ABOVE);
    return "{\"statistic\": " + json_string(intervals::STATISTIC) +
           ", \"least_repetitions\": " + std::to_string(intervals::LEAST_REPETITIONS) + ", \"wide_above\": " +
           wide_above + "}";
}

// The opening bracket carries no indent, as it follows its key on the same line; the closing one
// stands at `indent`. The level is left out of the entries.
std::string wide_json(const std::vector<WideFigure>& wide, const std::string& indent) {
    if (wide.empty()) {
        return "[]";
    }
    std::string text = "[";
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const WideFigure& figure = wide[i];
        text += std::string(i == 0 ? "" : ",") + "\n" + indent + "  {\"name\": " + json_string(figure.benchmark) +
                ", \"counter\": " + json_string(figure.counter) + ", \"median\": " + number(figure.median) +
                ", \"low\": " + number(figure.low) + ", \"high\": " + number(figure.high) +
                ", \"cause\": " + json_string(figure.cause) + "}";
    }
    return text + "\n" + indent + "]";
}

// Entries of one benchmark must be adjacent, as wide_figures() leaves them; scattered ones would
// give it several lines.
std::vector<std::string> wide_lines(const std::vector<WideFigure>& wide) {
    // The causes in the order they are looked for: a benchmark's line names
    // the first that any of its figures has.
    const std::vector<std::string> order = {wide_cause::split, wide_cause::clock, wide_cause::beyond_the_cache,
                                            wide_cause::none};
    std::vector<std::string> said;
    for (std::size_t first = 0; first < wide.size();) {
        std::size_t end = first;
        // Starts at the last cause, none, so that any other cause found lowers it.
        std::size_t cause = order.size() - 1;
        std::string figures;
        // The first pass always matches its own entry, so `end` moves on and the outer loop ends.
        while (end < wide.size() && wide[end].benchmark == wide[first].benchmark) {
            const WideFigure& figure = wide[end];
            figures += (figures.empty() ? "" : ", ") + figure.counter + " " + shown(figure.median) + " [" +
                       shown(figure.low) + ", " + shown(figure.high) + "]";
            // The smaller index is the earlier cause: a figure put down to the cache (2) and one
            // put down to the clock (1) give the line the clock. A cause that is not in the list
            // yields 4 and changes nothing.
            cause = std::min(cause, static_cast<std::size_t>(std::find(order.begin(), order.end(), figure.cause) -
                                                             order.begin()));
            ++end;
        }
        char percent[16];
        std::snprintf(percent, sizeof(percent), "%.0f%%", intervals::WIDE_ABOVE * 100.0);
        // The level of the group's first entry serves for the whole line, since it depends on the
        // benchmark's name alone.
        said.push_back(wide[first].benchmark + ": figures that cannot be quoted, their interval for the next run's " +
                       "median wider than " + percent + " of it: " + figures + "; likeliest cause: " +
                       cause_said(order[cause], wide[first].level));
        first = end;
    }
    return said;
}

std::string too_few_for_intervals_line(int repetitions) {
    // One repetition has no aggregates at all, as the library makes none of
    // it: it asks nothing of intervals.
    if (repetitions < 2 || repetitions >= static_cast<int>(intervals::LEAST_REPETITIONS)) {
        return "";
    }
    return std::to_string(repetitions) + " repetitions are" +
           " too few for the figures' intervals for the next run's median (none were made): that takes at least " +
           std::to_string(intervals::LEAST_REPETITIONS);
}

}  // namespace simdspeed

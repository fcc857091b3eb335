#pragma once

// simdspeed-stats' command line: its own flags, and the library's flags that it
// checks before anything is measured, so that a request the library would
// accept and then run wrongly (or not at all) is refused with its reason.

#include <string>
#include <vector>

#include "stats/measuring/choices.h"
#include "stats/machine/subnormals.h"

namespace simdspeed {

struct StatsRequest {
    bool help = false;
    bool version = false;
    bool phases = false;  // --simdspeed_phases=true
    bool huge_pages = false;  // --simdspeed_huge_pages=true
    // --simdspeed_compiled: the compiled forms at the report's size ("report",
    // also "true"), at every size ("all"), or left out ("false").
    std::string compiled = "report";
    std::string threads = "1";  // --simdspeed_threads=LIST, read against the cores by parse_thread_counts
    // --simdspeed_sizes, --simdspeed_widths, --simdspeed_quick (stats/measuring/choices.h);
    // with quick, the quick run's sizes and repetitions where no flag names them.
    Choices choices;
    Subnormals subnormals = Subnormals::keep;  // --simdspeed_subnormals=keep|flush
    // Everything else, for the library, in the order given.
    std::vector<std::string> library_arguments;
    // The library's flags as they will take effect (the last of each, or the
    // default that simdspeed-stats gives it).
    std::string filter = ".";
    std::string display_format = "console";
    std::string out_path;  // empty: no output file
    std::string out_format = "json";
    int repetitions = 10;
    bool list_tests = false;  // --benchmark_list_tests: names, and nothing measured or written
    // Why the request cannot be run; empty when it can.
    std::string error;
};

// Reads the arguments after the program's name.
StatsRequest parse_stats_request(const std::vector<std::string>& arguments);

// Whether a benchmark's full name (as the library names it, with its
// "/iterations:1/manual_time") is selected by a filter in the library's
// syntax: an extended regular expression searched for in the name, or, after
// a leading '-', one that must not be found. False for a filter that is not a
// regular expression (check it with valid_filter first).
bool filter_selects(const std::string& filter, const std::string& name);
bool valid_filter(const std::string& filter);

// Whether a filter asks for the wider forms of a width: it names the width as
// their benchmarks do ("bits:512"), and selects by it rather than excluding by
// it (a leading '-').
bool filter_asks_for_width(const std::string& filter, unsigned bits);

// The help text, and the version line.
std::string stats_help();
std::string stats_version();

}  // namespace simdspeed

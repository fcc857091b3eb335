/*
 * Turns the command line into a StatsRequest and finds the first reason it cannot be run.
 * parse_stats_request reads the arguments in order, keeps the program's own options as fields, and
 * passes the rest on in library_arguments while copying the few values it needs itself. The
 * effects of a quick run and the number of repetitions are worked out after the loop, and check
 * then judges the whole request. Errors travel as text in request.error, where empty means none.
 * The filter functions apply the same leading minus rule to a benchmark filter, and the last two
 * functions build the help and version texts.
 */
#include "stats/measuring/stats_options.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <set>

#include "stats/measuring/versions.h"

namespace simdspeed {

namespace {

// The value of --flag=value, if the argument is that flag.
bool flag_value(const std::string& argument, const std::string& flag, std::string& value) {
    // The equals sign is part of the prefix, so --benchmark_out does not match
    // --benchmark_out_format=json. Where the flag does not match, value is left as it was, which
    // lets callers pass a field that already holds its default.
    const std::string prefix = flag + "=";
    if (argument.rfind(prefix, 0) != 0) {
        return false;
    }
    value = argument.substr(prefix.size());
    return true;
}

// The flags of simdspeed-stats' own that are nothing without a value, each
// with an example of one; null for any other argument.
const char* value_example(const std::string& argument) {
    // Compared with the whole argument, so only the bare flag is found here; --simdspeed_threads=2
    // gives null.
    static const struct {
        const char* flag;
        const char* example;
    } flags[] = {{"--simdspeed_threads", "1,2,4"},
                 {"--simdspeed_sizes", "L1d,report"},
                 {"--simdspeed_widths", "128,512"},
                 {"--simdspeed_subnormals", "flush"}};
    for (const auto& flag : flags) {
        if (argument == flag.flag) {
            return flag.example;
        }
    }
    return nullptr;
}

// Joins the names with commas in the set's sorted order, whatever order they were written in: the
// formats read as console, csv, json.
std::string one_of(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Whether text is the whole of a number as the library reads its flags: a
// 32-bit integer, or a decimal number.
bool whole_integer(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The end pointer must reach the terminator, so 10x is refused at the x. The range test
    // matters where long has 64 bits: 3000000000 then converts without an error but does not fit
    // in 32.
    return *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

bool decimal_number(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads inf and nan, and returns infinity for a number too large such as 1e999;
    // isfinite refuses all three.
    return *end == '\0' && std::isfinite(value);
}

// The library's flags that take a number: a bad value is named here, in one
// line, where the library would print two and call the flag unknown.
std::string bad_number(const std::string& argument) {
    static const struct {
        const char* flag;
        bool (*reads)(const std::string&);
        const char* wanted;
    } flags[] = {{"--benchmark_repetitions", whole_integer, "not a whole number of repetitions (such as 10)"},
                 {"--benchmark_min_time", decimal_number, "not a number of seconds (such as 0.5)"},
                 {"--benchmark_min_warmup_time", decimal_number, "not a number of seconds (such as 0.5)"},
                 {"--v", whole_integer, "not a whole number (a verbosity, such as 1)"}};
    for (const auto& flag : flags) {
        std::string value;
        // An argument that is none of these flags, or whose value reads well, falls through to the
        // empty string that stands for no error.
        if (flag_value(argument, flag.flag, value) && !flag.reads(value)) {
            return argument + ": " + flag.wanted;
        }
    }
    return "";
}

// The first reason the request cannot be run, if any.
std::string check(const StatsRequest& request, const std::string& repetitions) {
    // The formats are judged from the request's fields, so the last one given counts, while the
    // loop below looks at each library argument, even one that a later argument overrides.
    static const std::set<std::string> formats = {"console", "json", "csv"};
    static const std::set<std::string> time_units = {"ns", "us", "ms", "s"};
    if (formats.count(request.display_format) == 0) {
        return "--benchmark_format=" + request.display_format + ": not a format (" + one_of(formats) + ")";
    }
    if (formats.count(request.out_format) == 0) {
        return "--benchmark_out_format=" + request.out_format + ": not a format (" + one_of(formats) + ")";
    }
    for (const std::string& argument : request.library_arguments) {
        std::string value;
        if (flag_value(argument, "--benchmark_time_unit", value) && time_units.count(value) == 0) {
            return "--benchmark_time_unit=" + value + ": not a time unit (" + one_of(time_units) + ")";
        }
        // The library would take it for no file, and write none.
        if (argument == "--benchmark_out=") {
            return "--benchmark_out=: an empty file name (such as --benchmark_out=rows.json)";
        }
        // This runs before the test on request.repetitions, so 10x is reported as not being a
        // whole number, while 0 passes here and is reported below as too few.
        const std::string number = bad_number(argument);
        if (!number.empty()) {
            return number;
        }
    }
    // A count that could not be converted arrives here as 0. The message quotes the text given,
    // not the converted number.
    if (request.repetitions < 1) {
        return "--benchmark_repetitions=" + repetitions + ": at least one repetition is needed";
    }
    if (!valid_filter(request.filter)) {
        return "--benchmark_filter=" + request.filter + ": not a regular expression";
    }
    return "";
}

}  // namespace

// Reads each argument with the first branch that matches, so the order of the branches matters:
// exact spellings come before the general value forms, and the catch-all for --simdspeed_ comes
// after every known option. The first error ends the reading, and later arguments are then not
// looked at.
StatsRequest parse_stats_request(const std::vector<std::string>& arguments) {
    StatsRequest request;
    // Kept as text until the loop is over, so that an error can quote it as typed;
    // repetitions_named records whether it came from the command line, which a quick run needs to
    // know.
    std::string repetitions = "10";
    bool sizes_named = false;
    bool repetitions_named = false;
    for (const std::string& argument : arguments) {
        std::string value;
        if (argument == "--help" || argument == "-h") {
            request.help = true;
        } else if (argument == "--version") {
            request.version = true;
        } else if (argument == "--simdspeed_phases=true" || argument == "--simdspeed_phases") {
            request.phases = true;
        } else if (flag_value(argument, "--simdspeed_phases", value)) {
            if (value != "false") {
                request.error = argument + ": --simdspeed_phases is true or false";
            }
        } else if (argument == "--simdspeed_huge_pages=true" || argument == "--simdspeed_huge_pages") {
            request.huge_pages = true;
        } else if (flag_value(argument, "--simdspeed_huge_pages", value)) {
            if (value != "false") {
                request.error = argument + ": --simdspeed_huge_pages is true or false";
            }
        } else if (flag_value(argument, "--simdspeed_compiled", value)) {
            // The value true is stored as report, so later code has a single spelling for that
            // choice.
            request.compiled = value == "true" ? "report" : value;
            if (value != "true" && value != "false" && value != "report" && value != "all") {
                request.error = argument + ": --simdspeed_compiled is report (or true), all or false";
            }
        } else if (flag_value(argument, "--simdspeed_threads", value)) {
            request.threads = value;
        } else if (flag_value(argument, "--simdspeed_sizes", value)) {
            // The result decides below whether a quick run keeps these levels or takes its own.
            // The error is passed by reference, and anything written to it ends the loop.
            sizes_named = parse_size_levels(value, request.choices.levels, request.error);
        } else if (flag_value(argument, "--simdspeed_widths", value)) {
            parse_widths(value, request.choices.widths, request.error);
        } else if (argument == "--simdspeed_quick=true" || argument == "--simdspeed_quick") {
            request.choices.quick = true;
        } else if (flag_value(argument, "--simdspeed_quick", value)) {
            if (value != "false") {
                request.error = argument + ": --simdspeed_quick is true or false";
            }
            // Cancels an earlier --simdspeed_quick, so the last one given decides.
            request.choices.quick = false;
        } else if (flag_value(argument, "--simdspeed_subnormals", value)) {
            if (!subnormals_named(value, request.subnormals)) {
                request.error = argument + ": --simdspeed_subnormals is keep or flush";
            }
        } else if (const char* const example = value_example(argument)) {
            // Must stay ahead of the next branch, which would call a known flag without its value
            // an unknown option.
            request.error = argument + " needs a value (such as " + argument + "=" + example + ")";
        } else if (argument.rfind("--simdspeed_", 0) == 0) {
            request.error = "unknown option " + argument;
        } else {
            // Kept whole for the library, then tried against each flag this program also needs.
            // The calls need no condition, since a flag that does not match leaves its field
            // alone, and a repeated flag overwrites the earlier value.
            request.library_arguments.push_back(argument);
            flag_value(argument, "--benchmark_filter", request.filter);
            flag_value(argument, "--benchmark_format", request.display_format);
            flag_value(argument, "--benchmark_out", request.out_path);
            flag_value(argument, "--benchmark_out_format", request.out_format);
            if (flag_value(argument, "--benchmark_repetitions", value)) {
                repetitions = value;
                repetitions_named = true;
            }
            if (argument == "--benchmark_list_tests" || flag_value(argument, "--benchmark_list_tests", value)) {
                // The bare flag, true and 1 ask for the list; any other value turns it off again,
                // even after an earlier flag that asked for it.
                request.list_tests = argument == "--benchmark_list_tests" || value == "true" || value == "1";
            }
        }
        if (!request.error.empty()) {
            return request;
        }
    }
    // Done after the loop so that the order of the arguments does not matter: sizes or repetitions
    // named before or after --simdspeed_quick both win over the quick defaults.
    if (request.choices.quick) {
        request.choices.levels = sizes_named ? request.choices.levels : quick_levels();
        repetitions = repetitions_named ? repetitions : std::to_string(QUICK_REPETITIONS);
    }
    try {
        std::size_t used = 0;
        request.repetitions = std::stoi(repetitions, &used);
        // stoi stops quietly at the first character it cannot use: 10x gives 10 with used at 2 of
        // 3 characters. Setting 0 makes check refuse it.
        if (used != repetitions.size()) {
            request.repetitions = 0;
        }
    } catch (const std::exception&) {
        // stoi throws where there is no number to read or it does not fit an int; 0 leads to the
        // same refusal.
        request.repetitions = 0;
    }
    request.error = check(request, repetitions);
    return request;
}

bool valid_filter(const std::string& filter) {
    // A leading minus negates the filter and is not part of the expression, so -bits:512 is tested
    // as bits:512.
    const std::string pattern = !filter.empty() && filter[0] == '-' ? filter.substr(1) : filter;
    try {
        // Built only to see whether the constructor throws. The syntax must be the one
        // filter_selects uses, or the two could disagree on a pattern.
        std::regex(pattern, std::regex::extended);
        return true;
    } catch (const std::regex_error&) {
        return false;
    }
}

bool filter_selects(const std::string& filter, const std::string& name) {
    const bool negative = !filter.empty() && filter[0] == '-';
    const std::string pattern = negative ? filter.substr(1) : filter;
    try {
        // The pattern may match anywhere in the name, and the comparison flips the result for a
        // negated filter: with -bits:512, a name containing bits:512 gives true != true, so it is
        // not selected.
        return std::regex_search(name, std::regex(pattern, std::regex::extended)) != negative;
    } catch (const std::regex_error&) {
        // A pattern that cannot be compiled selects nothing, negated or not.
        return false;
    }
}

bool filter_asks_for_width(const std::string& filter, unsigned bits) {
    // A plain text search, not a match of the expression: /bits:512/ asks for 512, while
    // bits:(256|512) asks for neither width. A negated filter leaves a width out and so never asks
    // for it.
    return filter.find("bits:" + std::to_string(bits)) != std::string::npos && filter[0] != '-';
}

// The defaults and accepted values are written out by hand here, so a change to
// parse_stats_request, such as to its 10 repetitions, must be repeated in this text.
std::string stats_help() {
    return "usage: simdspeed-stats [--simdspeed_quick] [--simdspeed_sizes=LEVELS] [--simdspeed_widths=BITS]\n"
           "                       [--simdspeed_phases=true] [--simdspeed_compiled=report|all|false]\n"
           "                       [--simdspeed_threads=LIST] [--simdspeed_huge_pages=true]\n"
           "                       [--simdspeed_subnormals=keep|flush] [--benchmark_...=VALUE ...]\n"
           "Measures every row of simdspeed repeatedly, at the report's size and at sizes that\n"
           "fit each cache level or exceed them, with Google Benchmark's statistics and formats,\n"
           "and their 256- and 512-bit forms where the processor offers them (ROW/bits:256/elements:N;\n"
           "--benchmark_filter=/bits:512/ selects one width, and is refused where it is not offered).\n"
           "  --simdspeed_quick         the report's size and L1d's, every width, 2 repetitions\n"
           "  --simdspeed_sizes=LEVELS  the sizes chosen for these levels alone: L1d, L2, report, L3, memory\n"
           "                            (any case, such as l1d,report), or all, the default\n"
           "  --simdspeed_widths=BITS   these widths alone: 128 (the rows' own), 256, 512, or all, the\n"
           "                            default (without 128, a form's speedup is over one measurement of\n"
           "                            its row's scalar phase)\n"
           "  --simdspeed_phases=true   each row's packed and scalar phases also as benchmarks of their own\n"
           "  --simdspeed_compiled=all  the compiled forms (ROW/compiled/bits:W/elements:N: the row's scalar\n"
           "                            loop as the compiler vectorises it at each offered width) at every size,\n"
           "                            not only at the report's (report, the default); false leaves them out\n"
           "  --simdspeed_threads=LIST  each row and wider form also on that many threads at once, each\n"
           "                            pinned to a core of its own (1,2,4,8, all or 1,2,all: all is every\n"
           "                            core it may use; 1, the default, alone keeps one thread)\n"
           "  --simdspeed_huge_pages=true  buffers of 2 MiB and more on transparent huge pages, where Linux\n"
           "                            grants them (the context and the output's end say what they got)\n"
           "  --simdspeed_subnormals=flush  every timed phase with flush-to-zero and denormals-are-zero set\n"
           "                            (keep, the default: the report's floating-point state); the\n"
           "                            benchmarks are then named ROW[/bits:W]/subnormals:flush/elements:N\n"
           "  --help                    this text\n"
           "  --version                 simdspeed's version and the library's\n"
           "Google Benchmark's flags (--benchmark_filter=REGEX, --benchmark_repetitions=N,\n"
           "--benchmark_format=console|json|csv, --benchmark_out=FILE, --benchmark_out_format=...,\n"
           "--benchmark_time_unit=ns|us|ms|s, ...) are described in its user guide\n"
           "(Debian: /usr/share/doc/libbenchmark-dev). Defaults here: 10 repetitions, milliseconds, and\n"
           "the repetitions interleaved over the benchmarks (--benchmark_enable_random_interleaving=false\n"
           "runs each benchmark's back to back).\n"
           "The sizes, widths, counters and files: companion.md and output.md, in docs/ of the source\n"
           "tree and share/doc/simdspeed of the installation.\n";
}

std::string stats_version() {
    return std::string("simdspeed-stats ") + program_version() + " (Google Benchmark " + benchmark_library_version() +
           ")\n";
}

}  // namespace simdspeed

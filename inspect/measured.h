#pragma once

// The cycles that a simdspeed-stats run measured: per row and size, the median
// over its repetitions of the core cycles per packed block and per scalar step
// (per element, for a compiled form), and the cache level the size was chosen
// for, as the run's "simdspeed" object names it ("sizes", docs/output.md).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace simdspeed::inspect {

struct MeasuredCycles {
    std::uint64_t elements = 0;
    std::string level;       // what the size stands for: "L1d", "L2", "L3", "report", "memory"; empty: unknown
    double per_block = 0.0;  // packed
    double per_step = 0.0;   // scalar
    double per_element = 0.0;  // a compiled form's phase
};

struct Measurement {
    double core_hz = 0.0;
    // Whether the file names the sizes' levels: a file without the object (an
    // earlier simdspeed-stats') holds the benchmarks alone.
    bool levels_known = false;
    // Whether every timed phase ran with subnormals flushed (simdspeed-stats
    // --simdspeed_subnormals=flush): its benchmarks' names carry /subnormals:flush.
    bool flushed = false;
    // What interrupted the run whose partial file this is (simdspeed-stats'
    // FILE.partial: its object's "partial", its context's simdspeed_partial), as
    // "interrupted by SIGINT after 3 of 25 benchmarks"; empty for a complete run.
    std::string partial;
    std::map<std::string, std::vector<MeasuredCycles>> rows;  // by mnemonic, ascending sizes
    // By the compiled form's name ("ADDPS/compiled/bits:256"), ascending sizes.
    std::map<std::string, std::vector<MeasuredCycles>> compiled;
};

// Reads the JSON file; false, with what is wrong in `error`, when it cannot be
// read or is not simdspeed-stats' JSON with cycle counters.
bool read_measurement(const std::string& path, Measurement& measurement, std::string& error);

}  // namespace simdspeed::inspect

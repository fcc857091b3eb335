#pragma once

// What simdspeed-stats knows of its run, written for other programs as data:
// one structured, versioned object, the member "simdspeed" of its JSON beside
// the library's "context" and "benchmarks" (docs/output.md). Its facts are
// those the context's sentences are made from (catalogue/rows.h,
// catalogue/working_sets.h), so that the two cannot disagree.

#include <cstddef>
#include <string>
#include <vector>

#include "stats/measuring/choices.h"
#include "stats/machine/core_clock.h"
#include "stats/measuring/row_benchmarks.h"
#include "stats/machine/subnormals.h"
#include "stats/measuring/run_record.h"
#include "stats/output/wide_figures.h"
#include "catalogue/working_sets.h"
#include "catalogue/cpu_features.h"
#include "harness/aligned_buffer.h"

namespace simdspeed {

// The object's version: each change adds its keys to docs/output.md and raises it.
constexpr int OUTPUT_SCHEMA = 8;

// What the run was given and found before measuring.
struct RunFacts {
    SupportTable support{};
    CacheSizes caches;                       // as the machine reported them (0: not reported)
    CoreClock clock;
    std::vector<int> allowed_cores;          // ascending
    std::vector<std::size_t> thread_counts;  // ascending; T threads run on the first T allowed cores
    bool huge_pages = false;                 // asked for (--simdspeed_huge_pages=true)
    AlignedBuffer::HugePageCounts probe;     // what the probe buffer got, where huge pages were asked for
    Choices chosen;                          // the sizes, widths and quick run asked for
    Subnormals subnormals = Subnormals::keep;  // the timed phases' (--simdspeed_subnormals)
};

// The member, "\"simdspeed\": {...}", indented for the top level of the file
// and without a comma before it: the facts, the splits found, the range of the
// clocks measured during the phases so far (RunRecord::clocks()), what the
// buffers that asked for huge pages got so far (AlignedBuffer::huge_page_counts(),
// the probe's included), the signal that interrupted the run (0: none), and
// the headline figures whose intervals are wide (wide_figures).
std::string output_document(const RunFacts& facts, const std::vector<Split>& splits,
                            const PhaseClockRange& phase_clocks, const AlignedBuffer::HugePageCounts& buffers,
                            int interrupted_by, const std::vector<WideFigure>& wide = {});

}  // namespace simdspeed

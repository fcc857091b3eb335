#pragma once

#include <ostream>

#include "catalogue/groups.h"

namespace simdspeed {

// The report's measurement of a row: its kernel, called with ELEMENT_COUNT,
// exactly as the report calls it, where the workload is the report's; the
// row's skeleton with the workload's size, passes and gate otherwise.
PhaseDurations measure_row(const RowEntry& row, const Workload& workload);

// For each group that runs: its header, one line per row and an empty line.
// Each row is measured by `measure` with the report's workload; tests put fakes
// in its place.
void run_report(const CpuFeatures& features, std::wostream& out, RowMeasure* measure = measure_row);

}  // namespace simdspeed

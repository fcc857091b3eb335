#pragma once

// The rows of simdspeed's companions (simdspeed-stats, simdspeed-inspect): the
// report's, and those that only the companions hold, which the report's
// program never links: the wider forms of the rows, at 256 and 512 bits.

#include <string>
#include <vector>

#include "driver/report_sequence.h"

namespace simdspeed {

GroupList companion_groups();

// The groups of wider forms, in the order of their widths and extensions.
std::vector<const FormGroup*> companion_form_groups();

// The wider forms of a row that the features offer, narrowest first.
std::vector<const FormEntry*> offered_forms_of(const std::string& row, const CpuFeatures& features);

// The widths of the companions' forms, in bits, narrowest first (128 included).
std::vector<unsigned> form_widths();

}  // namespace simdspeed

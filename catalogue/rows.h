#pragma once

// The rows of simdspeed's companions (simdspeed-stats, simdspeed-inspect): the
// report's, and those that only the companions hold, which the report's
// program never links: the wider forms of the rows, at 256 and 512 bits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/cpu_features.h"
#include "catalogue/groups.h"
#include "catalogue/working_sets.h"

namespace simdspeed {

GroupList companion_groups();

// The groups of wider forms, in the order of their widths and extensions.
std::vector<const FormGroup*> companion_form_groups();

// The wider forms of a row that the features offer, narrowest first.
std::vector<const FormEntry*> offered_forms_of(const std::string& row, const CpuFeatures& features);

// The widths of the companions' forms, in bits, narrowest first (128 included).
std::vector<unsigned> form_widths();

// Whether a form runs at a size: only where its blocks cover the elements
// exactly, as the row's do, so that its phase makes the row's 10^8 element
// operations and no more.
bool form_fits(const FormEntry& form, std::uint64_t element_count);

// An extension as its vendors write it: "AVX2", "AVX-512F".
std::string display_name(Extension extension);

// A form's name in simdspeed-stats' benchmarks and wherever they are read back:
// its row and width, "ADDPS/bits:512".
std::string form_name(const FormEntry& form);

// What the catalogue holds of the widths, forms and sizes on a machine, as data:
// simdspeed-stats' JSON object ("simdspeed", docs/output.md) writes these, and
// its context's sentences below are made from them.

// A width: whether it is offered, the extensions of its forms (the rows' own
// at 128 bits) that are and those that are not, and why those are not, in what
// the processor reports and what the operating system enables. The rows' own
// width is always offered: every x86-64 processor has SSE and SSE2.
struct WidthFacts {
    unsigned bits = 0;
    bool offered = false;
    std::vector<std::string> extensions;  // offered, as the vendors write them: "AVX-512F"
    std::vector<std::string> missing;     // not offered
    std::string why;                      // why the missing ones are not; empty where none is
};
std::vector<WidthFacts> width_facts(const SupportTable& support);

// Every row this build holds, in table order, and its shape: the bytes of its
// element, the elements of one 16-byte block and of one scalar step, its
// buffers and those its scalar phase stores into (every packed phase stores
// into A alone).
struct RowFacts {
    std::string row;  // "ADDPS"
    std::size_t element_bytes = 0;
    std::uint64_t block_elements = 0;
    std::uint64_t scalar_stride = 0;
    std::size_t buffers = 0;
    std::size_t scalar_buffers_written = 0;
};
std::vector<RowFacts> row_facts();

// Every wider form this build holds, in the order of its groups, offered here or not.
struct FormFacts {
    std::string row;          // "RCPPS"
    unsigned bits = 0;
    std::string instruction;  // "VRCP14PS"
    std::string extension;    // "AVX-512F"
    bool offered = false;
    std::uint64_t block_elements = 0;  // the row's elements in one block of its width
    std::string note;                  // empty where the form has none
};
std::vector<FormFacts> form_facts(const SupportTable& support);

// A form that does not exist, whatever the machine: a width a row has no form
// of (elements 0), or a size at which the row's form does not fit. Width by
// width, narrowest first; at each, the rows without a form, then the sizes.
struct AbsentForm {
    std::string row;
    unsigned bits = 0;
    std::uint64_t elements = 0;  // 0: no form of the width at any size
    std::string why;             // "no 512-bit form", "not a whole number of 64-byte blocks"
};
std::vector<AbsentForm> absent_forms(const CacheSizes& caches);

// Every row's working sets (working_sets), with the level each was chosen for,
// in table order, ascending sizes.
struct SizeFacts {
    std::string row;
    std::uint64_t elements = 0;
    int passes = 0;
    std::uint64_t bytes = 0;  // the row's buffers together
    std::string level;        // "L1d", "L2", "L3", "report" or "memory"
};
std::vector<SizeFacts> size_facts(const CacheSizes& caches);

// What simdspeed-stats' context says of the wider forms. The widths: each one
// offered, with the extensions whose forms it has, or why it is not, in what
// the processor reports and what the operating system enables ("128: offered;
// 256: offered (AVX, AVX2); 512: not offered: the processor reports no
// AVX-512F").
std::string widths_offered(const SupportTable& support);

// Why no form of a width is offered, "" where one is.
std::string why_width_not_offered(unsigned bits, const SupportTable& support);

// The forms that do not exist, whatever the machine: a width a row has no form
// of, and the sizes at which a form does not fit ("HADDPS, HSUBPS: no 512-bit
// form; PSADBW at 512 bits: not at 100000 elements (...)"). A reader of the
// results tells from it a form that was never there from one that is missing.
std::string forms_absent(const CacheSizes& caches);

// The notes of the forms, each once.
std::string form_notes();

}  // namespace simdspeed

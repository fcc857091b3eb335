#pragma once

// What the compilers say they did with each compiled pass's main loop, read
// from their own reports of the build's compile of the compiled forms: g++'s
// -fdump-tree-vect-details dump (a ";; Function" header per function, then
// FILE:LINE:COLUMN lines of the vectoriser's notes) and clang++'s
// -fsave-optimization-record YAML (a document per remark, with its pass, name,
// function, place and words). The main loop is the first loop the vectoriser
// speaks of in the function (the compiled pass has one loop: its bounded tail
// is straight-line code); what is said of any other place is left aside.

#include <istream>
#include <map>
#include <string>

namespace simdspeed::compiled_record {

struct VectoriserVerdict {
    bool vectorised = false;
    // g++: "loop vectorized using 32 byte vectors" (the first such line: a
    // second one is its epilogue's); 0 where not said.
    unsigned vector_bytes = 0;
    // clang++: "vectorization width", "interleaved count" and the loop
    // unroller's "unrolled loop by a factor of"; 0 where not said.
    unsigned vector_factor = 0;
    unsigned interleave = 0;
    unsigned unroll = 0;
    // Where the loop is left scalar: the compiler's reason, without its
    // statement or advice ("unsupported data-type", "no vectype for stmt",
    // "unsafe dependent memory operations in loop").
    std::string reason;
};

// Each function's verdict, by its demangled name (as objdump writes it).
using Verdicts = std::map<std::string, VectoriserVerdict>;

Verdicts read_gcc_vectoriser_dump(std::istream& dump);
Verdicts read_clang_optimization_record(std::istream& record);

// Either report, told apart by its first line; empty where it is neither.
Verdicts read_vectoriser_report(std::istream& report);

// A mangled name demangled; the name itself where it is not one.
std::string demangled(const std::string& name);

}  // namespace simdspeed::compiled_record

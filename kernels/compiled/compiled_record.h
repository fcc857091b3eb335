#pragma once

// What the compiler made of each compiled form's loop, read from the build's
// own objects by the machine-code reader before simdspeed-stats is linked
// (compiled_record/main.cpp writes the source of compiled_records()), beside
// what the compiler's own vectorisation report says of that loop; or "not
// recorded" where the build had no disassembler for them (a cross build).

#include <cstddef>
#include <string>

namespace simdspeed {

// What the compiler's report says of the pass's main loop.
struct CompilerReport {
    bool reported;           // false: the build has no report from this compiler
    bool vectorised;
    unsigned vector_bytes;   // g++'s "vectorized using N byte vectors"; 0: not said
    unsigned vector_factor;  // clang++'s vectorisation width, in elements; 0: not said
    unsigned interleave;     // clang++'s interleaved count; 0: not said
    unsigned unroll;         // clang++'s loop unroller's factor on it; 0: not unrolled
    const char* reason;      // why it is left scalar; "" where vectorised or not said
};

struct CompiledRecord {
    const char* kernel;        // "bench_addps_compiled_256"
    unsigned vector_bits;      // the widest vector of data its main loop moves; 0: not vectorised
    const char* instructions;  // the main loop's vector instructions, blank-separated, each once
    int vectors_stored;        // whole vectors stored per iteration and buffer; 0: parts of vectors only
    CompilerReport compiler;
};

struct CompiledRecords {
    bool recorded;
    bool reports_kept;  // the build kept the compiler's reports of every unit
    const CompiledRecord* records;
    std::size_t count;
};

const CompiledRecords& compiled_records();

// A form's record; null where the build made none.
const CompiledRecord* record_of(const std::string& kernel);

// The record in words: "vectorised at 256 bits (vmovups vaddps), 4 vectors
// stored per iteration (interleave count 2, unrolled 2 times)", "..., storing
// parts of vectors", "not vectorised: unsupported data-type", "not recorded".
std::string described(const CompiledRecord* record);

// Where the record and the compiler's report disagree, in words; none where
// they agree or there is no report. Agree: both vectorised or both not; the
// compiler's vector the recorded width of data (g++'s bytes; clang++'s width
// times the bytes of an element, or of a step where the step works on its
// elements as one word); and, where the loop stores whole vectors, the bytes
// they hold per iteration clang++'s width times its interleaved count times its
// unroller's factor times what a step stores (its writes, each of an element
// or of the step's word).
std::string disagreement(const CompiledRecord& record, std::size_t element_bytes, unsigned step_elements,
                         unsigned step_writes);

}  // namespace simdspeed

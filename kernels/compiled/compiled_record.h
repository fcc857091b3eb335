#pragma once

// What the compiler made of each compiled form's loop, read from the build's
// own objects by the machine-code reader before simdspeed-stats is linked
// (compiled_record/main.cpp writes the source of compiled_records()), or
// "not recorded" where the build had no disassembler for them (a cross build).

#include <cstddef>
#include <string>

namespace simdspeed {

struct CompiledRecord {
    const char* kernel;        // "bench_addps_compiled_256"
    unsigned vector_bits;      // the widest vectors its main loop works on; 0: not vectorised
    const char* instructions;  // the main loop's vector instructions, blank-separated, each once
    int unroll;                // whole vectors stored per iteration and buffer; 0: parts of vectors only
};

struct CompiledRecords {
    bool recorded;
    const CompiledRecord* records;
    std::size_t count;
};

const CompiledRecords& compiled_records();

// A form's record; null where the build made none.
const CompiledRecord* record_of(const std::string& kernel);

// The record in words: "vectorised at 256 bits (vmovups vaddps), unrolled 2
// times", "..., storing parts of vectors", "not vectorised", "not recorded".
std::string described(const CompiledRecord* record);

}  // namespace simdspeed

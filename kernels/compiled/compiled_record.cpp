/*
 * Finds a kernel's record by linear scan and puts it in words, null passing between the two as
 * "not recorded".
 */
#include "kernels/compiled/compiled_record.h"

namespace simdspeed {

const CompiledRecord* record_of(const std::string& kernel) {
    const CompiledRecords& all = compiled_records();
    // With nothing recorded the count is 0, so the null records pointer is never read.
    for (std::size_t i = 0; i < all.count; ++i) {
        if (kernel == all.records[i].kernel) {
            return &all.records[i];
        }
    }
    return nullptr;
}

std::string described(const CompiledRecord* record) {
    if (record == nullptr) {
        return "not recorded";
    }
    if (record->vector_bits == 0) {
        return "not vectorised";
    }
    std::string text = "vectorised at " + std::to_string(record->vector_bits) + " bits (" + record->instructions + ")";
    // An unroll of 1 adds no words; 2 adds ", unrolled 2 times".
    if (record->unroll > 1) {
        text += ", unrolled " + std::to_string(record->unroll) + " times";
    } else if (record->unroll == 0) {
        text += ", storing parts of vectors";
    }
    return text;
}

}  // namespace simdspeed

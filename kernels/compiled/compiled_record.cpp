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
        const std::string reason = record->compiler.reported ? record->compiler.reason : "";
        return "not vectorised" + (reason.empty() ? "" : ": " + reason);
    }
    std::string text = "vectorised at " + std::to_string(record->vector_bits) + " bits (" + record->instructions + ")";
    if (record->vectors_stored == 0) {
        return text + ", storing parts of vectors";
    }
    text += ", " + std::to_string(record->vectors_stored) +
            (record->vectors_stored == 1 ? " vector" : " vectors") + " stored per iteration";
    const CompilerReport& said = record->compiler;
    if (said.reported && said.interleave != 0) {
        text += " (interleave count " + std::to_string(said.interleave);
        if (said.unroll > 1) {
            text += ", unrolled " + std::to_string(said.unroll) + " times";
        }
        text += ")";
    }
    return text;
}

std::string disagreement(const CompiledRecord& record, std::size_t element_bytes, unsigned step_elements,
                         unsigned step_writes) {
    const CompilerReport& said = record.compiler;
    if (!said.reported) {
        return "";
    }
    const bool vectorised = record.vector_bits != 0;
    if (vectorised != said.vectorised) {
        return std::string("the machine code is ") + (vectorised ? "" : "not ") + "vectorised, the compiler says it " +
               (said.vectorised ? "is" : "is not");
    }
    if (!vectorised) {
        return "";
    }
    const std::string moves = "the machine code moves " + std::to_string(record.vector_bits) + "-bit vectors of data";
    if (said.vector_bytes != 0) {
        // g++ names its vectors' bytes, and no interleaving.
        return 8 * said.vector_bytes == record.vector_bits
                   ? ""
                   : moves + ", the compiler's are " + std::to_string(8 * said.vector_bytes) + " bits";
    }
    // clang++ names its width in steps of the loop: a vector holds that many of
    // the elements a step works on, or of its steps where a step works on its
    // elements as one word (the bitwise rows' 64-bit words).
    const std::size_t step_bytes = element_bytes * step_elements;
    const std::size_t by_element = 8 * said.vector_factor * element_bytes;
    const std::size_t by_step = 8 * said.vector_factor * step_bytes;
    if (record.vector_bits != by_element && record.vector_bits != by_step) {
        return moves + ", the compiler's are " + std::to_string(by_element) + " bits" +
               (by_step != by_element ? " (or " + std::to_string(by_step) + " a step)" : "");
    }
    if (record.vectors_stored == 0) {
        return "";  // parts of vectors: no count to hold it to
    }
    // An iteration's steps: its width times the interleaved count times the
    // unroller's factor; the whole vectors it stores hold what they store.
    const unsigned interleave = said.interleave != 0 ? said.interleave : 1;
    const unsigned unroll = said.unroll != 0 ? said.unroll : 1;
    const std::size_t written_bytes = step_writes * (record.vector_bits == by_element ? element_bytes : step_bytes);
    const std::size_t said_bytes = said.vector_factor * interleave * unroll * written_bytes;
    const std::size_t stored_bytes = static_cast<std::size_t>(record.vectors_stored) * record.vector_bits / 8;
    if (stored_bytes != said_bytes) {
        return "the machine code stores " + std::to_string(record.vectors_stored) + " vectors per iteration (" +
               std::to_string(stored_bytes) + " bytes), the compiler's counts make " + std::to_string(said_bytes) +
               " bytes (width " + std::to_string(said.vector_factor) + ", interleave count " +
               std::to_string(interleave) + ", unrolled " + std::to_string(unroll) + " times, " +
               std::to_string(written_bytes) + " bytes stored a step)";
    }
    return "";
}

}  // namespace simdspeed

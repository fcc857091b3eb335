// The record of a build that could not read its compiled forms' objects (a
// cross build without a disassembler for them): nothing recorded.

#include "kernels/compiled/compiled_record.h"

namespace simdspeed {

const CompiledRecords& compiled_records() {
    static const CompiledRecords none = {false, false, nullptr, 0};
    return none;
}

}  // namespace simdspeed

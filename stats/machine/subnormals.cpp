#include "stats/machine/subnormals.h"

#include <xmmintrin.h>

namespace simdspeed {

namespace {

// Out of line and built for the baseline: LDMXCSR and STMXCSR in their legacy
// encoding, whatever instruction set the skeleton that calls them is built for.
std::uint32_t flush_subnormals() {
    const std::uint32_t replaced = _mm_getcsr();
    _mm_setcsr(replaced | MXCSR_FLUSH_TO_ZERO | MXCSR_DENORMALS_ARE_ZERO);
    return replaced;
}

void restore_control_state(std::uint32_t replaced) { _mm_setcsr(replaced); }

}  // namespace

const char* subnormals_name(Subnormals subnormals) { return subnormals == Subnormals::flush ? "flush" : "keep"; }

bool subnormals_named(const std::string& name, Subnormals& subnormals) {
    for (const Subnormals setting : {Subnormals::keep, Subnormals::flush}) {
        if (name == subnormals_name(setting)) {
            subnormals = setting;
            return true;
        }
    }
    return false;
}

std::string subnormals_segment(Subnormals subnormals) {
    return subnormals == Subnormals::flush ? "/subnormals:flush" : "";
}

PhaseControl phase_control_of(Subnormals subnormals) {
    PhaseControl control;
    if (subnormals == Subnormals::flush) {
        control.enter = flush_subnormals;
        control.leave = restore_control_state;
    }
    return control;
}

std::uint32_t current_mxcsr() { return _mm_getcsr(); }

}  // namespace simdspeed

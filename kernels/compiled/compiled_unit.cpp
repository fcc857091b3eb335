// The compiled forms of one width: the build compiles this file once per unit
// of kernels/compiled/compiled_forms.h, with that unit's flags alone (see
// kernels/compiled/CMakeLists.txt), and defines SIMDSPEED_COMPILED_UNIT as its
// name and SIMDSPEED_COMPILED_UNIT_<name>. Each unit's rows, width and needs:
//
//   128       the SSE and SSE2 rows, the baseline's flags, each row's own extension
//   128_sse3  the SSE3 rows, -msse3
//   256       every row, -mavx2
//   512       every row, AVX-512 F, BW, DQ and VL, 512-bit vectors preferred
//
// Like every unit built beyond the baseline, nothing it compiles but its
// kernels and its group has external linkage (the build checks it).

#include "kernels/compiled/compiled_forms.h"
#include "kernels/report_rows.h"

#if defined(SIMDSPEED_COMPILED_UNIT_128)
#define SIMDSPEED_COMPILED_ROWS(ROW) SSE_ROW_LIST(ROW) SSE2_ROW_LIST(ROW)
#define SIMDSPEED_COMPILED_BITS 128
#define SIMDSPEED_COMPILED_WIDTH Xmm
#define SIMDSPEED_COMPILED_NEEDS(Row) CompiledNeeds{{Row::extension}, 1}
#elif defined(SIMDSPEED_COMPILED_UNIT_128_sse3)
#define SIMDSPEED_COMPILED_ROWS(ROW) SSE3_ROW_LIST(ROW)
#define SIMDSPEED_COMPILED_BITS 128
#define SIMDSPEED_COMPILED_WIDTH Xmm
#define SIMDSPEED_COMPILED_NEEDS(Row) CompiledNeeds{{Row::extension}, 1}
#elif defined(SIMDSPEED_COMPILED_UNIT_256)
#define SIMDSPEED_COMPILED_ROWS(ROW) SSE_ROW_LIST(ROW) SSE2_ROW_LIST(ROW) SSE3_ROW_LIST(ROW)
#define SIMDSPEED_COMPILED_BITS 256
#define SIMDSPEED_COMPILED_WIDTH Ymm
#define SIMDSPEED_COMPILED_NEEDS(Row) CompiledNeeds{{Extension::avx2}, 1}
#elif defined(SIMDSPEED_COMPILED_UNIT_512)
#define SIMDSPEED_COMPILED_ROWS(ROW) SSE_ROW_LIST(ROW) SSE2_ROW_LIST(ROW) SSE3_ROW_LIST(ROW)
#define SIMDSPEED_COMPILED_BITS 512
#define SIMDSPEED_COMPILED_WIDTH Zmm
#define SIMDSPEED_COMPILED_NEEDS(Row) \
    CompiledNeeds{{Extension::avx512f, Extension::avx512bw, Extension::avx512dq, Extension::avx512vl}, 4}
#else
#error "the build names the unit in SIMDSPEED_COMPILED_UNIT_<name>"
#endif

namespace simdspeed {

#define SIMDSPEED_COMPILED_JOIN(a, b, c, d) a##b##c##d
#define SIMDSPEED_COMPILED_NAME(mnemonic, bits) SIMDSPEED_COMPILED_JOIN(bench_, mnemonic, _compiled_, bits)
#define SIMDSPEED_COMPILED_TEXT(x) #x
#define SIMDSPEED_COMPILED_STRING(x) SIMDSPEED_COMPILED_TEXT(x)

#define SIMDSPEED_COMPILED_KERNEL(Row, mnemonic)                                                       \
    void SIMDSPEED_COMPILED_NAME(mnemonic, SIMDSPEED_COMPILED_BITS)(std::uint64_t element_count,     \
                                                                     double& seconds) {               \
        run_packed_kernel<CompiledShape<Row, SIMDSPEED_COMPILED_WIDTH>>(element_count, PASS_COUNT,    \
                                                                        seconds);                     \
    }
SIMDSPEED_COMPILED_ROWS(SIMDSPEED_COMPILED_KERNEL)
#undef SIMDSPEED_COMPILED_KERNEL

namespace {

#define SIMDSPEED_COMPILED_ENTRY(Row, mnemonic)                                                         \
    compiled_entry<Row, SIMDSPEED_COMPILED_WIDTH>(                                                      \
        row_ref_of<Row>(), SIMDSPEED_COMPILED_BITS, SIMDSPEED_COMPILED_NEEDS(Row),                      \
        &SIMDSPEED_COMPILED_NAME(mnemonic, SIMDSPEED_COMPILED_BITS),                                   \
        SIMDSPEED_COMPILED_STRING(SIMDSPEED_COMPILED_NAME(mnemonic, SIMDSPEED_COMPILED_BITS))),
constexpr CompiledEntry FORMS[] = {SIMDSPEED_COMPILED_ROWS(SIMDSPEED_COMPILED_ENTRY)};
#undef SIMDSPEED_COMPILED_ENTRY

constexpr CompiledGroup GROUP = {SIMDSPEED_COMPILED_BITS, FORMS, sizeof(FORMS) / sizeof(FORMS[0])};

}  // namespace

#define SIMDSPEED_COMPILED_GROUP_NAME(unit) SIMDSPEED_COMPILED_JOIN(compiled_, unit, _group, )
const CompiledGroup& SIMDSPEED_COMPILED_GROUP_NAME(SIMDSPEED_COMPILED_UNIT)() { return GROUP; }

}  // namespace simdspeed

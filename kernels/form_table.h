#pragma once

// The rows' wider forms, one line each: the row it is a form of (its
// declaration's type), its width (the register, as the disassembler names it),
// the extension its instruction needs, its instruction, and what it computes
// (FormResult, harness/row_table.h: the row's bits, or an approximation of its
// own). Everything else of a form is its row's: its buffers, data, element
// type and operand form.
//
// Each line defines, in the translation unit of its extension alone
// (kernels/form_unit.cpp, built once per extension of the VEX and EVEX
// encodings with that extension's flags), its declaration, its kernel
// bench_<instruction>_<register> and its entry in the extension's group of
// forms; and the tests' table of the forms (tests/kernels/form_cases_unit.cpp). The
// companions' lists of forms, widths and benchmark names, and the machine-code
// audit's expectations of each form's code, are read from those groups.
//
// X(row, register, extension, instruction, result)
#define SIMDSPEED_WIDER_FORMS(X)                                     \
    X(Addps, ymm, avx, vaddps, row_bits)                             \
    X(Subps, ymm, avx, vsubps, row_bits)                             \
    X(Mulps, ymm, avx, vmulps, row_bits)                             \
    X(Divps, ymm, avx, vdivps, row_bits)                             \
    X(Rcpps, ymm, avx, vrcpps, row_bits)                             \
    X(Rsqrtps, ymm, avx, vrsqrtps, row_bits)                         \
    X(Sqrtps, ymm, avx, vsqrtps, row_bits)                           \
    X(Andnps, ymm, avx, vandnps, row_bits)                           \
    X(Andps, ymm, avx, vandps, row_bits)                             \
    X(Orps, ymm, avx, vorps, row_bits)                               \
    X(Xorps, ymm, avx, vxorps, row_bits)                             \
    X(Addpd, ymm, avx, vaddpd, row_bits)                             \
    X(Subpd, ymm, avx, vsubpd, row_bits)                             \
    X(Mulpd, ymm, avx, vmulpd, row_bits)                             \
    X(Divpd, ymm, avx, vdivpd, row_bits)                             \
    X(Haddps, ymm, avx, vhaddps, row_bits)                           \
    X(Hsubps, ymm, avx, vhsubps, row_bits)                           \
    X(Haddpd, ymm, avx, vhaddpd, row_bits)                           \
    X(Hsubpd, ymm, avx, vhsubpd, row_bits)                           \
    X(Psadbw, ymm, avx2, vpsadbw, row_bits)                          \
    X(Paddq, ymm, avx2, vpaddq, row_bits)                            \
    X(Psubq, ymm, avx2, vpsubq, row_bits)                            \
    X(Pmuludq, ymm, avx2, vpmuludq, row_bits)                        \
    X(Pslldq, ymm, avx2, vpslldq, row_bits)                          \
    X(Psrldq, ymm, avx2, vpsrldq, row_bits)                          \
    X(Addps, zmm, avx512f, vaddps, row_bits)                         \
    X(Subps, zmm, avx512f, vsubps, row_bits)                         \
    X(Mulps, zmm, avx512f, vmulps, row_bits)                         \
    X(Divps, zmm, avx512f, vdivps, row_bits)                         \
    X(Rcpps, zmm, avx512f, vrcp14ps, reciprocal_14)                  \
    X(Rsqrtps, zmm, avx512f, vrsqrt14ps, reciprocal_sqrt_14)         \
    X(Sqrtps, zmm, avx512f, vsqrtps, row_bits)                       \
    X(Addpd, zmm, avx512f, vaddpd, row_bits)                         \
    X(Subpd, zmm, avx512f, vsubpd, row_bits)                         \
    X(Mulpd, zmm, avx512f, vmulpd, row_bits)                         \
    X(Divpd, zmm, avx512f, vdivpd, row_bits)                         \
    X(Paddq, zmm, avx512f, vpaddq, row_bits)                         \
    X(Psubq, zmm, avx512f, vpsubq, row_bits)                         \
    X(Pmuludq, zmm, avx512f, vpmuludq, row_bits)                     \
    X(Psadbw, zmm, avx512bw, vpsadbw, row_bits)                      \
    X(Pslldq, zmm, avx512bw, vpslldq, row_bits)                      \
    X(Psrldq, zmm, avx512bw, vpsrldq, row_bits)                      \
    X(Andnps, zmm, avx512dq, vandnps, row_bits)                      \
    X(Andps, zmm, avx512dq, vandps, row_bits)                        \
    X(Orps, zmm, avx512dq, vorps, row_bits)                          \
    X(Xorps, zmm, avx512dq, vxorps, row_bits)

// The width of a register column (harness/vector_width.h).
#define SIMDSPEED_WIDTH_ymm Ymm
#define SIMDSPEED_WIDTH_zmm Zmm

// A table's lines in the translation unit of one extension: the build defines
// SIMDSPEED_FORM_UNIT as the extension's name and SIMDSPEED_FORM_UNIT_IS_<name>
// as 1 there, and SIMDSPEED_IF_IN_UNIT(extension)(text) is the text in that
// unit and nothing in any other.
#define SIMDSPEED_CAT(a, b) SIMDSPEED_CAT_(a, b)
#define SIMDSPEED_CAT_(a, b) a##b
#define SIMDSPEED_SECOND(a, b, ...) b
#define SIMDSPEED_SECOND_OF(...) SIMDSPEED_SECOND(__VA_ARGS__)
#define SIMDSPEED_PROBE_1 ~, 1
#define SIMDSPEED_IS_1(value) SIMDSPEED_SECOND_OF(SIMDSPEED_CAT(SIMDSPEED_PROBE_, value), 0, ~)
#define SIMDSPEED_KEEP_1(...) __VA_ARGS__
#define SIMDSPEED_KEEP_0(...)
#define SIMDSPEED_IF_IN_UNIT(extension) \
    SIMDSPEED_CAT(SIMDSPEED_KEEP_, SIMDSPEED_IS_1(SIMDSPEED_FORM_UNIT_IS_##extension))

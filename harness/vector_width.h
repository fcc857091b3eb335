#pragma once

// The vector widths a packed pass can work in, each a trait: the bytes of one
// block, the register type that holds one, the aligned moves of a block of each
// element type, how they are encoded, and the extension whose registers they
// are. The packed loop, the skeleton's blocks, the machine-code audit's minimal
// loop and the working sets' granule all read it; a wider form is another
// instance of the trait.

#include <cstdint>
#include <type_traits>

#include <immintrin.h>

#include "harness/extensions.h"

namespace simdspeed {

// What the audit and the tables keep of a width.
struct WidthInfo {
    std::uint64_t bytes;
    const char* register_name;  // as the disassembler writes it, without its number: "xmm"
    Encoding encoding;
    // The aligned moves of a block of single-precision, double-precision and
    // integer elements.
    const char* single_move;
    const char* double_move;
    const char* integer_move;
};

// 128 bits, the SSE registers: the report's width.
struct Xmm {
    static constexpr WidthInfo info = {16, "xmm", Encoding::legacy, "movaps", "movapd", "movdqa"};
    static constexpr std::uint64_t bytes = info.bytes;
    using Register = __m128;
};

// 256 bits, the AVX registers, and 512 bits, the AVX-512 registers: the wider
// forms of the rows, which only simdspeed's companions hold. The register types
// are only used where the translation unit is built for them.
struct Ymm {
    static constexpr WidthInfo info = {32, "ymm", Encoding::vex, "vmovaps", "vmovapd", "vmovdqa"};
    static constexpr std::uint64_t bytes = info.bytes;
    using Register = __m256;
};

struct Zmm {
    static constexpr WidthInfo info = {64, "zmm", Encoding::evex, "vmovaps", "vmovapd",
                                       "vmovdqa64"};
    static constexpr std::uint64_t bytes = info.bytes;
    using Register = __m512;
};

// The widest width of any row the programs hold: a working set's element count
// is a whole number of its blocks of the row's elements.
using WidestWidth = Zmm;

// The aligned move of a block of elements of type T in the width.
template <class Width, class T>
constexpr const char* block_move() {
    if constexpr (std::is_same_v<T, float>) {
        return Width::info.single_move;
    } else if constexpr (std::is_same_v<T, double>) {
        return Width::info.double_move;
    } else {
        return Width::info.integer_move;
    }
}

}  // namespace simdspeed

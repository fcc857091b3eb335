/*
 * Checks the packed and scalar phases of the Pslldq and Psrldq rows on 16-byte blocks, and the
 * word routines behind the scalar phase. Byte arrays pass through words_of into run_passes and
 * return through bytes_of, so expectations read in memory order. Fixed blocks pin the distances:
 * seven bytes for a packed pass, three for a scalar one. Random blocks then tie the right routine
 * to the left by bit reversal, and scalar passes to the routines called with SHIFT_BYTES.
 */
#include "kernels/sse2/byte_shifts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

using test::Phase;
using test::run_passes;

using Bytes = std::array<std::uint8_t, 16>;

std::vector<std::uint32_t> words_of(const Bytes& bytes) {
    std::vector<std::uint32_t> words(4);
    std::memcpy(words.data(), bytes.data(), 16);
    return words;
}

Bytes bytes_of(const std::vector<std::uint32_t>& words) {
    Bytes bytes{};
    std::memcpy(bytes.data(), words.data(), 16);
    return bytes;
}

Bytes one_to_sixteen() {
    Bytes bytes{};
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    return bytes;
}

// B stays empty, so the row gets a null pointer for it. The passes run in turn on one copy of the
// block, so their shifts add up.
template <class Row>
Bytes after(Phase phase, const Bytes& block, int passes = 1) {
    return bytes_of(run_passes<Row>(phase, words_of(block), {}, passes).a);
}

TEST(ByteShiftRows, PackedShiftsMoveWholeBytesBySeven) {
    EXPECT_EQ(after<Pslldq>(Phase::packed, one_to_sixteen()),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(after<Psrldq>(Phase::packed, one_to_sixteen()),
              (Bytes{8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ByteShiftRows, ScalarLeftShiftTreatsW0AsTheMostSignificantWord) {
    // In little-endian words w0 is 0x04030201 and w1 0x08070605: w0 << 24 | w1 >> 8 is 0x01080706,
    // stored as 6, 7, 8, 1.
    EXPECT_EQ(after<Pslldq>(Phase::scalar, one_to_sixteen()),
              (Bytes{6, 7, 8, 1, 10, 11, 12, 5, 14, 15, 16, 9, 0, 0, 0, 13}));
    Bytes all_set{};
    all_set.fill(255);
    Bytes expected = all_set;
    // Zeros enter at the low end of w3, which becomes 0xFF000000, so byte 15 stays set.
    expected[12] = expected[13] = expected[14] = 0;
    EXPECT_EQ(after<Pslldq>(Phase::scalar, all_set), expected);
}

TEST(ByteShiftRows, ScalarRightShiftIsTheMirrorImage) {
    // w0 >> 24 leaves 4, and w1 >> 24 | w0 << 8 is 0x03020108, stored as 8, 1, 2, 3.
    EXPECT_EQ(after<Psrldq>(Phase::scalar, one_to_sixteen()),
              (Bytes{4, 0, 0, 0, 8, 1, 2, 3, 12, 5, 6, 7, 16, 9, 10, 11}));

    // Reversing the 128-bit value (w0 most significant) turns one routine into the other.
    auto reverse_bits = [](std::uint32_t w) {
        std::uint32_t r = 0;
        for (int i = 0; i < 32; ++i) {
            r |= ((w >> i) & 1u) << (31 - i);
        }
        return r;
    };
    auto mirrored = [&](const std::array<std::uint32_t, 4>& w) {
        return std::array<std::uint32_t, 4>{reverse_bits(w[3]), reverse_bits(w[2]), reverse_bits(w[1]),
                                            reverse_bits(w[0])};
    };
    const std::vector<std::uint32_t> random = test::random_elements<std::uint32_t>(64);
    for (std::size_t k = 0; k < random.size(); k += 4) {
        for (std::int32_t byte_count : {1, 3, 7}) {
            std::array<std::uint32_t, 4> right = {random[k], random[k + 1], random[k + 2], random[k + 3]};
            // Mirroring undoes itself, so the left-shifted mirror image, mirrored back, must equal
            // the right shift.
            std::array<std::uint32_t, 4> left = mirrored(right);
            shift_words_right_bytes(right.data(), byte_count);
            shift_words_left_bytes(left.data(), byte_count);
            EXPECT_EQ(right, mirrored(left)) << "block " << k / 4 << ", " << byte_count << " bytes";
        }
    }
}

// The scalar steps are the routines with the rows' byte count, whatever the
// code that runs them.
TEST(ByteShiftRows, ScalarStepsAreTheRoutinesWithTheRowsByteCount) {
    const std::vector<std::uint32_t> random = test::random_elements<std::uint32_t>(256);
    std::vector<std::uint32_t> left = random;
    std::vector<std::uint32_t> right = random;
    for (std::size_t k = 0; k < random.size(); k += 4) {
        shift_words_left_bytes(&left[k], SHIFT_BYTES);
        shift_words_right_bytes(&right[k], SHIFT_BYTES);
    }
    EXPECT_EQ(run_passes<Pslldq>(Phase::scalar, random).a, left);
    EXPECT_EQ(run_passes<Psrldq>(Phase::scalar, random).a, right);
}

TEST(ByteShiftRows, ThreePackedPassesOrSixScalarCallsClearABlock) {
    Bytes all_set{};
    all_set.fill(255);
    const Bytes zero{};
    for (Phase phase : test::BOTH_PHASES) {
        SCOPED_TRACE(test::name_of(phase));
        // Three packed passes move 21 bytes and six scalar ones 18, both past the block's 16; one
        // pass fewer moves 14 or 15 and leaves two bytes or one set.
        const int clearing = phase == Phase::packed ? 3 : 6;
        EXPECT_NE(after<Pslldq>(phase, all_set, clearing - 1), zero);
        EXPECT_NE(after<Psrldq>(phase, all_set, clearing - 1), zero);
        EXPECT_EQ(after<Pslldq>(phase, all_set, clearing), zero);
        EXPECT_EQ(after<Psrldq>(phase, all_set, clearing), zero);
    }
}

}  // namespace
}  // namespace simdspeed

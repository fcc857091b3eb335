/*
 * Checks the words TestDataGenerator writes against fixed values and against a scalar xorshift128
 * that shares no code with it. A block is 16 bytes, four 32-bit lanes, and each call moves the
 * generator on by one block. Tests that compare sequences therefore draw once from both sides per
 * iteration, or the two fall out of step.
 */
#include "harness/test_data_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "harness/benchmark_kernel.h"

namespace simdspeed {
namespace {

using Block = std::array<std::uint32_t, 4>;

Block next(TestDataGenerator& generator) {
    Block block{};
    generator.next_block(block.data());
    return block;
}

// One lane of Marsaglia's xorshift128, written out independently.
struct Xorshift128 {
    std::uint32_t x, y, z, w;
    // t must be taken from x before the shift overwrites it; the old y, z and w move down one
    // place and the new w is the output.
    std::uint32_t next() {
        const std::uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = (w ^ (w >> 19)) ^ (t ^ (t >> 8));
        return w;
    }
};

TEST(TestDataGenerator, FirstBlockFromTheProgramSeed) {
    TestDataGenerator generator(GENERATOR_SEED);
    unsigned char bytes[16];
    generator.next_block(bytes);

    const Block expected_words = {3701687786u, 16171480u, 1852552590u, 3769398416u};
    Block words{};
    std::memcpy(words.data(), bytes, sizeof(bytes));
    EXPECT_EQ(words, expected_words);

    // Pins the byte order in memory: 3701687786 is 0xDCA345EA, stored low byte first as EA 45 A3
    // DC.
    const unsigned char expected_bytes[16] = {0xEA, 0x45, 0xA3, 0xDC, 0xD8, 0xC1, 0xF6, 0x00,
                                              0x8E, 0xB5, 0x6B, 0x6E, 0x90, 0x74, 0xAC, 0xE0};
    EXPECT_EQ(0, std::memcmp(bytes, expected_bytes, sizeof(bytes)));
}

TEST(TestDataGenerator, LaneZeroIsThePublishedXorshift128Sequence) {
    TestDataGenerator generator(GENERATOR_SEED);
    Xorshift128 reference{123456789u, 362436069u, 521288629u, 88675123u};
    EXPECT_EQ(next(generator)[0], 3701687786u);
    EXPECT_EQ(next(generator)[0], 458299110u);
    EXPECT_EQ(next(generator)[0], 2500872618u);

    // A fresh generator, because the first has already moved on three blocks while reference has
    // not stepped yet.
    TestDataGenerator again(GENERATOR_SEED);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(next(again)[0], reference.next()) << "block " << i;
    }
}

TEST(TestDataGenerator, EqualSeedsGiveEqualSequencesAndOtherSeedsDiffer) {
    TestDataGenerator first(GENERATOR_SEED);
    TestDataGenerator second(GENERATOR_SEED);
    TestDataGenerator other(GENERATOR_SEED + 1);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const Block block = next(first);
        ASSERT_EQ(block, next(second)) << "block " << i;
        // Once a difference is found, the short circuit stops drawing from other; one differing
        // block is enough.
        differs = differs || block != next(other);
    }
    EXPECT_TRUE(differs);
}

TEST(TestDataGenerator, LoadStateTakesWordsModuloTheirCount) {
    // Vector v lane k takes word (4v + k) mod n; each lane then runs on its own.
    const std::uint32_t words[] = {11, 22, 33, 44, 55};
    const std::size_t n = std::size(words);
    TestDataGenerator generator(GENERATOR_SEED);
    generator.load_state(words, n);

    Xorshift128 lanes[4];
    for (std::size_t k = 0; k < 4; ++k) {
        // With n = 5, lane 0 starts from words 0, 4, 3 and 2, that is 11, 55, 44, 33.
        lanes[k] = {words[k % n], words[(4 + k) % n], words[(8 + k) % n], words[(12 + k) % n]};
    }
    for (int i = 0; i < 8; ++i) {
        const Block block = next(generator);
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(block[k], lanes[k].next()) << "block " << i << " lane " << k;
        }
    }
}

TEST(TestDataGenerator, LoadStateWithNoWordsKeepsTheState) {
    TestDataGenerator generator(GENERATOR_SEED);
    generator.load_state(nullptr, 0);
    EXPECT_EQ(next(generator)[0], 3701687786u);
}

}  // namespace
}  // namespace simdspeed

#include "harness/test_data_generator.h"

namespace simdspeed {

namespace {

constexpr std::uint32_t FIXED_STATE_WORDS[TestDataGenerator::SEED_TABLE_WORDS - 1] = {
    7823,      93148625,  102547896,                 // x, lanes 1 to 3
    362436069, 98746321,  31786245,  14785203,       // y
    521288629, 74125963,  317956248, 80462195,       // z
    88675123,  152369,    19352486,  6120482,        // w
};

}  // namespace

TestDataGenerator::TestDataGenerator(std::uint32_t seed)
    : x_(_mm_setzero_si128()), y_(x_), z_(x_), w_(x_) {
    std::uint32_t table[SEED_TABLE_WORDS];
    table[0] = seed;
    for (std::size_t i = 1; i < SEED_TABLE_WORDS; ++i) {
        table[i] = FIXED_STATE_WORDS[i - 1];
    }
    load_state(table, SEED_TABLE_WORDS);
}

void TestDataGenerator::load_state(const std::uint32_t* words, std::size_t count) {
    if (words == nullptr || count == 0) {
        return;
    }
    alignas(16) std::uint32_t lanes[4][4];
    for (std::size_t v = 0; v < 4; ++v) {
        for (std::size_t k = 0; k < 4; ++k) {
            lanes[v][k] = words[(4 * v + k) % count];
        }
    }
    x_ = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[0]));
    y_ = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[1]));
    z_ = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[2]));
    w_ = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[3]));
}

namespace {

// One step of the four lanes, on state held in registers.
inline void advance(__m128i& x, __m128i& y, __m128i& z, __m128i& w) {
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    x = y;
    y = z;
    z = w;
    w = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
}

}  // namespace

void TestDataGenerator::next_block(void* destination) {
    advance(x_, y_, z_, w_);
    _mm_storeu_si128(static_cast<__m128i*>(destination), w_);
}

// The same blocks as next_block, one after another, with the state kept in
// registers for the whole fill: the fill of the largest buffers writes as many
// blocks as a phase processes.
void TestDataGenerator::fill_blocks(void* first, void* second, std::size_t blocks) {
    auto* a = static_cast<__m128i*>(first);
    auto* b = static_cast<__m128i*>(second);
    __m128i x = x_, y = y_, z = z_, w = w_;
    for (std::size_t block = 0; block < blocks; ++block) {
        advance(x, y, z, w);
        _mm_storeu_si128(a + block, w);
        if (b != nullptr) {
            advance(x, y, z, w);
            _mm_storeu_si128(b + block, w);
        }
    }
    x_ = x;
    y_ = y;
    z_ = z;
    w_ = w;
}

}  // namespace simdspeed

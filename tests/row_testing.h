#pragma once

// Running a row's passes in tests, on small 16-byte aligned buffers sized exactly:
// under AddressSanitizer any access past their end is reported.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "harness/aligned_buffer.h"
#include "harness/kernel_skeleton.h"

namespace simdspeed::test {

template <class T>
class TestBuffer {
public:
    explicit TestBuffer(const std::vector<T>& values)
        : size_(values.size()),
          data_(static_cast<T*>(AlignedBuffer::obtain(values.size() * sizeof(T)))) {
        if (size_ != 0) {
            std::memcpy(data_.get(), values.data(), size_ * sizeof(T));
        }
    }
    T* data() { return size_ == 0 ? nullptr : data_.get(); }
    std::vector<T> values() const { return std::vector<T>(data_.get(), data_.get() + size_); }

private:
    struct Release {
        void operator()(T* block) const { AlignedBuffer::release(block); }
    };
    std::size_t size_;
    std::unique_ptr<T, Release> data_;
};

enum class Phase { packed, scalar };

template <class T>
struct PassResult {
    std::vector<T> a;
    std::vector<T> b;
};

// Runs `passes` passes of one phase of Row over A (and B, for two-buffer rows).
template <class Row>
PassResult<typename Row::Element> run_passes(Phase phase, const std::vector<typename Row::Element>& a,
                           const std::vector<typename Row::Element>& b = {}, int passes = 1) {
    TestBuffer<typename Row::Element> buffer_a(a);
    TestBuffer<typename Row::Element> buffer_b(b);
    for (int p = 0; p < passes; ++p) {
        if (phase == Phase::packed) {
            packed_pass<Row>(buffer_a.data(), buffer_b.data(), a.size());
        } else {
            scalar_pass<Row>(buffer_a.data(), buffer_b.data(), a.size());
        }
    }
    return {buffer_a.values(), buffer_b.values()};
}

template <class To, class From>
To bits_as(From value) {
    static_assert(sizeof(To) == sizeof(From), "same width");
    To result;
    std::memcpy(&result, &value, sizeof(To));
    return result;
}

// The generator's blocks as a stream of elements, for inputs of every pattern.
template <class T>
std::vector<T> random_elements(std::size_t count, std::uint32_t seed = GENERATOR_SEED) {
    std::vector<T> values(count + BLOCK_BYTES / sizeof(T));
    TestDataGenerator generator(seed);
    for (std::size_t i = 0; i < count; i += BLOCK_BYTES / sizeof(T)) {
        generator.next_block(&values[i]);
    }
    values.resize(count);
    return values;
}

// Element bit patterns, so that results compare exactly, zeros' signs included.
template <class T>
auto patterns_of(const std::vector<T>& values) {
    using Pattern = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                       std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint8_t>>;
    std::vector<Pattern> patterns;
    for (T value : values) {
        patterns.push_back(bits_as<Pattern>(value));
    }
    return patterns;
}

constexpr Phase BOTH_PHASES[] = {Phase::packed, Phase::scalar};

inline const char* name_of(Phase phase) { return phase == Phase::packed ? "packed phase" : "scalar phase"; }

// `passes` passes of either phase leave `expected` in A and B as it was.
template <class Row>
void expect_both_phases(const std::vector<typename Row::Element>& a,
                        const std::vector<typename Row::Element>& b,
                        const std::vector<typename Row::Element>& expected, int passes = 1) {
    for (Phase phase : BOTH_PHASES) {
        SCOPED_TRACE(name_of(phase));
        const auto result = run_passes<Row>(phase, a, b, passes);
        EXPECT_EQ(patterns_of(result.a), patterns_of(expected));
        EXPECT_EQ(patterns_of(result.b), patterns_of(b)) << "B is only read";
    }
}

// On the generator's raw patterns, both phases leave the same bits in A.
template <class Row>
void expect_phases_agree(std::size_t count = 64, int passes = 3) {
    const auto a = random_elements<typename Row::Element>(count, 1);
    const auto b = Row::buffer_count == 2 ? random_elements<typename Row::Element>(count, 2)
                                          : std::vector<typename Row::Element>{};
    EXPECT_EQ(patterns_of(run_passes<Row>(Phase::packed, a, b, passes).a),
              patterns_of(run_passes<Row>(Phase::scalar, a, b, passes).a));
}

}  // namespace simdspeed::test

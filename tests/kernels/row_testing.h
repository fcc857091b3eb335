#pragma once

// Running a row's passes in tests, on small 16-byte aligned buffers sized exactly:
// under AddressSanitizer any access past their end is reported.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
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

// The phases, as the skeleton names them.
using Phase = simdspeed::Phase;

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
    std::vector<T> values(count + Xmm::bytes / sizeof(T));
    TestDataGenerator generator(seed);
    for (std::size_t i = 0; i < count; i += Xmm::bytes / sizeof(T)) {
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

template <class T>
bool is_nan(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        return value != value;
    } else {
        return false;
    }
}

// Passes of one phase of a row, as run_passes<Row> runs them.
template <class T>
using PassRunner = PassResult<T> (*)(Phase, const std::vector<T>&, const std::vector<T>&, int);

// A of a row after `passes` passes of either phase from A and B. An expected
// NaN stands for any NaN; every other value must match bit for bit.
template <class T>
struct OperationCase {
    const char* name;
    PassRunner<T> run;
    std::vector<T> a;
    std::vector<T> b;
    std::vector<T> expected;
    int passes = 1;
};

template <class T>
void PrintTo(const OperationCase<T>& c, std::ostream* out) {
    *out << c.name;
}

template <class T>
std::string case_name(const ::testing::TestParamInfo<OperationCase<T>>& info) {
    return info.param.name;
}

// Both phases leave the expected values in A, and B as it was.
template <class T>
void expect_case_in_both_phases(const OperationCase<T>& c) {
    for (Phase phase : BOTH_PHASES) {
        SCOPED_TRACE(name_of(phase));
        const PassResult<T> result = c.run(phase, c.a, c.b, c.passes);
        ASSERT_EQ(result.a.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            if (is_nan(c.expected[i])) {
                EXPECT_TRUE(is_nan(result.a[i])) << "element " << i;
            } else {
                EXPECT_EQ(patterns_of(std::vector<T>{result.a[i]}), patterns_of(std::vector<T>{c.expected[i]}))
                    << "element " << i << ": " << result.a[i] << " instead of " << c.expected[i];
            }
        }
        EXPECT_EQ(patterns_of(result.b), patterns_of(c.b)) << "B is only read";
    }
}

}  // namespace simdspeed::test

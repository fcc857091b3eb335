#pragma once

// Small 16-byte aligned buffers, sized exactly, for running a row's passes in
// tests; under AddressSanitizer any access past their end is reported.

#include <cstdint>
#include <cstring>
#include <memory>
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

template <class Row>
struct PassResult {
    std::vector<typename Row::Element> a;
    std::vector<typename Row::Element> b;
};

// Runs `passes` passes of one phase of Row over A (and B, for two-buffer rows).
template <class Row>
PassResult<Row> run_passes(Phase phase, const std::vector<typename Row::Element>& a,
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

}  // namespace simdspeed::test

// The report's run when a row's buffer cannot be obtained: the lines before it
// stay written, and the process ends abnormally, releasing what it holds.

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <string>

#include "driver/report_sequence.h"
#include "harness/aligned_buffer.h"
#include "kernels/sse/arithmetic.h"

namespace simdspeed {
namespace {

// Fails the obtain with the given number (1-based) and traces every call on the
// error stream, which the death tests read.
template <int FailingObtain>
struct FailingAllocator {
    static inline int obtains = 0;
    static void* obtain(std::size_t bytes, std::size_t page_offset) {
        ++obtains;
        if (obtains == FailingObtain) {
            std::wcerr << L"obtain failed\n" << std::flush;
            return nullptr;
        }
        std::wcerr << L"obtain\n" << std::flush;
        return AlignedBuffer::obtain(bytes, page_offset);
    }
    static void release(void* block) {
        std::wcerr << L"release\n" << std::flush;
        AlignedBuffer::release(block);
    }
};

// The report goes to the error stream too, so that the death test sees which
// lines were written before the process ended.
template <int FailingObtain>
void run_sse_group_failing_on_subps() {
    CpuFeatures sse_only;
    sse_only.has_sse = true;
    run_report(sse_only, std::wcerr, [](const RowEntry& row, const Workload&) {
        PhaseDurations durations{0.025, 0.1};
        if (std::wstring(row.label) == L"SUBPS: ") {
            run_kernel<Subps, FailingAllocator<FailingObtain>>(ELEMENT_COUNT, PASS_COUNT, durations.simd_seconds,
                                                               durations.scalar_seconds);
        }
        return durations;
    });
}

#ifdef _WIN32
const auto aborted = ::testing::ExitedWithCode(3);
#else
const auto aborted = ::testing::KilledBySignal(SIGABRT);
#endif

TEST(KernelSkeletonDeathTest, FirstBufferFailingEndsTheProcessWithNothingReleased) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_sse_group_failing_on_subps<1>(), aborted,
                "^<SSE: basic float calculations>\nADDPS: 4 \\(SSE=4e\\+09, NON=1e\\+09\\)\n"
                "obtain failed\n$");
}

TEST(KernelSkeletonDeathTest, SecondBufferFailingReleasesTheFirstAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_sse_group_failing_on_subps<2>(), aborted,
                "^<SSE: basic float calculations>\nADDPS: 4 \\(SSE=4e\\+09, NON=1e\\+09\\)\n"
                "obtain\nobtain failed\nrelease\n$");
}

}  // namespace
}  // namespace simdspeed

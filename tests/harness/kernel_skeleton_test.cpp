/*
 * Tests the skeletons that time a row, together with the timer and the buffers they rely on. Rows
 * that do nothing or only count stand in for real instructions, and a recording allocator stands
 * in for the plain one, so the order of filling, gating, timing and releasing can be read back
 * afterwards. Expected contents come from a second generator with the same seed. The counters and
 * records are static and shared between tests, so they have to be reset before each run that reads
 * them. The buffer tests then cover placement, refused requests and huge pages, the last with
 * scripted answers in place of the kernel's.
 */
#include "harness/kernel_skeleton.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>
#include <string>
#include <vector>

#include "harness/aligned_buffer.h"
#include "harness/clocked_skeleton.h"
#include "harness/high_resolution_timer.h"
#include "harness/huge_page_grant.h"
#include "kernels/sse/arithmetic.h"

namespace simdspeed {
namespace {

using Block = std::array<std::uint32_t, 4>;

// Starts a fresh generator at the skeleton's seed, so index 0 is the first block that a run draws,
// index 1 the second, and so on.
std::vector<Block> generator_blocks(std::size_t count) {
    TestDataGenerator generator(GENERATOR_SEED);
    std::vector<Block> blocks(count);
    for (Block& block : blocks) {
        generator.next_block(block.data());
    }
    return blocks;
}

// word_count must be a multiple of 4: the vector is sized by the rounded-down quotient, but the
// copy takes every word. Eight words give two blocks of 16 bytes.
std::vector<Block> as_blocks(const std::uint32_t* words, std::size_t word_count) {
    std::vector<Block> blocks(word_count / 4);
    std::memcpy(blocks.data(), words, word_count * sizeof(std::uint32_t));
    return blocks;
}

// The distance from the start of the 4096-byte page: an address ending in 0x2810 gives 0x810,
// which is 2064.
std::size_t page_offset_of(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % 4096; }

// A row whose steps do nothing, so that its buffers keep what the refill wrote.
template <int Buffers>
struct IdleRow : RowShape<std::uint32_t, Buffers, Extension::sse2> {
    // The overloads with and without a second buffer let one template serve rows of either kind,
    // and the default argument of scalar_step does the same for the scalar phase.
    static void packed_blocks(std::uint32_t*, const std::uint32_t*, std::uint64_t) {}
    static void packed_blocks(std::uint32_t*, std::uint64_t) {}
    static void scalar_step(std::uint32_t*, const std::uint32_t* = nullptr) {}
};

// Hands out real buffers and keeps what each held when it was released.
struct RecordingAllocator {
    struct Event {
        void* block;
        std::size_t bytes;
        std::size_t page_offset;
        std::vector<Block> contents;  // at release
    };
    // Static because the skeleton takes the allocator as a type and calls it without an object.
    // Both lists keep the order of the calls, which the tests rely on.
    static inline std::vector<Event> obtained;
    static inline std::vector<Event> released;

    static void* obtain(std::size_t bytes, std::size_t page_offset) {
        void* block = AlignedBuffer::obtain(bytes, page_offset);
        obtained.push_back({block, bytes, page_offset, {}});
        return block;
    }
    // The contents are copied before the block is given back, as it may not be read afterwards.
    // The block is looked up by address, so an address handed out twice since the lists were last
    // cleared would be recorded twice; clearing them before each run prevents that.
    static void release(void* block) {
        for (const Event& event : obtained) {
            if (event.block == block) {
                released.push_back({block, event.bytes, event.page_offset,
                                    as_blocks(static_cast<std::uint32_t*>(block), event.bytes / 4)});
            }
        }
        AlignedBuffer::release(block);
    }
};

class KernelSkeleton : public ::testing::Test {
protected:
    // The lists outlive each test, so without this a test would also see the blocks of the ones
    // before it.
    void SetUp() override {
        RecordingAllocator::obtained.clear();
        RecordingAllocator::released.clear();
    }
};

TEST_F(KernelSkeleton, FillAlternatesBuffersAndTheRefillContinuesTheStream) {
    const std::uint64_t elements = 12;  // three blocks per buffer
    // Negative to begin with, so that the check for at least 0 fails if the skeleton leaves a
    // duration unwritten.
    double simd_seconds = -1.0;
    double scalar_seconds = -1.0;
    run_kernel<IdleRow<2>, RecordingAllocator>(elements, PASS_COUNT, simd_seconds, scalar_seconds);

    // Fill: A gets blocks 1, 3, 5 and B blocks 2, 4, 6; the refill goes on with 7 to 12.
    const std::vector<Block> stream = generator_blocks(12);
    ASSERT_EQ(RecordingAllocator::obtained.size(), 2u);
    ASSERT_EQ(RecordingAllocator::released.size(), 2u);
    // Release runs in the opposite order to obtaining, so index 0 of the released list is B while
    // index 0 of the obtained list is A.
    const auto& released_b = RecordingAllocator::released[0];
    const auto& released_a = RecordingAllocator::released[1];
    EXPECT_EQ(released_a.block, RecordingAllocator::obtained[0].block) << "A is released last";
    EXPECT_EQ(released_b.block, RecordingAllocator::obtained[1].block) << "B is released first";
    EXPECT_EQ(released_a.bytes, elements * 4);
    // The fill used up stream[0] to stream[5], three blocks for each buffer. The refill goes on at
    // stream[6], with even indices going to A and odd ones to B. A refill that restarted the
    // generator would leave stream[0], stream[2] and stream[4] here.
    EXPECT_EQ(released_a.contents, (std::vector<Block>{stream[6], stream[8], stream[10]}));
    EXPECT_EQ(released_b.contents, (std::vector<Block>{stream[7], stream[9], stream[11]}));
    EXPECT_GE(simd_seconds, 0.0);
    EXPECT_GE(scalar_seconds, 0.0);

    // A at its fixed place in its page, B half a page from it.
    EXPECT_EQ(page_offset_of(released_a.block), A_PAGE_OFFSET);
    // The remainder wraps B round to the start of the page when A's offset is 2048 or more.
    EXPECT_EQ(page_offset_of(released_b.block), (A_PAGE_OFFSET + 2048) % 4096);
}

TEST_F(KernelSkeleton, OneBufferKernelsDrawOneBlockPerBlock) {
    double simd_seconds = -1.0;
    double scalar_seconds = -1.0;
    run_kernel<IdleRow<1>, RecordingAllocator>(8, PASS_COUNT, simd_seconds, scalar_seconds);
    // Eight 4-byte elements are two blocks, so the fill draws stream[0] and stream[1] and the
    // refill stream[2] and stream[3]; nothing is drawn for a B that doesn't exist.
    const std::vector<Block> stream = generator_blocks(4);
    ASSERT_EQ(RecordingAllocator::released.size(), 1u);
    EXPECT_EQ(RecordingAllocator::released[0].contents, (std::vector<Block>{stream[2], stream[3]}));
    EXPECT_EQ(page_offset_of(RecordingAllocator::released[0].block), A_PAGE_OFFSET);
}

// A row that counts its steps.
struct CountingRow : RowShape<std::uint32_t, 1, Extension::sse2> {
    static inline int packed_steps = 0;
    static inline int scalar_steps = 0;
    // Adds the blocks of each call rather than counting calls, so the total is the same whether a
    // pass is made in one call or in several.
    static void packed_blocks(std::uint32_t*, std::uint64_t blocks) { packed_steps += static_cast<int>(blocks); }
    static void scalar_step(std::uint32_t*) { ++scalar_steps; }
};

TEST_F(KernelSkeleton, EachPhaseMakesItsPassCountOfPassesOverEveryBlockOrElement) {
    CountingRow::packed_steps = 0;
    CountingRow::scalar_steps = 0;
    double simd_seconds = -1.0;
    double scalar_seconds = -1.0;
    run_kernel<CountingRow, RecordingAllocator>(8, 3, simd_seconds, scalar_seconds);
    EXPECT_EQ(CountingRow::packed_steps, 3 * 2) << "3 passes of 2 blocks";
    EXPECT_EQ(CountingRow::scalar_steps, 3 * 8) << "3 passes of 8 elements";
    // One release for the whole run: both phases work in the same buffer, which is refilled and
    // not obtained anew.
    EXPECT_EQ(RecordingAllocator::released.size(), 1u);
}

// The caller's gate runs before each timed phase, once the phase's buffers are
// filled and before its first step: outside both timed intervals. So in every
// skeleton: the report's, the packed phase alone, and simdspeed-stats' clocked
// ones, whose gates are the barrier of a row on threads.
struct GateRecord {
    std::vector<std::pair<int, int>> steps_at_gate;  // packed and scalar steps made by then
    // Blocks obtained but not yet released when the gate ran.
    std::vector<std::size_t> buffers_at_gate;
};

struct GateCase {
    const char* skeleton;
    // A plain function pointer, which the capture-free lambdas of the table convert to; whatever a
    // run needs must come through the Workload.
    void (*run)(const Workload& workload);
    std::vector<std::pair<int, int>> steps_at_gate;
    // The total after the run, which is 0 for the skeletons without a scalar phase.
    int scalar_steps;
};

TEST_F(KernelSkeleton, TheGateRunsBeforeEachTimedPhaseWithItsBuffersFilled) {
    // Eight elements are 2 blocks, so 3 passes make 6 packed steps and 24 scalar ones. A skeleton
    // with both phases must pass the gate at {0, 0} and again at {6, 0}, with the packed phase
    // complete and no scalar step made; a packed one passes it once.
    const GateCase cases[] = {
        {"run_kernel",
         [](const Workload& w) {
             double simd_seconds = -1.0;
             double scalar_seconds = -1.0;
             run_kernel<CountingRow, RecordingAllocator>(w.element_count, w.pass_count, simd_seconds, scalar_seconds,
                                                         w.gate);
         },
         {{0, 0}, {3 * 2, 0}}, 3 * 8},
        {"run_packed_kernel",
         [](const Workload& w) {
             double simd_seconds = -1.0;
             run_packed_kernel<CountingRow, RecordingAllocator>(w.element_count, w.pass_count, simd_seconds, w.gate);
         },
         {{0, 0}}, 0},
        {"run_clocked_kernel", [](const Workload& w) { run_clocked_kernel<CountingRow, RecordingAllocator>(w); },
         {{0, 0}, {3 * 2, 0}}, 3 * 8},
        {"run_clocked_packed_kernel",
         [](const Workload& w) { run_clocked_packed_kernel<CountingRow, RecordingAllocator>(w); }, {{0, 0}}, 0},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.skeleton);
        // SetUp runs once per test and not once per case, so the loop resets the shared counters
        // and lists itself.
        CountingRow::packed_steps = 0;
        CountingRow::scalar_steps = 0;
        RecordingAllocator::obtained.clear();
        RecordingAllocator::released.clear();
        GateRecord record;
        Workload workload;
        workload.element_count = 8;
        workload.pass_count = 3;
        // The callback captures nothing and reaches the record through this pointer. The record
        // has to live until the run returns, which it does as a local of the loop body.
        workload.gate.context = &record;
        workload.gate.before_phase = [](void* context) {
            auto& seen = *static_cast<GateRecord*>(context);
            seen.steps_at_gate.emplace_back(CountingRow::packed_steps, CountingRow::scalar_steps);
            seen.buffers_at_gate.push_back(RecordingAllocator::obtained.size() - RecordingAllocator::released.size());
        };
        c.run(workload);
        EXPECT_EQ(record.steps_at_gate, c.steps_at_gate);
        // One entry of 1 for every expected gate: the counting row has a single buffer, and it
        // must be held each time.
        EXPECT_EQ(record.buffers_at_gate, std::vector<std::size_t>(c.steps_at_gate.size(), 1))
            << "the buffer is held at every gate";
        EXPECT_EQ(CountingRow::packed_steps, 3 * 2);
        EXPECT_EQ(CountingRow::scalar_steps, c.scalar_steps);
    }
}

TEST(FillBuffers, PutsTheFirstBlockIntoAThenTheSecondIntoB) {
    // Eight floats are two 16-byte blocks in each array, so the fill draws four blocks in all and
    // deals them out in turn.
    alignas(16) float a[8];
    alignas(16) float b[8];
    TestDataGenerator generator(GENERATOR_SEED);
    fill_buffers<Addps>(generator, a, b, 8);
    const std::vector<Block> stream = generator_blocks(4);
    EXPECT_EQ(as_blocks(reinterpret_cast<std::uint32_t*>(a), 8),
              (std::vector<Block>{stream[0], stream[2]}));
    EXPECT_EQ(as_blocks(reinterpret_cast<std::uint32_t*>(b), 8),
              (std::vector<Block>{stream[1], stream[3]}));
}

TEST(HighResolutionTimer, DurationIsTheCountDifferenceOverTheFrequency) {
    // 90000 counts at 3000000 per second are 0.03 s.
    EXPECT_DOUBLE_EQ(seconds_between(1000000, 1090000, 3000000), 0.03);
    EXPECT_GT(HighResolutionTimer::frequency(), 0);
    const std::int64_t first = HighResolutionTimer::now();
    // Equal counts are allowed, as two readings in quick succession may fall on the same tick.
    EXPECT_GE(HighResolutionTimer::now(), first);
}

// Its counts per second are its counts' rate: a real interval, timed by it and by
// the standard library's steady clock, lasts as long by both.
TEST(HighResolutionTimer, SecondsAreTheSteadyClocksSecondsOverARealInterval) {
    const std::int64_t frequency = HighResolutionTimer::frequency();
    // The steady clock is read outside the timer's two readings, so its interval encloses the
    // timer's and can be slightly longer. A sleep may overrun but not fall short, so only a lower
    // bound is set on the seconds; the quotient holds however long the sleep took.
    const auto steady_start = std::chrono::steady_clock::now();
    const std::int64_t start = HighResolutionTimer::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int64_t stop = HighResolutionTimer::now();
    const double steady =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - steady_start).count();
    const double timed = seconds_between(start, stop, frequency);
    EXPECT_GE(timed, 0.045) << "the timer's seconds are too short: its frequency is too high";
    EXPECT_NEAR(timed / steady, 1.0, 0.1) << "timer " << timed << " s, steady clock " << steady << " s";
}

TEST(AlignedBuffer, BlocksStartWhereAskedInTheirPageWhateverWasAllocatedBefore) {
    // Small blocks come from the heap, large ones from fresh mappings; what the
    // heap was asked for before must not move where the next block starts.
    std::vector<void*> blocks;
    // Ordinary heap blocks of varying size, allocated between the requests so that the heap looks
    // different each time.
    std::vector<void*> heap;
    for (std::size_t bytes : {std::size_t{1}, std::size_t{24}, std::size_t{4096}, std::size_t{400000},
                              std::size_t{800000}, std::size_t{1600000}, AlignedBuffer::HUGE_PAGE_BYTES,
                              AlignedBuffer::HUGE_PAGE_BYTES * 3 + 16}) {
        // Each offset is a multiple of 16 below 4096, and 4080 is the largest such value.
        for (std::size_t page_offset : {std::size_t{0}, std::size_t{16}, std::size_t{2048}, std::size_t{4080}}) {
            void* block = AlignedBuffer::obtain(bytes, page_offset);
            ASSERT_NE(block, nullptr) << bytes << " bytes at " << page_offset;
            EXPECT_EQ(page_offset_of(block), page_offset) << bytes << " bytes";
            std::memset(block, 0xA5, bytes);  // the whole block is the caller's
            blocks.push_back(block);
            heap.push_back(std::malloc(bytes / 3 + 40));
        }
        // Frees the oldest of the heap blocks after each size, leaving a hole that a later request
        // might be placed in. The aligned blocks all stay held until the end, so none can simply
        // take the place of an earlier one.
        std::free(heap.front());
        heap.erase(heap.begin());
    }
    for (void* block : blocks) {
        AlignedBuffer::release(block);
    }
    for (void* block : heap) {
        std::free(block);
    }
    // The largest size there is: adding anything to it for the offset or alignment would wrap
    // round to a small number, so the request must come back null. None of these four refusals
    // leaves a block to release.
    EXPECT_EQ(AlignedBuffer::obtain(static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(AlignedBuffer::obtain(static_cast<std::size_t>(-1) - 4096, 2048), nullptr) << "a size the offset overflows";
    EXPECT_EQ(AlignedBuffer::obtain(64, 4096), nullptr) << "an offset beyond the page";
    EXPECT_EQ(AlignedBuffer::obtain(64, 8), nullptr) << "an offset that breaks the alignment";
}

// Once asked to, blocks of 2 MiB and more ask for huge pages where the system
// has them, and their release says what the kernel granted; smaller blocks,
// and every block before, ask for nothing. Whether it grants them is the
// system's affair (huge pages may be off).
TEST(AlignedBuffer, BlocksOfHugePagesSizeAndMoreAskForThemAndSayWhatTheyGot) {
    struct Case {
        std::size_t bytes;
        std::size_t page_offset;
        bool asks;
    };
    // The size alone decides. The second case ends past 2 MiB once its 2048 bytes of offset are
    // counted, yet it must not ask, because the block itself is 16 bytes short.
    const Case cases[] = {
        {1600000, 0, false},
        {AlignedBuffer::HUGE_PAGE_BYTES - 16, 2048, false},
        {AlignedBuffer::HUGE_PAGE_BYTES, 0, true},
        {AlignedBuffer::HUGE_PAGE_BYTES, 2048, true},
        {AlignedBuffer::HUGE_PAGE_BYTES * 5 / 2, 4080, true},
    };
#ifdef __linux__
    const bool system_has_them = true;
#else
    const bool system_has_them = false;
#endif
    // The setting is off in the first round, so even the large blocks must leave the count of
    // requests unchanged; the second round turns it on.
    for (const bool used : {false, true}) {
        AlignedBuffer::use_huge_pages(used);
        for (const Case& c : cases) {
            EXPECT_EQ(asks_for_huge_pages(c.bytes), c.asks) << c.bytes << " bytes";
            // Twice, so that the second block may be the first one's pages again.
            for (int time = 0; time < 2; ++time) {
                // The counts run on for the whole process, so only the difference over this one
                // obtain and release says anything about the block.
                const AlignedBuffer::HugePageCounts before = AlignedBuffer::huge_page_counts();
                void* block = AlignedBuffer::obtain(c.bytes, c.page_offset);
                ASSERT_NE(block, nullptr) << c.bytes << " bytes";
                EXPECT_EQ(page_offset_of(block), c.page_offset) << c.bytes << " bytes";
                std::memset(block, 0x5A, c.bytes);
                AlignedBuffer::release(block);
                const AlignedBuffer::HugePageCounts after = AlignedBuffer::huge_page_counts();
                EXPECT_EQ(after.asked - before.asked, used && c.asks && system_has_them ? 1u : 0u) << c.bytes << " bytes";
                // What is left over after granted and unknown are requests the kernel did not
                // grant in full. For a single request the two together can be 0 or 1, and they
                // must be 0 if nothing was asked.
                EXPECT_LE((after.granted - before.granted) + (after.unknown - before.unknown), after.asked - before.asked)
                    << c.bytes << " bytes";
            }
        }
    }
    // The setting outlasts the test, so it is switched off again for the tests that follow.
    AlignedBuffer::use_huge_pages(false);
}

// What the kernel's scans say of a request of two huge pages, and what the
// request counts as: granted only where every byte of it is on huge pages, and
// unknown where the kernel does not say of every byte.
struct ScanAnswer {
    int found;  // regions, or -1: refused
    // Where the scan stopped, and so where the next one has to start.
    std::uint64_t walk_end;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> huge;  // [start, end) regions
};

// A scripted run of the kernel's answers, used up in order, and the verdict they must lead to.
struct GrantCase {
    const char* name;
    std::vector<ScanAnswer> answers;
    HugePageGrant grant;
};

TEST(AlignedBuffer, CountsARequestGrantedOnlyWhereTheKernelSaysAllOfItIsOnHugePages) {
    constexpr std::uint64_t HUGE = AlignedBuffer::HUGE_PAGE_BYTES;
    // Only a number for the arithmetic: the scripted scan never reads memory at it. It is a
    // multiple of 2 MiB, so MIDDLE and END are huge page boundaries too.
    constexpr std::uint64_t START = 0x7f0000000000;  // a request of two huge pages
    constexpr std::uint64_t MIDDLE = START + HUGE;
    constexpr std::uint64_t END = START + 2 * HUGE;
    // The order of the answers matters. If the first half is on huge pages and the next scan is
    // refused, the second half stays in doubt and the result is unknown. If the first scan already
    // found none in the first half, the request can't be granted in full any more, so a later
    // refusal still gives not_all. A scan that ends where it began makes no headway and counts as
    // unknown, since repeating it could go on for ever.
    const GrantCase cases[] = {
        {"AllInOneScan", {{1, END, {{START, END}}}}, HugePageGrant::all},
        {"AllInTwoScans", {{1, MIDDLE, {{START, MIDDLE}}}, {1, END, {{MIDDLE, END}}}}, HugePageGrant::all},
        {"AllAsTwoRegions", {{2, END, {{START, MIDDLE}, {MIDDLE, END}}}}, HugePageGrant::all},
        {"TheFirstHalf", {{1, END, {{START, MIDDLE}}}}, HugePageGrant::not_all},
        {"TheSecondHalf", {{1, END, {{MIDDLE, END}}}}, HugePageGrant::not_all},
        {"AllButOneSmallPage", {{1, END, {{START, END - AlignedBuffer::PAGE_BYTES}}}}, HugePageGrant::not_all},
        {"TheFirstHalfThenNothing", {{1, MIDDLE, {{START, MIDDLE}}}, {0, END, {}}}, HugePageGrant::not_all},
        {"None", {{0, END, {}}}, HugePageGrant::not_all},
        {"Refused", {{-1, 0, {}}}, HugePageGrant::unknown},
        {"NoFurther", {{0, START, {}}}, HugePageGrant::unknown},
        {"TheFirstHalfThenRefused", {{1, MIDDLE, {{START, MIDDLE}}}, {-1, 0, {}}}, HugePageGrant::unknown},
        {"TheFirstHalfThenNoFurther", {{1, MIDDLE, {{START, MIDDLE}}}, {0, MIDDLE, {}}}, HugePageGrant::unknown},
        {"NoneOfTheFirstHalfThenRefused", {{0, MIDDLE, {}}, {-1, 0, {}}}, HugePageGrant::not_all},
    };
    for (const GrantCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t asked = 0;
        // Moves to each answer's end as it is given, so a scan that skipped or repeated a stretch
        // would be noticed.
        std::uint64_t from_expected = START;
        const HugePageGrant grant = huge_page_grant(
            START, 2 * HUGE,
            [&](std::uint64_t from, std::uint64_t end, PageRegion* regions, std::size_t capacity,
                std::uint64_t& walk_end) {
                EXPECT_EQ(from, from_expected) << "each scan from where the last stopped";
                EXPECT_EQ(end, END);
                // Stops a surplus scan before it reads past the last answer; the -1 tells the
                // caller that the scan was refused.
                if (asked == c.answers.size()) {
                    ADD_FAILURE() << "a scan more than the kernel was scripted to answer";
                    return -1;
                }
                const ScanAnswer& answer = c.answers[asked++];
                EXPECT_LE(answer.huge.size(), capacity);
                for (std::size_t r = 0; r < answer.huge.size(); ++r) {
                    regions[r] = {answer.huge[r].first, answer.huge[r].second, 0};
                }
                // Passes the scripted end back through the reference, as the caller needs it along
                // with the returned count.
                walk_end = answer.walk_end;
                from_expected = answer.walk_end;
                return answer.found;
            });
        EXPECT_EQ(grant, c.grant);
        // Catches a verdict reached too early, which could be right by chance while a scripted
        // answer was left unused.
        EXPECT_EQ(asked, c.answers.size()) << "every scripted answer asked for";
    }
}

#ifdef SIMDSPEED_SANITIZE
TEST(AlignedBufferDeathTest, AnAccessOneElementPastTheBlockIsReported) {
    // In this style the child process runs the test program again from its start instead of
    // carrying on from a fork in mid-test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A small block, and one on huge pages, whose slack is a mapping of its own.
    for (std::size_t elements : {std::size_t{6}, AlignedBuffer::HUGE_PAGE_BYTES / sizeof(float)}) {
        // The smaller size is 6 floats, 24 bytes, so its end is not on a 16-byte boundary, and the
        // first element past it must be caught even there.
        for (std::size_t page_offset : {std::size_t{0}, std::size_t{2048}}) {
            // The statement runs in the child process, so turning huge pages on there leaves this
            // process's setting alone. The volatile pointer keeps the compiler from dropping a
            // store whose value is never read.
            EXPECT_DEATH(
                {
                    AlignedBuffer::use_huge_pages(true);
                    auto* block =
                        static_cast<volatile float*>(AlignedBuffer::obtain(elements * sizeof(float), page_offset));
                    block[elements] = 1.0f;
                },
                "AddressSanitizer");
        }
    }
}
#endif

}  // namespace
}  // namespace simdspeed

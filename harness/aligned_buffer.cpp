#include "harness/aligned_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "harness/huge_page_grant.h"

#ifdef _WIN32
#include <malloc.h>
#endif

#if defined(__linux__)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#define SIMDSPEED_HUGE_PAGES 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SIMDSPEED_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMDSPEED_ASAN 1
#endif
#endif

#ifdef SIMDSPEED_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace simdspeed {

namespace {

void* allocate_pages(std::size_t bytes, std::size_t alignment) {
#ifdef _WIN32
    return _aligned_malloc(bytes, alignment);
#else
    return std::aligned_alloc(alignment, bytes);
#endif
}

void release_pages(void* pages) {
#ifdef _WIN32
    _aligned_free(pages);
#else
    std::free(pages);
#endif
}

// Marks the request's bytes outside the block as off limits to the program.
void poison_slack(char* pages, std::size_t request, char* block, std::size_t bytes) {
#ifdef SIMDSPEED_ASAN
    ASAN_POISON_MEMORY_REGION(pages, static_cast<std::size_t>(block - pages));
    ASAN_POISON_MEMORY_REGION(block + bytes, request - static_cast<std::size_t>(block - pages) - bytes);
#else
    static_cast<void>(pages);
    static_cast<void>(request);
    static_cast<void>(block);
    static_cast<void>(bytes);
#endif
}

#ifdef SIMDSPEED_HUGE_PAGES

// Gives the program the whole of a request back.
void unpoison(char* pages, std::size_t request) {
#ifdef SIMDSPEED_ASAN
    ASAN_UNPOISON_MEMORY_REGION(pages, request);
#else
    static_cast<void>(pages);
    static_cast<void>(request);
#endif
}

// The requests that asked for huge pages, by their first byte, and their
// sizes: release has only the block, and checks the whole request. Threads of
// simdspeed-stats obtain and release their buffers at once.
std::mutex huge_lock;
std::vector<std::pair<std::uintptr_t, std::size_t>> huge_in_use;
std::atomic<bool> huge_used{false};
std::atomic<std::uint64_t> huge_asked{0};
std::atomic<std::uint64_t> huge_granted{0};
std::atomic<std::uint64_t> huge_unknown{0};

// Released huge requests, kept mapped for the next request of the same size,
// oldest first. A request has a mapping of its own, not a part of the heap: a
// heap range that once held small pages, or a chunk header the allocator wrote
// before the advice, keeps the kernel from mapping its 2 MiB with one page. And
// a fresh mapping costs a fault and the zeroing of every page at each
// measurement, where the heap's small pages, reused, cost nothing: kept, the
// last few sizes cost nothing either (a row's repetitions, and the rows of
// the same element width, ask for the same sizes in turn).
std::vector<std::pair<std::uintptr_t, std::size_t>> huge_kept;
constexpr std::size_t HUGE_KEPT = 4;

void* map_huge(std::size_t request) {
    {
        const std::lock_guard<std::mutex> lock(huge_lock);
        for (auto kept = huge_kept.begin(); kept != huge_kept.end(); ++kept) {
            if (kept->second == request) {
                const std::uintptr_t pages = kept->first;
                huge_kept.erase(kept);
                huge_in_use.emplace_back(pages, request);
                return reinterpret_cast<void*>(pages);
            }
        }
    }
    // Enough to hold the request from a huge page's boundary on; the rest is
    // given back.
    const std::size_t mapped = request + AlignedBuffer::HUGE_PAGE_BYTES;
    void* const map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t pages = (start + AlignedBuffer::HUGE_PAGE_BYTES - 1) / AlignedBuffer::HUGE_PAGE_BYTES *
                                 AlignedBuffer::HUGE_PAGE_BYTES;
    if (pages != start) {
        munmap(map, pages - start);
    }
    if (pages + request != start + mapped) {
        munmap(reinterpret_cast<void*>(pages + request), start + mapped - pages - request);
    }
    // Advice the kernel may ignore (huge pages off, or none free): the block
    // works either way, and release says which it got.
    madvise(reinterpret_cast<void*>(pages), request, MADV_HUGEPAGE);
    const std::lock_guard<std::mutex> lock(huge_lock);
    huge_in_use.emplace_back(pages, request);
    return reinterpret_cast<void*>(pages);
}

// The kernel's PAGEMAP_SCAN query (Linux 6.7), declared here as the kernel
// defines it, since older system headers lack it: the ranges of [start, end)
// mapped with huge pages.
struct PageScan {
    std::uint64_t size;
    std::uint64_t flags;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t walk_end;
    std::uint64_t vec;
    std::uint64_t vec_len;
    std::uint64_t max_pages;
    std::uint64_t category_inverted;
    std::uint64_t category_mask;
    std::uint64_t category_anyof_mask;
    std::uint64_t return_mask;
};
constexpr unsigned long PAGEMAP_SCAN_REQUEST = _IOWR('f', 16, PageScan);
constexpr std::uint64_t PAGE_IS_HUGE = std::uint64_t{1} << 6;

// Whether every byte of the request is mapped with huge pages, as the kernel says.
HugePageGrant huge_pages_granted(std::uintptr_t start, std::size_t bytes) {
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) {
        return HugePageGrant::unknown;
    }
    const HugePageGrant granted =
        huge_page_grant(start, bytes,
                        [pagemap](std::uint64_t from, std::uint64_t end, PageRegion* regions, std::size_t capacity,
                                  std::uint64_t& walk_end) {
                            PageScan scan{};
                            scan.size = sizeof(scan);
                            scan.start = from;
                            scan.end = end;
                            scan.vec = reinterpret_cast<std::uintptr_t>(regions);
                            scan.vec_len = capacity;
                            scan.category_mask = PAGE_IS_HUGE;
                            scan.return_mask = PAGE_IS_HUGE;
                            const int found = ioctl(pagemap, PAGEMAP_SCAN_REQUEST, &scan);
                            walk_end = scan.walk_end;
                            return found;
                        });
    close(pagemap);
    return granted;
}

#endif

}  // namespace

void* AlignedBuffer::obtain(std::size_t bytes, std::size_t page_offset) {
    if (page_offset >= PAGE_BYTES || page_offset % ALIGNMENT != 0 ||
        bytes > std::numeric_limits<std::size_t>::max() - page_offset - (PAGE_BYTES - 1)) {
        return nullptr;
    }
#ifdef SIMDSPEED_HUGE_PAGES
    const bool huge = huge_used.load() && asks_for_huge_pages(bytes) &&
                      bytes <= std::numeric_limits<std::size_t>::max() - page_offset - (HUGE_PAGE_BYTES - 1);
#else
    const bool huge = false;
#endif
    const std::size_t page = huge ? HUGE_PAGE_BYTES : PAGE_BYTES;
    // Whole pages, as the standard aligned allocation wants a size that is a
    // multiple of its alignment; at least one, so that an empty block has a page.
    std::size_t request = (page_offset + bytes + page - 1) / page * page;
    if (request == 0) {
        request = page;
    }
#ifdef SIMDSPEED_HUGE_PAGES
    auto* const pages = static_cast<char*>(huge ? map_huge(request) : allocate_pages(request, page));
#else
    auto* const pages = static_cast<char*>(allocate_pages(request, page));
#endif
    if (pages == nullptr) {
        return nullptr;
    }
    char* const block = pages + page_offset;
    poison_slack(pages, request, block, bytes);
    return block;
}

void AlignedBuffer::release(void* block) {
    if (block == nullptr) {
        return;
    }
    // The block lies within the first page of its request, which is aligned
    // to a whole page, small or huge.
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t pages = address - address % PAGE_BYTES;
#ifdef SIMDSPEED_HUGE_PAGES
    std::size_t request = 0;
    {
        const std::lock_guard<std::mutex> lock(huge_lock);
        for (auto entry = huge_in_use.begin(); entry != huge_in_use.end(); ++entry) {
            if (entry->first == pages) {
                request = entry->second;
                huge_in_use.erase(entry);
                break;
            }
        }
    }
    if (request != 0) {
        huge_asked.fetch_add(1);
        switch (huge_pages_granted(pages, request)) {
            case HugePageGrant::all:
                huge_granted.fetch_add(1);
                break;
            case HugePageGrant::unknown:
                huge_unknown.fetch_add(1);
                break;
            case HugePageGrant::not_all:
                break;
        }
        // The whole request is the next one's, whatever its offset.
        unpoison(reinterpret_cast<char*>(pages), request);
        std::pair<std::uintptr_t, std::size_t> dropped{0, 0};
        {
            const std::lock_guard<std::mutex> lock(huge_lock);
            huge_kept.emplace_back(pages, request);
            if (huge_kept.size() > HUGE_KEPT) {
                dropped = huge_kept.front();
                huge_kept.erase(huge_kept.begin());
            }
        }
        if (dropped.second != 0) {
            munmap(reinterpret_cast<void*>(dropped.first), dropped.second);
        }
        return;
    }
#endif
    release_pages(reinterpret_cast<void*>(pages));
}

void AlignedBuffer::use_huge_pages(bool use) {
#ifdef SIMDSPEED_HUGE_PAGES
    huge_used.store(use);
#else
    static_cast<void>(use);
#endif
}

AlignedBuffer::HugePageCounts AlignedBuffer::huge_page_counts() {
    HugePageCounts counts;
#ifdef SIMDSPEED_HUGE_PAGES
    counts.asked = huge_asked.load();
    counts.granted = huge_granted.load();
    counts.unknown = huge_unknown.load();
#endif
    return counts;
}

}  // namespace simdspeed

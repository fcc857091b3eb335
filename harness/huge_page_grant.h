#pragma once

// Whether the kernel mapped every byte of a request with huge pages, judged
// from what its PAGEMAP_SCAN query (Linux 6.7) says of the request: the regions
// of it that are huge, scan by scan, and where each scan stopped.

#include <cstddef>
#include <cstdint>

namespace simdspeed {

// A region as the kernel writes it: [start, end), and its categories.
struct PageRegion {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t categories;
};

enum class HugePageGrant {
    all,      // every byte of the request is on huge pages
    not_all,  // some byte that the scans reached is not
    unknown,  // the kernel cannot say, or stopped saying before the request's end with every byte so far huge
};

// The scans cover [start, start + bytes), each from where the last stopped.
// `scan(from, end, regions, capacity, walk_end)` asks the kernel for the huge
// regions of [from, end): it writes at most `capacity` of them to `regions`
// and returns how many, or a negative number where the kernel refuses, and
// sets `walk_end` to where it stopped looking.
template <class Scan>
HugePageGrant huge_page_grant(std::uint64_t start, std::uint64_t bytes, Scan&& scan) {
    const std::uint64_t end = start + bytes;
    std::uint64_t reached = start;  // every byte before it has been looked at
    std::uint64_t huge = 0;         // of those, the bytes on huge pages
    PageRegion regions[16];
    while (reached < end) {
        std::uint64_t walk_end = reached;
        const int found = scan(reached, end, regions, sizeof(regions) / sizeof(regions[0]), walk_end);
        if (found < 0 || walk_end <= reached || walk_end > end) {
            break;
        }
        for (int region = 0; region < found; ++region) {
            huge += regions[region].end - regions[region].start;
        }
        reached = walk_end;
    }
    if (huge < reached - start) {
        return HugePageGrant::not_all;
    }
    return reached == end ? HugePageGrant::all : HugePageGrant::unknown;
}

}  // namespace simdspeed

#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "driver/cpu_features.h"
#include "harness/row_table.h"

namespace simdspeed {

// The groups of the report, in the order they run.
struct GroupList {
    const Group* const* groups;
    std::size_t count;

    const Group* const* begin() const { return groups; }
    const Group* const* end() const { return groups + count; }
};
GroupList report_groups();

// Whether the processor reports the extension that gates a group.
bool offers(const CpuFeatures& features, Extension extension);

// The groups that run on a processor with these features, in report order.
template <class Visit>
void for_each_offered_group(const CpuFeatures& features, Visit visit) {
    for (const Group* group : report_groups()) {
        if (offers(features, group->extension)) {
            visit(*group);
        }
    }
}

// A row's mnemonic as its label writes it ("ADDPS"), and the name of its kernel
// by the kernel contract ("bench_addps").
std::string mnemonic_of(const RowEntry& row);
std::string kernel_name_of(const RowEntry& row);

// How a row's kernel is run; tests substitute fakes for the real kernels.
using KernelCall = void (*)(const RowEntry& row, double& simd_seconds, double& scalar_seconds);

// Calls row.kernel with ELEMENT_COUNT.
void call_kernel(const RowEntry& row, double& simd_seconds, double& scalar_seconds);

// For each group that runs: its header, one line per row, and an empty line.
void run_report(const CpuFeatures& features, std::wostream& out, KernelCall call = call_kernel);

}  // namespace simdspeed

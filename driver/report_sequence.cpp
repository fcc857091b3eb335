#include "driver/report_sequence.h"

#include <iterator>

#include "driver/report.h"
#include "kernels/groups.h"

namespace simdspeed {

GroupList report_groups() {
    static const Group* const groups[] = {&sse_group(), &sse2_group(), &sse3_group()};
    return {groups, std::size(groups)};
}

bool offers(const CpuFeatures& features, Extension extension) {
    switch (extension) {
    case Extension::sse:
        return features.has_sse;
    case Extension::sse2:
        return features.has_sse2;
    case Extension::sse3:
        return features.has_sse3;
    }
    return false;
}

std::string mnemonic_of(const RowEntry& row) {
    std::string mnemonic;
    for (const wchar_t* c = row.label; *c != L':' && *c != L'\0'; ++c) {
        mnemonic.push_back(static_cast<char>(*c));
    }
    return mnemonic;
}

std::string kernel_name_of(const RowEntry& row) {
    std::string name = "bench_";
    for (char c : mnemonic_of(row)) {
        name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return name;
}

void call_kernel(const RowEntry& row, double& simd_seconds, double& scalar_seconds) {
    row.kernel(ELEMENT_COUNT, simd_seconds, scalar_seconds);
}

void run_report(const CpuFeatures& features, std::wostream& out, KernelCall call) {
    double simd_seconds = 0.0;
    double scalar_seconds = 0.0;
    for_each_offered_group(features, [&](const Group& group) {
        out << group.header;
        end_line(out);
        for (const RowEntry& row : group) {
            call(row, simd_seconds, scalar_seconds);
            report_result(out, row.label, simd_seconds, scalar_seconds);
        }
        end_line(out);
    });
}

}  // namespace simdspeed

// The console's notes of the compiled forms the compiler did not vectorise name
// only the forms the run measured: a run of some widths names none of the
// others, a run of some rows none of the other rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "catalogue/cpu_features.h"
#include "kernels/compiled/compiled_record.h"
#include "stats/measuring/compiled_rows.h"

namespace simdspeed {
namespace {

struct NameCase {
    const char* benchmark;
    const char* form;  // "" where the benchmark measures no compiled form
};

TEST(CompiledNotes, ABenchmarkNamesTheCompiledFormItMeasures) {
    const std::vector<NameCase> cases = {
        {"ADDPS/compiled/bits:256/elements:2000", "ADDPS/compiled/bits:256"},
        {"ADDPS/compiled/bits:256/elements:2000/iterations:1/manual_time", "ADDPS/compiled/bits:256"},
        {"PSADBW/compiled/bits:128/subnormals:flush/elements:8000", "PSADBW/compiled/bits:128"},
        {"HADDPS/compiled/bits:512", "HADDPS/compiled/bits:512"},
        {"ADDPS/bits:256/elements:2000", ""},
        {"ADDPS/elements:2000/threads:2", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(compiled_form_measured(c.benchmark), c.form) << c.benchmark;
    }
}

// The forms offered here that the build recorded as left scalar, in the catalogue's order.
std::vector<const CompiledEntry*> scalar_forms(const CpuFeatures& features) {
    std::vector<const CompiledEntry*> scalar;
    for (const CompiledEntry* form : companion_compiled_forms()) {
        const std::vector<const CompiledEntry*> offered = offered_compiled_forms_of(form->row, features);
        const CompiledRecord* record = record_of(form->kernel_name);
        if (record != nullptr && record->vector_bits == 0 &&
            std::find(offered.begin(), offered.end(), form) != offered.end()) {
            scalar.push_back(form);
        }
    }
    return scalar;
}

// The line of one form left scalar, measured alone of its row.
std::string line_of(const CompiledEntry& form) {
    const CompiledRecord& record = *record_of(form.kernel_name);
    const std::string reason = record.compiler.reported ? record.compiler.reason : "";
    return std::string(form.row) + ": the compiler did not vectorise its compiled form at " +
           std::to_string(form.bits) + " bits" + (reason.empty() ? "" : " (\"" + reason + "\")") +
           ": ROW/compiled/bits:W measures its scalar loop without barriers";
}

struct MeasuredCase {
    std::string what;
    std::set<std::string> measured;        // the compiled forms the run measured
    std::vector<std::string> lines;        // the lines expected; empty where `rows` says
    std::set<std::string> rows;            // or the rows the lines name, one line each, in order
};

TEST(CompiledNotes, NameOnlyTheRowsAndWidthsTheRunMeasured) {
    const CpuFeatures features = features_of(detect_extension_support());
    const std::vector<const CompiledEntry*> scalar = scalar_forms(features);
    if (scalar.empty()) {
        GTEST_SKIP() << "the build recorded no compiled form offered here as left scalar";
    }
    std::vector<MeasuredCase> cases = {{"nothing measured", {}, {}, {}}};
    // Each form alone; every form of one width, each line naming that width alone.
    for (const CompiledEntry* form : scalar) {
        cases.push_back({compiled_name(*form) + " alone", {compiled_name(*form)}, {line_of(*form)}, {}});
    }
    for (const unsigned bits : {128u, 256u, 512u}) {
        MeasuredCase width = {"every form at " + std::to_string(bits) + " bits", {}, {}, {}};
        for (const CompiledEntry* form : companion_compiled_forms()) {
            if (form->bits == bits) {
                width.measured.insert(compiled_name(*form));
            }
        }
        for (const CompiledEntry* form : scalar) {
            if (form->bits == bits) {
                width.lines.push_back(line_of(*form));
            }
        }
        cases.push_back(width);
    }
    // Every form of the first scalar row: that row alone, none of the others.
    MeasuredCase row = {std::string("every form of ") + scalar.front()->row, {}, {}, {scalar.front()->row}};
    for (const CompiledEntry* form : companion_compiled_forms()) {
        if (std::string(form->row) == scalar.front()->row) {
            row.measured.insert(compiled_name(*form));
        }
    }
    cases.push_back(row);

    for (const MeasuredCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = not_vectorised_lines(features, c.measured);
        if (c.rows.empty()) {
            EXPECT_EQ(lines, c.lines);
            continue;
        }
        ASSERT_EQ(lines.size(), c.rows.size());
        for (const std::string& line : lines) {
            EXPECT_EQ(c.rows.count(line.substr(0, line.find(':'))), 1u) << line;
        }
    }
}

}  // namespace
}  // namespace simdspeed

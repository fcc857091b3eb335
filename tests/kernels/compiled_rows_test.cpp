// Every row's compiled forms against the row's scalar phase: on the
// generator's raw patterns, one and three passes of the compiled loop leave the
// buffers bit for bit as the scalar passes do, at a size whose blocks a vector
// loop covers and at one that leaves it a remainder. A form whose extensions
// the processor or its operating system does not offer is skipped, and so is a
// row whose declaration says why its results cannot be the scalar phase's.
// This file is built with no extension's flags: a compiled form's passes run
// only through its table's pointer, once a test has found its width offered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/cpu_features.h"
#include "kernels/compiled/compiled_forms.h"
#include "kernels/compiled/compiled_record.h"
#include "kernels/report_rows.h"
#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

using Passes = void (*)(void* a, void* b, std::uint64_t elements, int passes);

// The rows' scalar passes, as the report's kernels run them.
template <class Row>
void scalar_passes(void* a, void* b, std::uint64_t elements, int passes) {
    using Element = typename Row::Element;
    for (int p = 0; p < passes; ++p) {
        scalar_pass<Row>(static_cast<Element*>(a), static_cast<Element*>(b), elements);
        compiler_barrier(a);
        compiler_barrier(b);
    }
}

struct ScalarPasses {
    const char* row;
    Passes passes;
};

#define SIMDSPEED_SCALAR_PASSES(Row, mnemonic) {NAMES_OF<Row>.name, &scalar_passes<Row>},
const ScalarPasses SCALAR_PASSES[] = {SSE_ROW_LIST(SIMDSPEED_SCALAR_PASSES) SSE2_ROW_LIST(SIMDSPEED_SCALAR_PASSES)
                                          SSE3_ROW_LIST(SIMDSPEED_SCALAR_PASSES)};

Passes scalar_passes_of(const std::string& row) {
    for (const ScalarPasses& entry : SCALAR_PASSES) {
        if (row == entry.row) {
            return entry.passes;
        }
    }
    return nullptr;
}

std::vector<const CompiledEntry*> every_compiled_form() {
    std::vector<const CompiledEntry*> forms;
    for (const CompiledGroup* group : compiled_groups()) {
        for (const CompiledEntry& form : *group) {
            forms.push_back(&form);
        }
    }
    return forms;
}

class CompiledForm : public ::testing::TestWithParam<const CompiledEntry*> {
protected:
    void SetUp() override {
        const CpuFeatures features = detect_cpu_features();
        for (const Extension extension : GetParam()->needs) {
            if (!offers(features, extension)) {
                GTEST_SKIP() << "this processor or its operating system does not offer " << info_of(extension).name
                             << ", which " << GetParam()->kernel_name << " needs";
            }
        }
    }
};

// `passes` passes of one kind over copies of A and B, and what they leave.
test::PassResult<std::uint8_t> run(Passes passes_of, const CompiledEntry& form, const std::vector<std::uint8_t>& a,
                                   const std::vector<std::uint8_t>& b, int passes) {
    test::TestBuffer<std::uint8_t> buffer_a(a);
    test::TestBuffer<std::uint8_t> buffer_b(b);
    passes_of(buffer_a.data(), form.buffer_count == 2 ? buffer_b.data() : nullptr, a.size() / form.element_bytes,
              passes);
    return {buffer_a.values(), buffer_b.values()};
}

::testing::AssertionResult same_bytes(const char* buffer, const CompiledEntry& form,
                                      const std::vector<std::uint8_t>& compiled,
                                      const std::vector<std::uint8_t>& scalar) {
    for (std::size_t at = 0; at < compiled.size(); at += form.element_bytes) {
        if (std::memcmp(&compiled[at], &scalar[at], form.element_bytes) != 0) {
            std::uint64_t compiled_pattern = 0;
            std::uint64_t scalar_pattern = 0;
            std::memcpy(&compiled_pattern, &compiled[at], form.element_bytes);
            std::memcpy(&scalar_pattern, &scalar[at], form.element_bytes);
            return ::testing::AssertionFailure() << buffer << " element " << at / form.element_bytes << ": 0x"
                                                 << std::hex << compiled_pattern << ", the scalar phase's 0x"
                                                 << scalar_pattern;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_P(CompiledForm, LeavesTheScalarPhasesBitsOnRawPatterns) {
    const CompiledEntry& form = *GetParam();
    if (form.differs[0] != '\0') {
        GTEST_SKIP() << form.row << "'s declaration: " << form.differs;
    }
    const Passes scalar = scalar_passes_of(form.row);
    ASSERT_NE(scalar, nullptr) << "no row " << form.row;
    // 4096 bytes, a whole number of blocks at every width, and 4144, which
    // leaves every vector loop a remainder of 48 bytes; and one to three
    // blocks, where a row's bounded tail is most of the pass.
    for (const std::size_t bytes : {std::size_t{16}, std::size_t{32}, std::size_t{48}, std::size_t{4096},
                                    std::size_t{4144}}) {
        const auto a = test::random_elements<std::uint8_t>(bytes, 1);
        const auto b = test::random_elements<std::uint8_t>(bytes, 2);
        for (const int passes : {1, 3}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(passes) + " passes");
            const auto by_compiled = run(form.passes, form, a, b, passes);
            const auto by_scalar = run(scalar, form, a, b, passes);
            EXPECT_TRUE(same_bytes("A", form, by_compiled.a, by_scalar.a));
            EXPECT_TRUE(same_bytes("B", form, by_compiled.b, by_scalar.b));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CompiledForm, ::testing::ValuesIn(every_compiled_form()),
                         [](const ::testing::TestParamInfo<const CompiledEntry*>& info) {
                             return std::string(info.param->kernel_name);
                         });

// Every row has a form at every width, and no other.
TEST(CompiledForms, EveryRowAtEveryWidth) {
    std::vector<std::string> expected;
    std::vector<std::string> found;
    for (const unsigned bits : {128u, 256u, 512u}) {
        for (const ScalarPasses& row : SCALAR_PASSES) {
            expected.push_back(std::string(row.row) + "/" + std::to_string(bits));
        }
    }
    for (const CompiledEntry* form : every_compiled_form()) {
        found.push_back(std::string(form->row) + "/" + std::to_string(form->bits));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

// Where the build recorded its loops, every compiled form has its record, at
// most its width, and vectorised ones name their instructions.
TEST(CompiledForms, EachHasTheBuildsRecord) {
    if (!compiled_records().recorded) {
        GTEST_SKIP() << "this build had no disassembler for its compiled forms: " << described(nullptr);
    }
    EXPECT_EQ(compiled_records().count, every_compiled_form().size());
    for (const CompiledEntry* form : every_compiled_form()) {
        const CompiledRecord* record = record_of(form->kernel_name);
        ASSERT_NE(record, nullptr) << form->kernel_name;
        EXPECT_LE(record->vector_bits, form->bits) << form->kernel_name;
        EXPECT_EQ(record->vector_bits == 0, std::string(record->instructions).empty()) << form->kernel_name;
    }
}

// The record against the compiler's own report of each loop, both kept by the
// build: vectorised or not alike, the same width of data, and the vectors
// stored per iteration what the compiler's counts make. A g++ or clang++ build
// keeps a report of every unit.
TEST(CompiledForms, TheRecordAgreesWithTheCompilersReport) {
    if (!compiled_records().recorded) {
        GTEST_SKIP() << "this build had no disassembler for its compiled forms: " << described(nullptr);
    }
#if defined(__GNUC__)
    ASSERT_TRUE(compiled_records().reports_kept) << "a g++ or clang++ build keeps the compiler's reports";
#endif
    for (const CompiledEntry* form : every_compiled_form()) {
        const CompiledRecord* record = record_of(form->kernel_name);
        ASSERT_NE(record, nullptr) << form->kernel_name;
        if (compiled_records().reports_kept) {
            EXPECT_TRUE(record->compiler.reported) << form->kernel_name << ": not in the compiler's report";
        }
        EXPECT_EQ(disagreement(*record, form->element_bytes, form->step_elements, form->step_writes), "")
            << form->kernel_name << ": " << described(record);
        if (record->vector_bits == 0 && record->compiler.reported) {
            EXPECT_STRNE(record->compiler.reason, "") << form->kernel_name << ": left scalar with no reason";
        }
    }
}

// Each way a record and a report can disagree is found, and each way they can
// agree is not: a table of records against what the compiler said.
TEST(CompiledForms, DisagreementsBetweenTheRecordAndTheReportAreFound) {
    struct Case {
        const char* what;
        CompiledRecord record;
        std::size_t element_bytes;
        unsigned step_elements;
        unsigned step_writes;
        const char* found;  // a part of the disagreement; "" where they agree
    };
    const Case cases[] = {
        {"g++, 256-bit vectors", {"k", 256, "vmovups vaddps", 1, {true, true, 32, 0, 0, 0, ""}}, 4, 1, 1, ""},
        {"clang++, interleaved and unrolled", {"k", 128, "movups addps", 4, {true, true, 0, 4, 2, 2, ""}}, 4, 1, 1, ""},
        {"clang++, two lanes of vmovq, two words stored a step", {"k", 64, "vmovq vpmulld", 4, {true, true, 0, 2, 1, 2, ""}}, 4, 1, 2, ""},
        {"four words a step", {"k", 256, "vmovdqu vpermd", 4, {true, true, 0, 8, 1, 0, ""}}, 4, 4, 4, ""},
        {"one 64-bit word a step", {"k", 512, "vmovdqu64 vpandq", 4, {true, true, 0, 8, 4, 0, ""}}, 4, 2, 1, ""},
        {"parts of vectors stored", {"k", 128, "movupd movlpd movhpd", 0, {true, true, 16, 0, 0, 0, ""}}, 8, 1, 1, ""},
        {"both scalar", {"k", 0, "", 0, {true, false, 0, 0, 0, 0, "unsupported data-type"}}, 4, 2, 2, ""},
        {"no report", {"k", 256, "vmovups", 1, {false, false, 0, 0, 0, 0, ""}}, 4, 1, 1, ""},
        {"a dead tail recorded", {"k", 128, "pmuludq", 1, {true, false, 0, 0, 0, 0, "unsupported data-type"}}, 4, 2, 2,
         "the machine code is vectorised, the compiler says it is not"},
        {"a scalar loop the compiler vectorised", {"k", 0, "", 0, {true, true, 32, 0, 0, 0, ""}}, 4, 1, 1,
         "the machine code is not vectorised, the compiler says it is"},
        {"width from the registers", {"k", 128, "vmovq vpmulld", 2, {true, true, 0, 2, 1, 2, ""}}, 4, 1, 2,
         "moves 128-bit vectors of data, the compiler's are 64 bits"},
        {"g++'s epilogue taken for the loop", {"k", 128, "vaddps", 1, {true, true, 32, 0, 0, 0, ""}}, 4, 1, 1,
         "the compiler's are 256 bits"},
        {"interleaving counted as unrolling", {"k", 128, "movups addps", 2, {true, true, 0, 4, 2, 2, ""}}, 4, 1, 1,
         "stores 2 vectors per iteration (32 bytes), the compiler's counts make 64 bytes"},
        {"a width neither of elements nor of steps", {"k", 512, "vmovdqu32", 2, {true, true, 0, 8, 1, 0, ""}}, 4, 4, 4,
         "the compiler's are 256 bits (or 1024 a step)"},
    };
    for (const Case& c : cases) {
        const std::string found = disagreement(c.record, c.element_bytes, c.step_elements, c.step_writes);
        if (std::string(c.found).empty()) {
            EXPECT_EQ(found, "") << c.what;
        } else {
            EXPECT_NE(found.find(c.found), std::string::npos) << c.what << ": " << found;
        }
    }
}

// The record in words: the width, the vectors stored and the compiler's counts
// where it gives them, or the compiler's reason for a loop left scalar.
TEST(CompiledForms, TheRecordInWords) {
    const CompiledRecord clang_loop = {"k", 128, "movups addps", 4, {true, true, 0, 4, 2, 2, ""}};
    const CompiledRecord gcc_loop = {"k", 256, "vmovups vaddps", 1, {true, true, 32, 0, 0, 0, ""}};
    const CompiledRecord halves = {"k", 128, "movupd movlpd movhpd addpd", 0, {true, true, 16, 0, 0, 0, ""}};
    const CompiledRecord scalar = {"k", 0, "", 0, {true, false, 0, 0, 0, 0, "unsupported data-type"}};
    const CompiledRecord unreported = {"k", 0, "", 0, {false, false, 0, 0, 0, 0, ""}};
    EXPECT_EQ(described(&clang_loop),
              "vectorised at 128 bits (movups addps), 4 vectors stored per iteration (interleave count 2, unrolled 2 "
              "times)");
    EXPECT_EQ(described(&gcc_loop), "vectorised at 256 bits (vmovups vaddps), 1 vector stored per iteration");
    EXPECT_EQ(described(&halves), "vectorised at 128 bits (movupd movlpd movhpd addpd), storing parts of vectors");
    EXPECT_EQ(described(&scalar), "not vectorised: unsupported data-type");
    EXPECT_EQ(described(&unreported), "not vectorised");
    EXPECT_EQ(described(nullptr), "not recorded");
}

}  // namespace
}  // namespace simdspeed

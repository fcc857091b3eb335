// The compilers' own reports of the compiled loops, as the recorder reads
// them: each function's first loop, vectorised or not, with the vector's size
// or width, the interleaved count and the unroller's factor, and the reason
// for a loop left scalar without its statement or advice; what the report says
// of other places (a tail, a statement, an epilogue) is not the main loop's.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "compiled_record/vectoriser_reports.h"

namespace simdspeed::compiled_record {
namespace {

Verdicts read(const std::string& text) {
    std::istringstream report(text);
    return read_vectoriser_report(report);
}

// Two compiled passes as g++'s dump tells them: one vectorised, with its
// epilogue vectorised after it at half the width; one left scalar after a
// statement's complaint and a retry, and a tail loop vectorised after it.
const char* const GCC_DUMP =
    "\n;; Function simdspeed::packed_pass<simdspeed::CompiledShape<simdspeed::{anonymous}::Addps, "
    "simdspeed::Ymm> > (_ZN9simdspeed11packed_passINS_13CompiledShapeINS_12_GLOBAL__N_15AddpsENS_3YmmEEEEEvPNT_"
    "7ElementES8_m, funcdef_no=9787, decl_uid=94600, cgraph_uid=8048, symbol_order=9027)\n"
    "\n"
    "/src/harness/step_loop.h:60:14: note:  === analyze_loop_nest ===\n"
    "/src/harness/step_loop.h:60:14: note:   vectorization factor = 8\n"
    "/src/harness/step_loop.h:60:14: missed:   Unknown misalignment, naturally aligned\n"
    "MEM[(float *)_9] 4 times scalar_load costs 48 in epilogue\n"
    "/src/harness/step_loop.h:60:14: optimized: loop vectorized using 32 byte vectors\n"
    "/src/harness/step_loop.h:60:14: optimized: loop vectorized using 16 byte vectors\n"
    "\n;; Function simdspeed::packed_pass<simdspeed::CompiledShape<simdspeed::{anonymous}::Pmuludq, "
    "simdspeed::Ymm> > (_ZN9simdspeed11packed_passINS_13CompiledShapeINS_12_GLOBAL__N_17PmuludqENS_3YmmEEEEEvPNT_"
    "7ElementES8_m, funcdef_no=9801, decl_uid=1, cgraph_uid=2, symbol_order=3)\n"
    "\n"
    "/src/harness/step_loop.h:60:14: note:  === analyze_loop_nest ===\n"
    "/src/kernels/sse2/integer_arithmetic.h:84:29: missed:   not vectorized: relevant stmt not supported: first_14 "
    "= _12 * _13;\n"
    "/src/harness/step_loop.h:60:14: missed:   not vectorized: no vectype for stmt: _23 = MEM[(float *)_22];\n"
    "/src/harness/step_loop.h:60:14: missed:   not vectorized: unsupported data-type\n"
    "/src/harness/step_loop.h:60:14: missed:  can't determine vectorization factor.\n"
    "/src/harness/step_loop.h:60:14: missed: couldn't vectorize loop\n"
    "/src/harness/step_loop.h:71:9: note:  === analyze_loop_nest ===\n"
    "/src/harness/step_loop.h:71:9: optimized: loop vectorized using 32 byte vectors\n"
    "\n;; Function main (main, funcdef_no=1, decl_uid=2, cgraph_uid=3, symbol_order=4)\n"
    "\n"
    "main.cpp:3:1: note: ***** Analysis failed with vector mode V8SI\n";

TEST(VectoriserReports, GccsDumpTheFirstLoopOfEachFunction) {
    const Verdicts verdicts = read(GCC_DUMP);
    ASSERT_EQ(verdicts.size(), 2u);  // main has no loop
    const std::string addps =
        "void simdspeed::packed_pass<simdspeed::CompiledShape<simdspeed::(anonymous namespace)::Addps, "
        "simdspeed::Ymm> >(simdspeed::CompiledShape<simdspeed::(anonymous namespace)::Addps, simdspeed::Ymm>::"
        "Element*, simdspeed::CompiledShape<simdspeed::(anonymous namespace)::Addps, simdspeed::Ymm>::Element*, "
        "unsigned long)";
    ASSERT_EQ(verdicts.count(addps), 1u) << verdicts.begin()->first;
    const VectoriserVerdict& vectorised = verdicts.at(addps);
    EXPECT_TRUE(vectorised.vectorised);
    EXPECT_EQ(vectorised.vector_bytes, 32u);  // the loop's, not its epilogue's 16
    EXPECT_EQ(vectorised.reason, "");
    const VectoriserVerdict& scalar = std::next(verdicts.begin())->second;
    EXPECT_FALSE(scalar.vectorised);  // the tail loop at line 71 is not the main loop
    EXPECT_EQ(scalar.vector_bytes, 0u);
    EXPECT_EQ(scalar.reason, "unsupported data-type");  // the loop's last word, not a statement's
}

// As clang++ records them: the loop vectoriser's remark and the unroller's on
// one loop; a loop left scalar, with the analysis that says why; one the cost
// model declined; a place that spans two lines; remarks of other passes and
// other places.
const char* const CLANG_RECORD =
    "--- !Passed\n"
    "Pass:            loop-vectorize\n"
    "Name:            Vectorized\n"
    "DebugLoc:        { File: '/src/harness/step_loop.h', Line: 60, Column: 5 }\n"
    "Function:        _Z5addpsPfS_m\n"
    "Args:\n"
    "  - String:          'vectorized loop (vectorization width: '\n"
    "  - VectorizationFactor: '4'\n"
    "  - String:          ', interleaved count: '\n"
    "  - InterleaveCount: '2'\n"
    "  - String:          ')'\n"
    "...\n"
    "--- !Passed\n"
    "Pass:            loop-unroll\n"
    "Name:            PartialUnrolled\n"
    "DebugLoc:        { File: '/src/harness/step_loop.h', Line: 60, Column: 5 }\n"
    "Function:        _Z5addpsPfS_m\n"
    "Args:\n"
    "  - String:          'unrolled loop by a factor of '\n"
    "  - UnrollCount:     '2'\n"
    "  - String:          ' with run-time trip count'\n"
    "...\n"
    "--- !Analysis\n"
    "Pass:            loop-vectorize\n"
    "Name:            InterleavingNotBeneficial\n"
    "DebugLoc:        { File: '/src/harness/step_loop.h', Line: 60, Column: 5 }\n"
    "Function:        _Z6haddpsPfS_m\n"
    "Args:\n"
    "  - String:          the cost-model indicates that interleaving is not beneficial\n"
    "...\n"
    "--- !Analysis\n"
    "Pass:            loop-vectorize\n"
    "Name:            UnsafeMemDep\n"
    "DebugLoc:        { File: '/src/harness/step_loop.h', \n"
    "                   Line: 60, Column: 5 }\n"
    "Function:        _Z6haddpsPfS_m\n"
    "Args:\n"
    "  - String:          'loop not vectorized: '\n"
    "  - String:          'unsafe dependent memory operations in loop. Use #pragma loop distribute(enable) to "
    "allow loop distribution'\n"
    "...\n"
    "--- !Missed\n"
    "Pass:            loop-vectorize\n"
    "Name:            MissedDetails\n"
    "DebugLoc:        { File: '/src/harness/step_loop.h', Line: 60, Column: 5 }\n"
    "Function:        _Z6haddpsPfS_m\n"
    "Args:\n"
    "  - String:          loop not vectorized\n"
    "...\n"
    "--- !Passed\n"
    "Pass:            loop-vectorize\n"
    "Name:            Vectorized\n"
    "DebugLoc:        { File: '/src/harness/step_loop.h', Line: 71, Column: 9 }\n"
    "Function:        _Z6haddpsPfS_m\n"
    "Args:\n"
    "  - String:          'vectorized loop (vectorization width: '\n"
    "  - VectorizationFactor: '16'\n"
    "...\n"
    "--- !Missed\n"
    "Pass:            loop-vectorize\n"
    "Name:            VectorizationNotBeneficial\n"
    "DebugLoc:        { File: '/src/harness/step_loop.h', Line: 60, Column: 5 }\n"
    "Function:        _Z6pslldqPjm\n"
    "Args:\n"
    "  - String:          the cost-model indicates that vectorization is not beneficial\n"
    "...\n"
    "--- !Missed\n"
    "Pass:            inline\n"
    "Name:            NeverInline\n"
    "Function:        _Z6pslldqPjm\n"
    "...\n";

TEST(VectoriserReports, ClangsRecordTheFirstLoopOfEachFunction) {
    const Verdicts verdicts = read(CLANG_RECORD);
    ASSERT_EQ(verdicts.size(), 3u);
    const VectoriserVerdict& addps = verdicts.at("addps(float*, float*, unsigned long)");
    EXPECT_TRUE(addps.vectorised);
    EXPECT_EQ(addps.vector_factor, 4u);
    EXPECT_EQ(addps.interleave, 2u);
    EXPECT_EQ(addps.unroll, 2u);
    EXPECT_EQ(addps.vector_bytes, 0u);
    const VectoriserVerdict& haddps = verdicts.at("haddps(float*, float*, unsigned long)");
    EXPECT_FALSE(haddps.vectorised);  // its tail loop at line 71 was, but that is not the main loop
    EXPECT_EQ(haddps.vector_factor, 0u);
    EXPECT_EQ(haddps.reason, "unsafe dependent memory operations in loop");
    const VectoriserVerdict& pslldq = verdicts.at("pslldq(unsigned int*, unsigned long)");
    EXPECT_FALSE(pslldq.vectorised);
    EXPECT_EQ(pslldq.reason, "the cost-model indicates that vectorization is not beneficial");
}

TEST(VectoriserReports, NeitherReportIsNoVerdict) {
    EXPECT_TRUE(read("").empty());
    EXPECT_TRUE(read("not a report\n").empty());
    EXPECT_EQ(demangled("main"), "main");
    EXPECT_EQ(demangled("_Z5addpsPfS_m"), "addps(float*, float*, unsigned long)");
}

}  // namespace
}  // namespace simdspeed::compiled_record

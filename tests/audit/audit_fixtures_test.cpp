// Every check of the machine-code audit, seen failing: a small program in
// objdump's form whose row passes every check, and, one per check, the same
// program with the fault that the check names; and the same for a wider form
// of the row, each fault at 256 bits (VEX) and at 512 bits (EVEX).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "audit/checks.h"
#include "audit/clock_checks.h"
#include "audit/instruction_sets.h"
#include "tests/audit/instruction_cases.h"

namespace simdspeed::audit {
namespace {

// One line of a fixture: an instruction of `bytes` bytes; or, with no bytes, a
// label ("loop:") or padding to the next 64-byte boundary ("align"). In the
// text, {key} stands for the address and name of the fixture function `key`,
// and {key.label} for a label in it, as objdump writes a branch target.
struct Line {
    int bytes;
    std::string text;
};

struct FixtureFunction {
    std::string key;
    std::string name;
    std::uint64_t address;
    std::vector<Line> code;
};

using Fixture = std::vector<FixtureFunction>;

std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
}

// The lines with the padding laid out as the nop forms an assembler uses.
std::vector<std::pair<std::uint64_t, Line>> laid_out(const FixtureFunction& function,
                                                     std::map<std::string, std::string>& symbols) {
    std::vector<std::pair<std::uint64_t, Line>> lines;
    std::uint64_t address = function.address;
    for (const Line& line : function.code) {
        if (line.bytes == 0 && line.text == "align") {
            while (address % 64 != 0) {
                const int bytes = static_cast<int>(std::min<std::uint64_t>(10, 64 - address % 64));
                lines.push_back({address, {bytes, bytes == 1 ? "nop" : "cs nopw 0x0(%rax,%rax,1)"}});
                address += bytes;
            }
        } else if (line.bytes == 0) {
            const std::string label = line.text.substr(0, line.text.size() - 1);
            symbols["{" + function.key + "." + label + "}"] =
                hex(address) + " <" + function.name + "+0x" + hex(address - function.address) + ">";
        } else {
            lines.push_back({address, line});
            address += line.bytes;
        }
    }
    return lines;
}

std::string objdump_text(const Fixture& fixture) {
    std::map<std::string, std::string> symbols;
    std::vector<std::vector<std::pair<std::uint64_t, Line>>> functions;
    for (const FixtureFunction& function : fixture) {
        symbols["{" + function.key + "}"] = hex(function.address) + " <" + function.name + ">";
        functions.push_back(laid_out(function, symbols));
    }
    std::string text = "\nfixture:     file format elf64-x86-64\n\nDisassembly of section .text:\n";
    for (std::size_t f = 0; f < fixture.size(); ++f) {
        char header[32];
        std::snprintf(header, sizeof(header), "%016llx", static_cast<unsigned long long>(fixture[f].address));
        text += std::string("\n") + header + " <" + fixture[f].name + ">:\n";
        for (const auto& [address, line] : functions[f]) {
            std::string instruction = line.text;
            for (const auto& [placeholder, value] : symbols) {
                for (std::size_t at; (at = instruction.find(placeholder)) != std::string::npos;) {
                    instruction.replace(at, placeholder.size(), value);
                }
            }
            std::string bytes;
            for (int b = 0; b < line.bytes; ++b) {
                bytes += "90 ";
            }
            text += "    " + hex(address) + ":\t" + bytes + "\t" + instruction + "\n";
        }
    }
    return text;
}

// A clocked phase of the row (the companion's): a chain, then stretches of
// passes between two counter reads, each followed by a chain.
FixtureFunction clocked_phase_of(const std::string& key, const std::string& phase, const std::string& pass,
                                 std::uint64_t address) {
    return {key,
            "simdspeed::ClockedPhase simdspeed::clocked_phase<Addps, (simdspeed::Phase)" + phase +
                ", simdspeed::(anonymous namespace)::TimeStampClock>(simdspeed::KernelBuffers<Addps> const&, "
                "unsigned long, int)",
            address,
            {{1, "push %rbx"},
             {5, "call {chain}"},  // before the first stretch
             {0, "stretch:"},
             {3, "lfence"},
             {2, "rdtsc"},
             {4, "shl $0x20,%rdx"},
             {3, "or %rax,%rdx"},
             {4, "mov %rdx,(%rsp)"},
             {3, "xor %r8d,%r8d"},
             {0, "pass:"},
             {3, "mov %rbp,%rdi"},
             {5, "call {" + pass + "}"},
             {4, "add $0x1,%r8d"},
             {3, "cmp %r8d,%r12d"},
             {2, "jne {" + key + ".pass}"},
             {3, "lfence"},
             {2, "rdtsc"},
             {5, "call {chain}"},  // after the stretch
             {5, "call {add_stretch}"},
             {3, "cmp %r14d,%r15d"},
             {2, "jg {" + key + ".stretch}"},
             {1, "pop %rbx"},
             {1, "ret"}}};
}

// A kernel that tail-calls its skeleton, which times one packed and one scalar
// phase of an ADDPS-like row, both loops on 64-byte lines; and the clocked
// phases of the same row.
Fixture clean_program() {
    const Line align = {0, "align"};
    return {
        {"kernel", "simdspeed::bench_addps(unsigned long, double&, double&)", 0x1000,
         {{5, "mov $0x3e8,%esi"}, {5, "jmp {run}"}}},
        {"run",
         "void simdspeed::run_kernel<Addps, simdspeed::AlignedBuffer>(unsigned long, int, double&, double&)",
         0x1100,
         {{1, "push %rbx"},
          {5, "call {fill}"},
          {5, "call {now}"},
          {3, "mov %rax,%r12"},
          {5, "mov $0x3e8,%ebx"},
          align,
          {0, "packed:"},
          {3, "mov %rbp,%rdi"},
          {5, "call {packed}"},
          {3, "sub $0x1,%ebx"},
          {2, "jne {run.packed}"},
          {5, "call {now}"},
          {5, "call {fill}"},
          {5, "call {now}"},
          {5, "mov $0x3e8,%ebx"},
          align,
          {0, "scalar:"},
          {3, "mov %rbp,%rdi"},
          {5, "call {scalar}"},
          {3, "sub $0x1,%ebx"},
          {2, "jne {run.scalar}"},
          {5, "call {now}"},
          {1, "pop %rbx"},
          {1, "ret"}}},
        {"packed",
         "void simdspeed::packed_pass<Addps>(float*, float*, unsigned long)",
         0x2000,
         // The minimal loop: one index, counting bytes up to zero against the
         // buffers' ends.
         {{3, "test %rdx,%rdx"},
          {2, "je {packed.end}"},
          {4, "shl $0x2,%rdx"},
          {3, "add %rdx,%rdi"},
          {3, "add %rdx,%rsi"},
          {3, "mov %rdx,%rax"},
          {3, "neg %rax"},
          align,
          {0, "loop:"},
          {4, "movaps (%rdi,%rax,1),%xmm0"},
          {4, "addps (%rsi,%rax,1),%xmm0"},
          {4, "movaps %xmm0,(%rdi,%rax,1)"},
          {4, "add $0x10,%rax"},
          {2, "jne {packed.loop}"},
          {0, "end:"},
          {1, "ret"}}},
        {"scalar",
         "void simdspeed::scalar_pass<Addps>(float*, float*, unsigned long)",
         0x2100,
         {{3, "test %rdx,%rdx"},
          {2, "je {scalar.end}"},
          {2, "xor %eax,%eax"},
          align,
          {0, "loop:"},
          {5, "movss (%rdi,%rax,4),%xmm0"},
          {5, "addss (%rsi,%rax,4),%xmm0"},
          {5, "movss %xmm0,(%rdi,%rax,4)"},
          {4, "add $0x1,%rax"},
          {3, "cmp %rax,%rdx"},
          {2, "ja {scalar.loop}"},
          {0, "end:"},
          {1, "ret"}}},
        {"now", "simdspeed::HighResolutionTimer::now()", 0x3000, {{1, "ret"}}},
        {"fill", "simdspeed::TestDataGenerator::next_block(void*)", 0x3100, {{1, "ret"}}},
        {"main", "main", 0x3200, {{5, "call {kernel}"}, {1, "ret"}}},
        {"sqrtf", "sqrtf@plt", 0x3300, {{6, "jmp *0x2fe2(%rip)"}}},
        clocked_phase_of("clocked_packed", "0", "packed", 0x4000),
        clocked_phase_of("clocked_scalar", "1", "scalar", 0x4100),
        // The chain: the counter around additions to one register.
        {"chain",
         "simdspeed::time_clock_chain()",
         0x4200,
         {{3, "lfence"},
          {2, "rdtsc"},
          {0, "loop:"},
          {4, "add $0x1,%rcx"},
          {4, "add $0x1,%rcx"},
          {4, "add $0x1,%rcx"},
          {4, "add $0x1,%rcx"},
          {3, "dec %rsi"},
          {2, "jne {chain.loop}"},
          {3, "lfence"},
          {2, "rdtsc"},
          {1, "ret"}}},
        {"add_stretch", "simdspeed::add_stretch(simdspeed::ClockedPhase&, int, unsigned long)", 0x4300, {{1, "ret"}}},
    };
}

RowExpectation clean_expectation() {
    RowExpectation row;
    row.kernel = "bench_addps";
    row.packed_instruction = "addps";
    row.buffer_count = 2;
    row.scalar_shows = {"^addss "};
    row.scalar_work = {"addss"};
    row.scalar_step = {1, 2, 1};
    row.pass_count = 1000;
    return row;
}

// A width of the wider forms: its register, its block's bytes and the encoding
// and extension of its VADDPS.
struct FormWidth {
    const char* name;
    const char* reg;  // ymm
    std::uint64_t bytes;
    Encoding encoding;
    Extension extension;
};

void PrintTo(const FormWidth& width, std::ostream* out) { *out << width.name; }

const FormWidth FORM_WIDTHS[] = {
    {"Vex256", "ymm", 32, Encoding::vex, Extension::avx},
    {"Evex512", "zmm", 64, Encoding::evex, Extension::avx512f},
};

// A wider form of the same row: a kernel that tail-calls its skeleton, which
// times its packed phase alone, a loop of the width that leaves by VZEROUPPER.
// Its lines name the width's registers %v0, %v1, ..., its block's bytes STEP
// and their base-2 logarithm SHIFT, and so do the faults of the forms' table,
// one text for every width, until at_width writes them out.
Fixture form_program(const FormWidth& width) {
    const std::string row = "Vaddps" + std::to_string(width.bytes * 8);
    Fixture fixture = clean_program();
    for (FixtureFunction& function : fixture) {
        if (function.key == "kernel") {
            function.name = "simdspeed::bench_vaddps_" + std::string(width.reg) + "(unsigned long, double&)";
        } else if (function.key == "run") {
            function.name = "void simdspeed::run_packed_kernel<" + row +
                            ", simdspeed::AlignedBuffer>(unsigned long, int, double&, simdspeed::PhaseGate)";
            // The scalar phase and its timing go.
            const auto fill = std::find_if(function.code.begin() + 3, function.code.end(),
                                           [](const Line& l) { return l.text == "call {fill}"; });
            const auto last_read = std::find_if(function.code.rbegin(), function.code.rend(),
                                                [](const Line& l) { return l.text == "call {now}"; });
            function.code.erase(fill, last_read.base());
        } else if (function.key == "packed") {
            function.name = "void simdspeed::packed_pass<" + row + ">(float*, float*, unsigned long)";
            for (Line& line : function.code) {
                if (line.text == "shl $0x2,%rdx") {
                    line.text = "shl $SHIFT,%rdx";
                } else if (line.text == "movaps (%rdi,%rax,1),%xmm0") {
                    line = {7, "vmovaps (%rdi,%rax,1),%v0"};
                } else if (line.text == "addps (%rsi,%rax,1),%xmm0") {
                    line = {7, "vaddps (%rsi,%rax,1),%v0,%v0"};
                } else if (line.text == "movaps %xmm0,(%rdi,%rax,1)") {
                    line = {7, "vmovaps %v0,(%rdi,%rax,1)"};
                } else if (line.text == "add $0x10,%rax") {
                    line.text = "add $STEP,%rax";
                }
            }
            const auto branch = std::find_if(function.code.begin(), function.code.end(),
                                             [](const Line& l) { return l.text == "jne {packed.loop}"; });
            function.code.insert(branch + 1, {3, "vzeroupper"});
        } else if (function.key == "clocked_packed") {
            function.name.replace(function.name.find("<Addps,"), 7, "<" + row + ",");
        }
    }
    fixture.erase(std::remove_if(fixture.begin(), fixture.end(),
                                 [](const FixtureFunction& f) { return f.key == "scalar" || f.key == "clocked_scalar"; }),
                  fixture.end());
    return fixture;
}

// The form's lines with the width written out.
Fixture at_width(Fixture fixture, const FormWidth& width) {
    unsigned shift = 0;
    while ((std::uint64_t{1} << shift) < width.bytes) {
        ++shift;
    }
    const std::pair<std::string, std::string> names[] = {
        {"%v", "%" + std::string(width.reg)}, {"STEP", "0x" + hex(width.bytes)}, {"SHIFT", "0x" + hex(shift)}};
    for (FixtureFunction& function : fixture) {
        for (Line& line : function.code) {
            for (const auto& [name, value] : names) {
                for (std::size_t at; (at = line.text.find(name)) != std::string::npos;) {
                    line.text.replace(at, name.size(), value);
                }
            }
        }
    }
    return fixture;
}

RowExpectation form_expectation(const FormWidth& width) {
    RowExpectation row;
    row.kernel = "bench_vaddps_" + std::string(width.reg);
    row.packed_instruction = "vaddps";
    row.block_move = "vmovaps";
    row.block_bytes = width.bytes;
    row.encoding = width.encoding;
    row.buffer_count = 2;
    row.extension = width.extension;
    row.timed_phases = 1;
    row.pass_count = 1000;
    return row;
}

// The 512-bit form, for the row table's faults of a form.
Fixture clean_form_program() { return at_width(form_program(FORM_WIDTHS[1]), FORM_WIDTHS[1]); }
RowExpectation clean_form_expectation() { return form_expectation(FORM_WIDTHS[1]); }

std::vector<Line>& code_of(Fixture& fixture, const std::string& key) {
    for (FixtureFunction& function : fixture) {
        if (function.key == key) {
            return function.code;
        }
    }
    throw std::logic_error("no fixture function " + key);
}

std::vector<Line>::iterator line_of(std::vector<Line>& code, const std::string& text) {
    const auto line = std::find_if(code.begin(), code.end(), [&](const Line& l) { return l.text == text; });
    if (line == code.end()) {
        throw std::logic_error("no fixture line " + text);
    }
    return line;
}

// The faults, each by the function and line it changes.
void replace(Fixture& fixture, const std::string& key, const std::string& text, const std::vector<Line>& lines) {
    std::vector<Line>& code = code_of(fixture, key);
    const auto at = code.erase(line_of(code, text));
    code.insert(at, lines.begin(), lines.end());
}

void insert_after(Fixture& fixture, const std::string& key, const std::string& text, const std::vector<Line>& lines) {
    std::vector<Line>& code = code_of(fixture, key);
    code.insert(line_of(code, text) + 1, lines.begin(), lines.end());
}

Disassembly parse(const std::string& objdump_output) {
    std::istringstream text(objdump_output);
    return Disassembly::parse(text);
}

// Every check, the report's own of its control state included: the fixture
// is a report as much as a companion.
Findings audit(const Fixture& fixture, const RowExpectation& row) {
    const Disassembly program = parse(objdump_text(fixture));
    Findings findings = audit_row(program, row);
    const Findings sets = audit_instruction_sets(program, {row});
    findings.insert(findings.end(), sets.begin(), sets.end());
    const Findings control = audit_report_control_state(program);
    findings.insert(findings.end(), control.begin(), control.end());
    return findings;
}

std::string described(const Findings& findings) {
    std::string text;
    for (const Finding& finding : findings) {
        text += "[" + finding.check + "] " + finding.message + "\n";
    }
    return text;
}

TEST(AuditFixture, TheCleanProgramPassesEveryCheck) {
    const Findings findings = audit(clean_program(), clean_expectation());
    EXPECT_TRUE(findings.empty()) << described(findings) << objdump_text(clean_program());
}

// The companion's code that sets the control state around a phase, called
// through the workload outside the stretches, passes every check of a row; in
// the report's own code it is a finding wherever it is.
TEST(AuditFixture, TheControlStateSetOutsideTheTimedCodeIsTheCompanionsAlone) {
    Fixture fixture = clean_program();
    fixture.push_back({"flush", "simdspeed::(anonymous namespace)::flush_subnormals()", 0x4400,
                       {{5, "stmxcsr -0x4(%rsp)"}, {4, "mov -0x4(%rsp),%eax"}, {5, "or $0x8040,%eax"},
                        {4, "mov %eax,-0x8(%rsp)"}, {5, "ldmxcsr -0x8(%rsp)"}, {1, "ret"}}});
    insert_after(fixture, "clocked_packed", "push %rbx", {{2, "call *%rax"}});
    insert_after(fixture, "clocked_packed", "call {add_stretch}", {{3, "call *0x8(%rbx)"}});
    const Disassembly program = parse(objdump_text(fixture));
    Findings findings = audit_row(program, clean_expectation());
    const Findings sets = audit_instruction_sets(program, {clean_expectation()});
    findings.insert(findings.end(), sets.begin(), sets.end());
    EXPECT_TRUE(findings.empty()) << described(findings);
    const Findings report = audit_report_control_state(program);
    ASSERT_EQ(report.size(), 2u) << described(report);
    EXPECT_NE(report[0].message.find("stmxcsr"), std::string::npos) << described(report);
    EXPECT_NE(report[1].message.find("ldmxcsr"), std::string::npos) << described(report);
}

TEST(AuditFixture, FindsThePassesOfTheCleanProgramFromItsKernel) {
    std::istringstream text(objdump_text(clean_program()));
    const Disassembly program = Disassembly::parse(text);
    Findings findings;
    const RowCode code = find_row_code(program, "bench_addps", findings);
    ASSERT_EQ(code.packed_passes.size(), 1u);
    ASSERT_EQ(code.scalar_passes.size(), 1u);
    EXPECT_EQ(code.packed_passes[0]->address, 0x2000u);
    EXPECT_EQ(code.scalar_passes[0]->address, 0x2100u);
    EXPECT_EQ(code.timed_branches.size(), 2u) << "the two loops that repeat the passes";
}

const std::string ADDPS = "addps (%rsi,%rax,1),%xmm0";
const std::string ADDSS = "addss (%rsi,%rax,4),%xmm0";
const std::string LOAD_A = "movaps (%rdi,%rax,1),%xmm0";
const std::string STORE_A = "movaps %xmm0,(%rdi,%rax,1)";

TEST(AuditFixture, RegistersAreMatchedByTheirWholeNames) {
    // %xmm1 in the destination, %xmm10 and %xmm11 used between the instruction
    // and its store: A is still the destination. (The copy makes the loop more
    // than the minimal one, and only that is found.)
    Fixture fixture = clean_program();
    replace(fixture, "packed", LOAD_A, {{4, "movaps (%rdi,%rax,1),%xmm1"}});
    replace(fixture, "packed", ADDPS, {{4, "addps (%rsi,%rax,1),%xmm1"}, {5, "movaps %xmm10,%xmm11"}});
    replace(fixture, "packed", STORE_A, {{4, "movaps %xmm1,(%rdi,%rax,1)"}});
    Findings findings = audit(fixture, clean_expectation());
    const auto minimal = std::remove_if(findings.begin(), findings.end(),
                                        [](const Finding& f) { return f.check == check::minimal_loop.name; });
    EXPECT_NE(minimal, findings.end()) << "the copy is found as a departure from the minimal loop";
    findings.erase(minimal, findings.end());
    EXPECT_TRUE(findings.empty()) << described(findings);
}

TEST(AuditFixture, TheMinimalLoopIsTheSameWhicheverRegistersTheCompilerChose) {
    Fixture fixture = clean_program();
    replace(fixture, "packed", LOAD_A, {{5, "movaps (%r9,%r11,1),%xmm7"}});
    replace(fixture, "packed", ADDPS, {{5, "addps (%r8,%r11,1),%xmm7"}});
    replace(fixture, "packed", STORE_A, {{5, "movaps %xmm7,(%r9,%r11,1)"}});
    replace(fixture, "packed", "add $0x10,%rax", {{4, "add $0x10,%r11"}});
    replace(fixture, "packed", "mov %rdx,%rax", {{3, "lea (%rdi,%rdx,1),%r9"}, {3, "lea (%rsi,%rdx,1),%r8"},
                                                 {3, "mov %rdx,%r11"}});
    replace(fixture, "packed", "neg %rax", {{3, "neg %r11"}});
    const Findings findings = audit(fixture, clean_expectation());
    EXPECT_TRUE(findings.empty()) << described(findings);
}

TEST(AuditFixture, AWindowsProgramTakesItsBuffersInRcxAndRdx) {
    Fixture fixture = clean_program();
    replace(fixture, "kernel", "mov $0x3e8,%esi", {{5, "mov $0x3e8,%edx"}});
    replace(fixture, "packed", "test %rdx,%rdx", {{3, "test %r8,%r8"}});
    replace(fixture, "packed", "shl $0x2,%rdx", {{4, "shl $0x2,%r8"}});
    replace(fixture, "packed", "add %rdx,%rdi", {{3, "add %r8,%rcx"}});
    replace(fixture, "packed", "add %rdx,%rsi", {{3, "add %r8,%rdx"}});
    replace(fixture, "packed", "mov %rdx,%rax", {{3, "mov %r8,%rax"}});
    replace(fixture, "packed", LOAD_A, {{4, "movaps (%rcx,%rax,1),%xmm0"}});
    replace(fixture, "packed", ADDPS, {{4, "addps (%rdx,%rax,1),%xmm0"}});
    replace(fixture, "packed", STORE_A, {{4, "movaps %xmm0,(%rcx,%rax,1)"}});
    std::string text = objdump_text(fixture);
    EXPECT_FALSE(audit_row(parse(text), clean_expectation()).empty()) << "rcx and rdx are no buffers on Linux";
    text.replace(text.find("elf64-x86-64"), 12, "pei-x86-64");
    const Findings findings = audit_row(parse(text), clean_expectation());
    EXPECT_TRUE(findings.empty()) << described(findings);
}

struct FaultCase {
    const char* name;
    Check check;  // the check that must report it
    std::function<void(Fixture&, RowExpectation&)> inject;
    const char* says = "";  // what its message must say, where the check finds several faults
    // The program and row it is injected into: the row's, or its wider form's.
    Fixture (*program)() = clean_program;
    RowExpectation (*expectation)() = clean_expectation;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class AuditFault : public ::testing::TestWithParam<FaultCase> {};

// Whether the audit of the faulty fixture reports the fault by its check.
::testing::AssertionResult reported(const FaultCase& fault, const Fixture& fixture, const RowExpectation& row) {
    const Findings findings = audit(fixture, row);
    if (std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
            return f.check == fault.check.name && f.message.find(fault.says) != std::string::npos;
        })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected [" << fault.check.name << "] saying \"" << fault.says
                                         << "\", found:\n"
                                         << described(findings) << objdump_text(fixture);
}

TEST_P(AuditFault, IsReportedByTheCheckThatNamesIt) {
    Fixture fixture = GetParam().program();
    RowExpectation row = GetParam().expectation();
    GetParam().inject(fixture, row);
    EXPECT_TRUE(reported(GetParam(), fixture, row));
}

const FaultCase FAULTS[] = {
    {"KernelMissing", check::kernel_found, [](Fixture&, RowExpectation& row) { row.kernel = "bench_subps"; }},
    {"ScalarPhaseNotTimed", check::timed_phases,
     [](Fixture& f, RowExpectation&) {
         // Without the two reads around the scalar phase.
         std::vector<Line>& run = code_of(f, "run");
         for (int read = 0; read < 2; ++read) {
             run.erase(std::find_if(run.rbegin(), run.rend(), [](const Line& l) { return l.text == "call {now}"; })
                           .base() - 1);
         }
     }},
    {"IntervalNeverEnds", check::timed_phases,
     [](Fixture& f, RowExpectation&) {
         std::vector<Line>& run = code_of(f, "run");
         run.erase(std::find_if(run.rbegin(), run.rend(), [](const Line& l) { return l.text == "call {now}"; })
                       .base() - 1);
     }},
    {"FillTimed", check::only_passes_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {packed}", {{5, "call {fill}"}}); }},
    {"IndirectCallTimed", check::only_passes_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {scalar}", {{2, "call *%rax"}}); }},
    {"PassRemoved", check::only_passes_timed,
     [](Fixture& f, RowExpectation&) { replace(f, "run", "call {packed}", {{5, "nopl 0x0(%rax,%rax,1)"}}); }},
    {"WorkInTheInterval", check::only_passes_timed,
     [](Fixture& f, RowExpectation&) {
         insert_after(f, "run", "call {scalar}", {{4, "divss (%rbp),%xmm3"}, {4, "movss %xmm3,(%rbp)"}});
     }},
    {"SpecialisedSkeleton", check::one_skeleton_copy,
     [](Fixture& f, RowExpectation&) {
         FixtureFunction copy = f[1];
         copy.key = "run2";
         copy.name += " [clone .constprop.0]";
         copy.address = 0x1400;
         f.push_back(copy);
     }},
    {"PassCalledUntimed", check::every_pass_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "push %rbx", {{5, "call {packed}"}}); }},
    {"RowInstructionMissing", check::row_instruction,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", ADDPS, {{4, "subps (%rsi,%rax,1),%xmm0"}}); }},
    {"TwoStoresPerInstruction", check::one_per_block_store,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", STORE_A, {{5, "movaps %xmm0,0x10(%rdi,%rax,1)"}}); }},
    {"UnalignedLoad", check::aligned_moves,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", LOAD_A, {{4, "movups (%rdi,%rax,1),%xmm0"}}); }},
    {"BInTheDestination", check::a_is_destination,
     [](Fixture& f, RowExpectation&) {
         replace(f, "packed", LOAD_A, {{4, "movaps (%rsi,%rax,1),%xmm0"}});
         replace(f, "packed", ADDPS, {{4, "addps (%rdi,%rax,1),%xmm0"}});
     }},
    {"AAndBSwappedThroughout", check::a_is_destination,
     [](Fixture& f, RowExpectation&) {
         replace(f, "packed", LOAD_A, {{4, "movaps (%rsi,%rax,1),%xmm0"}});
         replace(f, "packed", ADDPS, {{4, "addps (%rdi,%rax,1),%xmm0"}});
         replace(f, "packed", STORE_A, {{4, "movaps %xmm0,(%rsi,%rax,1)"}});
     }},
    {"ResultStoredElsewhere", check::a_is_destination,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", STORE_A, {{4, "movaps %xmm0,(%rsi,%rax,1)"}}); }},
    {"SecondInductionRegister", check::minimal_loop,
     [](Fixture& f, RowExpectation&) {
         // A's pointer advanced beside the index, as a compiler left to itself may do.
         replace(f, "packed", LOAD_A, {{3, "movaps (%rdi),%xmm0"}});
         replace(f, "packed", STORE_A, {{4, "add $0x10,%rdi"}, {4, "movaps %xmm0,-0x10(%rdi)"}});
     },
     "a second induction register"},
    {"LeaInTheLoop", check::minimal_loop,
     [](Fixture& f, RowExpectation&) {
         replace(f, "packed", LOAD_A, {{4, "lea (%rdi,%rax,1),%rdx"}, {3, "movaps (%rdx),%xmm0"}});
     },
     "a lea"},
    {"OperandNotThroughTheIndex", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", ADDPS, {{5, "addps 0x10(%rsi,%rax,1),%xmm0"}}); },
     "not addressed as (base, %rax)"},
    {"InstructionBeyondTheMinimalLoop", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", ADDPS, {{3, "mulps %xmm1,%xmm0"}}); },
     "is not the minimal loop"},
    {"StepOfAnotherWidth", check::minimal_loop,
     [](Fixture&, RowExpectation& row) { row.block_bytes = 32; },  // the loop steps by 16
     "is not the minimal loop"},
    {"CompareAndBranchInsteadOfTheFlags", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", "add $0x10,%rax", {{3, "cmp %rdx,%rax"}}); },
     "is not the minimal loop"},
    {"TwoLoopsInThePass", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", "jne {packed.loop}", {{2, "jne {packed.loop}"}}); },
     "2 loops in the packed pass"},
    {"VexEncoded", check::legacy_encoding,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", ADDPS, {{4, "vaddps (%rsi,%rax,1),%xmm0,%xmm0"}}); }},
    {"LaterExtension", check::no_extension_outside_the_table,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{5, "popcnt %rax,%rcx"}}); }},
    {"AesInARow", check::rows_instruction_set,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{5, "aesenc %xmm1,%xmm0"}}); },
     "not in the baseline: aesenc"},
    {"Sse4aInARow", check::rows_instruction_set,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{5, "extrq $0x8,$0x0,%xmm0"}}); },
     "not in the baseline: extrq"},
    {"Sse3InAnSse2Row", check::rows_instruction_set,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{4, "haddps %xmm1,%xmm0"}}); },
     "not in the baseline: haddps"},
    {"Sse3OutsideTheSse3Rows", check::extension_in_its_rows,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", ADDPS, {{4, "movsldup %xmm0,%xmm0"}}); }},
    {"Sse3InCodeOfTheProgram", check::extension_in_its_rows,
     [](Fixture& f, RowExpectation& row) {
         row.extension = Extension::sse3;  // allowed in the row's own code, not in main's
         code_of(f, "main").insert(code_of(f, "main").begin(), {4, "haddps %xmm1,%xmm0"});
     }},
    {"ScalarOperationMissing", check::scalar_operation,
     [](Fixture& f, RowExpectation&) { replace(f, "scalar", ADDSS, {{5, "subss (%rsi,%rax,4),%xmm0"}}); }},
    {"ScalarOperationForbidden", check::scalar_operation,
     [](Fixture& f, RowExpectation& row) {
         row.scalar_never_shows = {"^rcp"};
         insert_after(f, "scalar", ADDSS, {{4, "rcpss %xmm0,%xmm0"}});
     }},
    {"ScalarPassVectorised", check::scalar_only,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{4, "addps (%rsi,%rax,4),%xmm0"}}); }},
    {"HalfThePasses", check::pass_count,
     [](Fixture& f, RowExpectation&) { replace(f, "kernel", "mov $0x3e8,%esi", {{5, "mov $0x1f4,%esi"}}); },
     "does not hand its skeleton 1000 passes"},
    {"PassCountFromElsewhere", check::pass_count,
     [](Fixture& f, RowExpectation&) { replace(f, "kernel", "mov $0x3e8,%esi", {{3, "mov %ebx,%esi"}}); },
     "comes from mov %ebx,%esi"},
    {"PrefetchInAScalarStep", check::claimed_only,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{5, "prefetcht0 0x40(%rsi,%rax,4)"}}); },
     "prefetcht0"},
    {"ForeignOperationInAScalarStep", check::claimed_only,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{4, "mulss %xmm1,%xmm0"}}); },
     "mulss"},
    {"SecondOperationInAScalarStep", check::one_step_per_iteration,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{4, "addss %xmm1,%xmm0"}}); },
     "makes 2 operations, 2 reads and 1 writes"},
    {"SpareLoadInAScalarStep", check::one_step_per_iteration,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{5, "movss 0x4(%rsi,%rax,4),%xmm1"}}); },
     "makes 1 operations, 3 reads and 1 writes"},
    {"SpareStoreInAScalarStep", check::one_step_per_iteration,
     [](Fixture& f, RowExpectation&) {
         insert_after(f, "scalar", "movss %xmm0,(%rdi,%rax,4)", {{5, "movss %xmm0,0x4(%rsi,%rax,4)"}});
     },
     "makes 1 operations, 2 reads and 2 writes"},
    {"UnrolledScalarLoop", check::one_step_per_iteration,
     [](Fixture& f, RowExpectation&) {
         insert_after(f, "scalar", "movss %xmm0,(%rdi,%rax,4)",
                      {{6, "movss 0x4(%rdi,%rax,4),%xmm1"}, {6, "addss 0x4(%rsi,%rax,4),%xmm1"},
                       {6, "movss %xmm1,0x4(%rdi,%rax,4)"}});
     },
     "unrolled? "},
    {"PrefetchInThePackedLoop", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", ADDPS, {{5, "prefetcht0 0x40(%rsi,%rax,1)"}}); },
     "is not the minimal loop"},
    {"CallInAPass", check::no_call_in_pass,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, {{5, "call {sqrtf}"}}); }},
    {"PassLoopOffItsLine", check::loop_on_line,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", "align", {{8, "nopl 0x0(%rax,%rax,1)"}}); }},
    {"TimedLoopOffItsLine", check::loop_on_line,
     [](Fixture& f, RowExpectation&) { replace(f, "run", "align", {{8, "nopl 0x0(%rax,%rax,1)"}}); }},
    {"BranchCrossesAHalfLine", check::branch_in_half_line,
     [](Fixture& f, RowExpectation&) {
         insert_after(f, "packed", STORE_A, {{10, "movabs $0x1,%r8"}, {5, "mov $0x1,%ecx"}});
     }},
    {"BranchEndsOnAHalfLine", check::branch_in_half_line,
     [](Fixture& f, RowExpectation&) {
         insert_after(f, "packed", STORE_A, {{10, "movabs $0x1,%r8"}, {4, "mov $0x1,%cx"}});
     }},
    // A wider form whose code needs more than its extension (the forms' faults
    // at each of their widths are FORM_FAULTS, below).
    {"ZmmInA256BitForm", check::extension_in_its_rows,
     [](Fixture&, RowExpectation& row) { row.extension = Extension::avx; }, "avx512f outside its rows",
     clean_form_program, clean_form_expectation},
    {"PaddingInALoop", check::no_padding_in_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", STORE_A, {{1, "nop"}}); }},
    // The core clock: none in the kernel's intervals, every chain outside the
    // stretches and passes of the clocked phases.
    {"ChainWrittenOutInTheInterval", check::no_chain_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {packed}", std::vector<Line>(4, {4, "add $0x1,%rcx"})); },
     "the clock in a timed interval: add $0x1,%rcx"},
    {"CounterReadInTheInterval", check::no_chain_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {scalar}", {{2, "rdtsc"}}); },
     "the clock in a timed interval: rdtsc"},
    {"ChainCalledInTheInterval", check::no_chain_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {scalar}", {{5, "call {chain}"}}); },
     "time_clock_chain"},
    {"NoClockedScalarPhase", check::clocked_phases_found,
     [](Fixture& f, RowExpectation&) {
         f.erase(std::remove_if(f.begin(), f.end(), [](const FixtureFunction& x) { return x.key == "clocked_scalar"; }),
                 f.end());
     },
     "times its scalar pass in stretches"},
    {"ClockedPhaseOfAnotherRow", check::clocked_phases_found,
     [](Fixture& f, RowExpectation&) {
         for (FixtureFunction& function : f) {
             if (function.key == "clocked_packed") {
                 function.name.replace(function.name.find("<Addps,"), 7, "<Subps,");
             }
         }
     },
     "times its packed pass in stretches"},
    {"FillInAStretch", check::only_passes_in_stretches,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_packed", "call {packed}", {{5, "call {fill}"}}); },
     "a stretch calls simdspeed::TestDataGenerator::next_block"},
    {"WorkInAStretch", check::only_passes_in_stretches,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_scalar", "call {scalar}", {{4, "movss %xmm3,(%rbp)"}}); },
     "work in a stretch besides the pass"},
    {"PassOutsideAStretch", check::only_passes_in_stretches,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_packed", "push %rbx", {{5, "call {packed}"}}); },
     "a pass called outside a stretch"},
    {"StretchOfAnUnauditedPass", check::only_passes_in_stretches,
     [](Fixture& f, RowExpectation&) {
         FixtureFunction copy = f[2];  // the packed pass
         copy.key = "packed2";
         copy.name += " [clone .constprop.0]";
         copy.address = 0x4400;
         f.push_back(copy);
         replace(f, "clocked_packed", "call {packed}", {{5, "call {packed2}"}});
     },
     "not the row's audited pass"},
    {"StretchNeverClosed", check::only_passes_in_stretches,
     [](Fixture& f, RowExpectation&) {
         std::vector<Line>& code = code_of(f, "clocked_scalar");
         code.erase(std::find_if(code.rbegin(), code.rend(), [](const Line& l) { return l.text == "rdtsc"; }).base() - 1);
     },
     "a stretch never closed"},
    {"ChainInAStretch", check::chain_outside_passes,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_packed", "call {packed}", {{5, "call {chain}"}}); },
     "a chain inside a stretch"},
    {"ChainWrittenOutInAStretch", check::chain_outside_passes,
     [](Fixture& f, RowExpectation&) {
         insert_after(f, "clocked_scalar", "call {scalar}", std::vector<Line>(4, {4, "add $0x1,%rcx"}));
     },
     "a chain inside a stretch"},
    {"ChainInAPass", check::chain_outside_passes,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", ADDSS, std::vector<Line>(4, {4, "add $0x1,%rcx"})); },
     "the clock inside a pass"},
    {"CounterReadInAPass", check::chain_outside_passes,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", "test %rdx,%rdx", {{2, "rdtsc"}}); },
     "the clock inside a pass: rdtsc"},
    {"NoChainBeforeTheFirstStretch", check::clock_beside_stretches,
     [](Fixture& f, RowExpectation&) { replace(f, "clocked_packed", "call {chain}", {{5, "nopl 0x0(%rax,%rax,1)"}}); },
     "a stretch begins with no chain before it"},
    // The floating-point control state: none read or written in the timed
    // code of either program, none anywhere in the report's own code.
    {"MxcsrWrittenInTheInterval", check::no_control_state_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {packed}", {{5, "ldmxcsr 0xc(%rsp)"}}); },
     "the control state in a timed interval: ldmxcsr"},
    {"X87ControlWordInTheInterval", check::no_control_state_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {scalar}", {{4, "fldcw 0xc(%rsp)"}}); },
     "the control state in a timed interval: fldcw"},
    {"MxcsrReadInAPass", check::no_control_state_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "scalar", "xor %eax,%eax", {{5, "stmxcsr -0x4(%rsp)"}}); },
     "the control state inside a pass: stmxcsr"},
    {"StateRestoredInAPass", check::no_control_state_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", "neg %rax", {{4, "fxrstor (%rsp)"}}); },
     "the control state inside a pass: fxrstor"},
    {"MxcsrWrittenInAStretch", check::no_control_state_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_scalar", "call {scalar}", {{5, "ldmxcsr 0xc(%rsp)"}}); },
     "the control state inside a stretch: ldmxcsr"},
    {"MxcsrInTheReportsCode", check::report_keeps_control_state,
     [](Fixture& f, RowExpectation&) { code_of(f, "main").insert(code_of(f, "main").begin(), {5, "ldmxcsr 0xc(%rsp)"}); },
     "the control state in the report's code: ldmxcsr"},
    {"NoChainAfterAStretch", check::clock_beside_stretches,
     [](Fixture& f, RowExpectation&) { replace(f, "clocked_scalar", "call {add_stretch}", {}); 
         std::vector<Line>& code = code_of(f, "clocked_scalar");
         code.erase(std::find_if(code.rbegin(), code.rend(), [](const Line& l) { return l.text == "call {chain}"; }).base() - 1);
     },
     "the last stretch has no chain after it"},
};

INSTANTIATE_TEST_SUITE_P(Faults, AuditFault, ::testing::ValuesIn(FAULTS),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The wider forms: each fault injected into the form's program and row at
// every width, 256 bits in VEX and 512 bits in EVEX (whatever a case's program
// and row), in its lines as form_program writes them: %v0 a register of the
// width, STEP its block's bytes.
const std::string WIDE_LOAD_A = "vmovaps (%rdi,%rax,1),%v0";
const std::string WIDE_OP = "vaddps (%rsi,%rax,1),%v0,%v0";
const std::string WIDE_STORE_A = "vmovaps %v0,(%rdi,%rax,1)";
const std::string WIDE_STEP = "add $STEP,%rax";
const std::string WIDE_EXIT = "jne {packed.loop}";  // VZEROUPPER follows it
const std::string BEFORE_THE_LOOP = "neg %rax";     // with the upper halves cleaned after it

FixtureFunction copy_of(const Fixture& fixture, const std::string& key, const std::string& copy_key,
                        std::uint64_t address) {
    FixtureFunction copy = *std::find_if(fixture.begin(), fixture.end(),
                                         [&](const FixtureFunction& f) { return f.key == key; });
    copy.key = copy_key;
    copy.name += " [clone .constprop.0]";
    copy.address = address;
    return copy;
}

const FaultCase FORM_FAULTS[] = {
    // Finding the form's code, and its pass count.
    {"KernelMissing", check::kernel_found, [](Fixture&, RowExpectation& row) { row.kernel = "bench_vsubps"; }},
    {"TimingAScalarPhaseToo", check::timed_phases,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "jne {run.packed}", {{5, "call {now}"}, {5, "call {now}"}}); },
     "does not time one packed phase alone"},
    {"FillTimed", check::only_passes_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {packed}", {{5, "call {fill}"}}); }},
    {"VectorWorkInTheInterval", check::only_passes_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {packed}", {{5, "vmovaps %v1,(%rbp)"}}); }},
    {"PassCalledUntimed", check::every_pass_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "push %rbx", {{5, "call {packed}"}}); }},
    {"SpecialisedSkeleton", check::one_skeleton_copy,
     [](Fixture& f, RowExpectation&) { f.push_back(copy_of(f, "run", "run2", 0x1400)); }},
    {"HalfThePasses", check::pass_count,
     [](Fixture& f, RowExpectation&) { replace(f, "kernel", "mov $0x3e8,%esi", {{5, "mov $0x1f4,%esi"}}); },
     "does not hand its skeleton 1000 passes"},
    // The packed pass: its instruction, its moves, A and B.
    {"RowInstructionMissing", check::row_instruction,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", WIDE_OP, {{7, "vsubps (%rsi,%rax,1),%v0,%v0"}}); }},
    {"TwoStoresPerInstruction", check::one_per_block_store,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_STORE_A, {{8, "vmovaps %v0,STEP(%rdi,%rax,1)"}}); }},
    {"UnalignedLoad", check::aligned_moves,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", WIDE_LOAD_A, {{7, "vmovups (%rdi,%rax,1),%v0"}}); }},
    {"UnalignedStore", check::aligned_moves,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", WIDE_STORE_A, {{7, "vmovups %v0,(%rdi,%rax,1)"}}); }},
    {"BInTheDestination", check::a_is_destination,
     [](Fixture& f, RowExpectation&) {
         replace(f, "packed", WIDE_LOAD_A, {{7, "vmovaps (%rsi,%rax,1),%v0"}});
         replace(f, "packed", WIDE_OP, {{7, "vaddps (%rdi,%rax,1),%v0,%v0"}});
     }},
    {"ResultStoredElsewhere", check::a_is_destination,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", WIDE_STORE_A, {{7, "vmovaps %v0,(%rsi,%rax,1)"}}); },
     "not stored into A"},
    {"FirstSourceNotAsBlock", check::a_is_destination,
     // B's block added to another register than the one A's block was loaded
     // into, whose value the result replaces.
     [](Fixture& f, RowExpectation&) { replace(f, "packed", WIDE_OP, {{7, "vaddps (%rsi,%rax,1),%v1,%v0"}}); },
     "A's block is not the destination operand"},
    // The minimal loop.
    {"LoopInTheLegacyShape", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", WIDE_OP, {{7, "vaddps (%rsi,%rax,1),%v1,%v0"}}); },
     "is not the minimal loop"},
    {"RegisterOperandInsteadOfMemory", check::minimal_loop,
     [](Fixture& f, RowExpectation&) {
         replace(f, "packed", WIDE_OP, {{7, "vmovaps (%rsi,%rax,1),%v1"}, {4, "vaddps %v1,%v0,%v0"}});
     },
     "is not the minimal loop"},
    {"SecondInductionRegister", check::minimal_loop,
     [](Fixture& f, RowExpectation&) {
         replace(f, "packed", WIDE_LOAD_A, {{6, "vmovaps (%rdi),%v0"}});
         replace(f, "packed", WIDE_STORE_A, {{4, "add $STEP,%rdi"}, {7, "vmovaps %v0,-STEP(%rdi)"}});
     },
     "a second induction register"},
    {"LeaInTheLoop", check::minimal_loop,
     [](Fixture& f, RowExpectation&) {
         replace(f, "packed", WIDE_LOAD_A, {{4, "lea (%rdi,%rax,1),%rdx"}, {6, "vmovaps (%rdx),%v0"}});
     },
     "a lea"},
    {"OperandNotThroughTheIndex", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", WIDE_OP, {{8, "vaddps STEP(%rsi,%rax,1),%v0,%v0"}}); },
     "not addressed as (base, %rax)"},
    {"InstructionBeyondTheMinimalLoop", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_OP, {{4, "vmulps %v1,%v0,%v0"}}); },
     "is not the minimal loop"},
    {"StepOfTheLegacyWidth", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", WIDE_STEP, {{4, "add $0x10,%rax"}}); },
     "is not the minimal loop"},
    {"StepOfTwoBlocks", check::minimal_loop,
     [](Fixture&, RowExpectation& row) { row.block_bytes /= 2; },  // the loop steps by twice the block's bytes
     "is not the minimal loop"},
    {"CompareAndBranchInsteadOfTheFlags", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_STEP, {{3, "cmp %rdx,%rax"}}); },
     "is not the minimal loop"},
    {"TwoLoopsInThePass", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_EXIT, {{2, WIDE_EXIT}}); },
     "2 loops in the packed pass"},
    {"PrefetchInThePackedLoop", check::minimal_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_OP, {{5, "prefetcht0 0x40(%rsi,%rax,1)"}}); },
     "is not the minimal loop"},
    // Calls and placement.
    {"CallInThePass", check::no_call_in_pass,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", "test %rdx,%rdx", {{5, "call {sqrtf}"}}); }},
    {"PassLoopOffItsLine", check::loop_on_line,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", "align", {{8, "nopl 0x0(%rax,%rax,1)"}}); }},
    {"TimedLoopOffItsLine", check::loop_on_line,
     [](Fixture& f, RowExpectation&) { replace(f, "run", "align", {{8, "nopl 0x0(%rax,%rax,1)"}}); }},
    {"BranchCrossesAHalfLine", check::branch_in_half_line,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_STORE_A, {{6, "mov $0x1,%r8d"}}); }},
    {"BranchEndsOnAHalfLine", check::branch_in_half_line,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_STORE_A, {{5, "mov $0x1,%ecx"}}); }},
    {"PaddingInALoop", check::no_padding_in_loop,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_STORE_A, {{1, "nop"}}); }},
    // VZEROUPPER on every way out.
    {"LeavingWithTheUpperHalvesDirty", check::clean_upper_state,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", "vzeroupper", {{3, "nop"}}); }, "dirty on a way out: ret"},
    {"AWayOutPastVzeroupper", check::clean_upper_state,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_EXIT, {{2, "jb {packed.end}"}}); },
     "dirty on a way out: ret"},
    {"DirtiedAgainAfterVzeroupper", check::clean_upper_state,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", "vzeroupper", {{4, "vmovaps %v0,%v1"}}); },
     "dirty on a way out: ret"},
    {"CallingWithTheUpperHalvesDirty", check::clean_upper_state,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", WIDE_EXIT, {{5, "call {sqrtf}"}}); },
     "dirty on a way out: call"},
    {"TailCallWithTheUpperHalvesDirty", check::clean_upper_state,
     [](Fixture& f, RowExpectation&) { replace(f, "packed", "vzeroupper", {{5, "jmp {now}"}}); },
     "dirty on a way out: jmp"},
    // The instruction sets of the form's code, and of the program's.
    {"WideCodeOutsideTheForm", check::legacy_encoding,
     [](Fixture& f, RowExpectation&) { code_of(f, "main").insert(code_of(f, "main").begin(), {4, "vmovaps %v0,%v1"}); },
     "VEX or EVEX: vmovaps"},
    {"ExtensionBeyondTheForms", check::extension_in_its_rows,
     // AVX2 in an AVX form, AVX-512BW in an AVX-512F one.
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", BEFORE_THE_LOOP, {{4, "vpsadbw %v1,%v0,%v0"}}); },
     "outside its rows: vpsadbw"},
    {"FmaInThePass", check::no_extension_outside_the_table,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", BEFORE_THE_LOOP, {{5, "vfmadd231ps %v1,%v2,%v0"}}); },
     "vfmadd231ps"},
    {"LegacySseInThePass", check::rows_instruction_set,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", BEFORE_THE_LOOP, {{3, "addps %xmm1,%xmm0"}}); },
     "a legacy SSE instruction in"},
    {"LegacySseInTheSkeleton", check::rows_instruction_set,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "push %rbx", {{3, "movaps %xmm0,%xmm1"}}); },
     "a legacy SSE instruction in"},
    {"UnknownVexInThePass", check::rows_instruction_set,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", BEFORE_THE_LOOP, {{5, "vfrobnicate %v1,%v0"}}); },
     "not known as AVX"},
    // The core clock.
    {"ChainCalledInTheInterval", check::no_chain_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {packed}", {{5, "call {chain}"}}); },
     "time_clock_chain"},
    {"CounterReadInTheInterval", check::no_chain_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {packed}", {{2, "rdtsc"}}); },
     "the clock in a timed interval: rdtsc"},
    {"NoClockedPhase", check::clocked_phases_found,
     [](Fixture& f, RowExpectation&) {
         f.erase(std::remove_if(f.begin(), f.end(), [](const FixtureFunction& x) { return x.key == "clocked_packed"; }),
                 f.end());
     },
     "times its packed pass in stretches"},
    {"FillInAStretch", check::only_passes_in_stretches,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_packed", "call {packed}", {{5, "call {fill}"}}); },
     "a stretch calls simdspeed::TestDataGenerator::next_block"},
    {"VectorWorkInAStretch", check::only_passes_in_stretches,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_packed", "call {packed}", {{5, "vmovaps %v3,(%rbp)"}}); },
     "work in a stretch besides the pass"},
    {"PassOutsideAStretch", check::only_passes_in_stretches,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_packed", "push %rbx", {{5, "call {packed}"}}); },
     "a pass called outside a stretch"},
    {"ChainInAStretch", check::chain_outside_passes,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_packed", "call {packed}", {{5, "call {chain}"}}); },
     "a chain inside a stretch"},
    {"ChainInThePass", check::chain_outside_passes,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", BEFORE_THE_LOOP, std::vector<Line>(4, {4, "add $0x1,%rcx"})); },
     "the clock inside a pass"},
    {"CounterReadInThePass", check::chain_outside_passes,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", "test %rdx,%rdx", {{2, "rdtsc"}}); },
     "the clock inside a pass: rdtsc"},
    {"NoChainBeforeTheFirstStretch", check::clock_beside_stretches,
     [](Fixture& f, RowExpectation&) { replace(f, "clocked_packed", "call {chain}", {{5, "nopl 0x0(%rax,%rax,1)"}}); },
     "a stretch begins with no chain before it"},
    {"NoChainAfterTheLastStretch", check::clock_beside_stretches,
     [](Fixture& f, RowExpectation&) {
         std::vector<Line>& code = code_of(f, "clocked_packed");
         code.erase(std::find_if(code.rbegin(), code.rend(), [](const Line& l) { return l.text == "call {chain}"; }).base() - 1);
     },
     "the last stretch has no chain after it"},
    // The floating-point control state.
    {"MxcsrWrittenInTheInterval", check::no_control_state_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "run", "call {packed}", {{5, "ldmxcsr 0xc(%rsp)"}}); },
     "the control state in a timed interval: ldmxcsr"},
    {"MxcsrReadInThePass", check::no_control_state_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "packed", BEFORE_THE_LOOP, {{5, "stmxcsr -0x4(%rsp)"}}); },
     "the control state inside a pass: stmxcsr"},
    {"MxcsrWrittenInAStretch", check::no_control_state_timed,
     [](Fixture& f, RowExpectation&) { insert_after(f, "clocked_packed", "call {packed}", {{5, "ldmxcsr 0xc(%rsp)"}}); },
     "the control state inside a stretch: ldmxcsr"},
    {"MxcsrInTheReportsCode", check::report_keeps_control_state,
     [](Fixture& f, RowExpectation&) { code_of(f, "main").insert(code_of(f, "main").begin(), {5, "ldmxcsr 0xc(%rsp)"}); },
     "the control state in the report's code: ldmxcsr"},
};

class FormAtEachWidth : public ::testing::TestWithParam<FormWidth> {};

TEST_P(FormAtEachWidth, TheCleanProgramPassesEveryCheck) {
    const Fixture fixture = at_width(form_program(GetParam()), GetParam());
    const Findings findings = audit(fixture, form_expectation(GetParam()));
    EXPECT_TRUE(findings.empty()) << described(findings) << objdump_text(fixture);
}

INSTANTIATE_TEST_SUITE_P(Widths, FormAtEachWidth, ::testing::ValuesIn(FORM_WIDTHS),
                         [](const ::testing::TestParamInfo<FormWidth>& info) { return std::string(info.param.name); });

class FormFault : public ::testing::TestWithParam<std::tuple<FaultCase, FormWidth>> {};

TEST_P(FormFault, IsReportedByTheCheckThatNamesIt) {
    const auto& [fault, width] = GetParam();
    Fixture fixture = form_program(width);
    RowExpectation row = form_expectation(width);
    fault.inject(fixture, row);
    EXPECT_TRUE(reported(fault, at_width(fixture, width), row));
}

INSTANTIATE_TEST_SUITE_P(Faults, FormFault, ::testing::Combine(::testing::ValuesIn(FORM_FAULTS), ::testing::ValuesIn(FORM_WIDTHS)),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, FormWidth>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

template <std::size_t N>
bool shown_failing(const FaultCase (&faults)[N], const Check& check) {
    return std::any_of(std::begin(faults), std::end(faults),
                       [&](const FaultCase& c) { return std::string(c.check.name) == check.name; });
}

// Every check of the registry has a fault of its own above, of a row or of the
// forms.
TEST(AuditFixture, EveryRegisteredCheckIsShownFailing) {
    ASSERT_FALSE(registry().empty());
    for (const Check* registered : registry()) {
        EXPECT_TRUE(shown_failing(FAULTS, *registered) || shown_failing(FORM_FAULTS, *registered))
            << "no fixture fault shows [" << registered->name << "] failing (" << registered->guards << ")";
    }
}

// Every check but those of the scalar pass, which a wider form has not, has a
// fault of its own among the forms', shown at every width of the forms.
TEST(AuditFixture, EveryCheckOfTheFormsIsShownFailingAtEachWidth) {
    const std::set<std::string> of_the_scalar_pass = {check::scalar_operation.name, check::scalar_only.name,
                                                      check::claimed_only.name, check::one_step_per_iteration.name};
    for (const Check* registered : registry()) {
        EXPECT_TRUE(of_the_scalar_pass.count(registered->name) != 0 || shown_failing(FORM_FAULTS, *registered))
            << "no fault of the forms shows [" << registered->name << "] failing (" << registered->guards << ")";
    }
}

// The table of instruction sets, case by case.
class InstructionSetOf : public ::testing::TestWithParam<test::InstructionCase> {};

TEST_P(InstructionSetOf, IsTheOneItsExtensionBrought) {
    const InstructionSet found = instruction_set_of(test::instruction_of(GetParam()));
    EXPECT_EQ(found, GetParam().set) << GetParam().text << ": " << name_of(found) << " instead of "
                                     << name_of(GetParam().set);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstructionSetOf, ::testing::ValuesIn(test::INSTRUCTION_CASES),
                         [](const ::testing::TestParamInfo<test::InstructionCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.text)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return std::to_string(info.index) + "_" + name;
                         });

TEST(InstructionSetCases, HoldAnInstructionOfEverySet) {
    for (const InstructionSet& set : every_instruction_set()) {
        EXPECT_TRUE(std::any_of(std::begin(test::INSTRUCTION_CASES), std::end(test::INSTRUCTION_CASES),
                                [&](const test::InstructionCase& c) { return c.set == set; }))
            << "no case of " << name_of(set);
    }
}

}  // namespace
}  // namespace simdspeed::audit

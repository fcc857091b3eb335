// Every check of the machine-code audit, seen failing: a small program in
// objdump's form whose row passes every check, and, one per check, the same
// program with the fault that the check names. The program is written once
// and listed at each width of the row's packed code: 128 bits in the legacy
// SSE encoding (a row, with its scalar phase), 256 bits in VEX and 512 bits in
// EVEX (a wider form, its packed phase alone); every fault is written once too,
// and shown at each width it applies to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "audit/checks.h"
#include "audit/clock_checks.h"
#include "audit/instruction_sets.h"
#include "tests/audit/instruction_cases.h"

namespace simdspeed::audit {
namespace {

// One line of a fixture: an instruction of `bytes` bytes; or, with no bytes, a
// label ("loop:"), padding to the next 64-byte boundary ("align"), or moves up
// to N bytes past a 32-byte boundary ("fill to N"). In the text, {key} stands
// for the address and name of the fixture function `key`, and {key.label} for
// a label in it, as objdump writes a branch target.
struct Line {
    // This is the length in the legacy SSE form. For a line whose text starts with {v}, written_at
    // adds the bytes that the width's encoding costs. Zero makes the line a directive, which takes
    // no room itself and never reaches the listing as an instruction.
    int bytes;
    std::string text;
};

// A function has two names. The key is the short handle by which placeholders and faults refer to
// it, and the name is the demangled text that the listing prints. Addresses are set by hand and
// nothing checks for overlap, so a function whose code grows must still end before the next one
// starts.
struct FixtureFunction {
    std::string key;
    std::string name;
    std::uint64_t address;
    std::vector<Line> code;
};

using Fixture = std::vector<FixtureFunction>;

// The result has no 0x prefix, because objdump writes addresses and branch targets bare. Callers
// that need an immediate or an offset put the prefix in front themselves.
std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
}

// The moves that fill a loop up to a place in its line, by their bytes.
const Line FILLERS[] = {{10, "movabs $0x1,%r8"}, {6, "mov $0x1,%r8d"}, {5, "mov $0x1,%ecx"},
                        {4, "mov $0x1,%cx"},     {3, "mov %r8,%rcx"},  {2, "mov %eax,%ecx"}};

// The lines with the padding laid out as the nop forms an assembler uses.
std::vector<std::pair<std::uint64_t, Line>> laid_out(const FixtureFunction& function,
                                                     std::map<std::string, std::string>& symbols) {
    // One walk over the code gives each instruction its address and, on the way, records each
    // label in the shared symbols map. Placeholders stay unresolved here, since a line may name a
    // function or label that is laid out later.
    std::vector<std::pair<std::uint64_t, Line>> lines;
    std::uint64_t address = function.address;
    for (const Line& line : function.code) {
        if (line.bytes == 0 && line.text == "align") {
            // The padding depends on where the code before it ends, and an address already on a
            // boundary gets none. The packed pass has 21 bytes before its loop, so 43 bytes follow
            // as nops of 10, 10, 10, 10 and 3, and the loop starts at 0x2040.
            while (address % 64 != 0) {
                const int bytes = static_cast<int>(std::min<std::uint64_t>(10, 64 - address % 64));
                // Padding of two bytes or more gets the same text whatever its size. The length of
                // the instruction shows in the count of bytes listed for it, not in its operands.
                lines.push_back({address, {bytes, bytes == 1 ? "nop" : "cs nopw 0x0(%rax,%rax,1)"}});
                address += bytes;
            }
        } else if (line.bytes == 0 && line.text.rfind("fill to ", 0) == 0) {
            // No move of one byte: a byte short, the fill reaches the place in
            // the next 32 bytes.
            std::uint64_t left = (std::stoull(line.text.substr(8)) + 32 - address % 32) % 32;
            // The distance is taken modulo 32. After the 128-bit loop's four instructions the
            // address is 0x2050, 16 past a boundary, so "fill to 31" leaves 15 bytes. A distance
            // of 1 becomes 33, which the fillers make up as 10, 10, 10 and 3.
            left += left == 1 ? 32 : 0;
            while (left > 0) {
                // The first filler that fits and does not leave a single byte is taken, longest
                // first. For 11 bytes the 10-byte move would leave 1, so 6 and then 5 are used.
                // Some filler fits any distance from 2 up, so the search always finds one and its
                // result can be dereferenced.
                const Line& filler = *std::find_if(std::begin(FILLERS), std::end(FILLERS), [&](const Line& f) {
                    return static_cast<std::uint64_t>(f.bytes) <= left && left - f.bytes != 1;
                });
                lines.push_back({address, filler});
                address += filler.bytes;
                left -= filler.bytes;
            }
        } else if (line.bytes == 0) {
            // The last character of a label line is its colon, which is dropped to give the
            // label's name.
            const std::string label = line.text.substr(0, line.text.size() - 1);
            // A branch target is written as objdump does, with the address and then the function's
            // name and offset. {packed.loop} becomes 2040 followed by the name of the packed pass
            // and +0x40. Since the address is that of the walk so far, a fault that inserts code
            // before a label moves its target too.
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
    // Two walks are needed. The first lays out all functions and fills the symbols, the second
    // writes the text with the placeholders replaced. In a single walk the kernel's jump to its
    // skeleton, a function further down, would have no address yet.
    std::map<std::string, std::string> symbols;
    std::vector<std::vector<std::pair<std::uint64_t, Line>>> functions;
    for (const FixtureFunction& function : fixture) {
        symbols["{" + function.key + "}"] = hex(function.address) + " <" + function.name + ">";
        functions.push_back(laid_out(function, symbols));
    }
    // The header names the object format, and TakesItsBuffersInRcxAndRdxOnWindows swaps exactly
    // this format name in the finished text to have the same listing read as a Windows program.
    // Keep the words "elf64-x86-64" if this line changes.
    std::string text = "\nfixture:     file format elf64-x86-64\n\nDisassembly of section .text:\n";
    for (std::size_t f = 0; f < fixture.size(); ++f) {
        char header[32];
        // A function's heading has its address padded to 16 digits, unlike the addresses of its
        // instructions, which are written without leading zeros.
        std::snprintf(header, sizeof(header), "%016llx", static_cast<unsigned long long>(fixture[f].address));
        text += std::string("\n") + header + " <" + fixture[f].name + ">:\n";
        for (const auto& [address, line] : functions[f]) {
            std::string instruction = line.text;
            for (const auto& [placeholder, value] : symbols) {
                // The search starts again after each replacement until the placeholder is gone. It
                // ends because the values hold addresses and names but no braces. The closing
                // brace is part of each placeholder, so {packed} cannot match inside {packed.loop}
                // or {packed2}.
                for (std::size_t at; (at = instruction.find(placeholder)) != std::string::npos;) {
                    instruction.replace(at, placeholder.size(), value);
                }
            }
            std::string bytes;
            // Each byte is listed as 90 whatever the instruction, so the column is right in its
            // count alone. A fixture line must therefore state its length correctly, as the
            // addresses that follow depend on it.
            for (int b = 0; b < line.bytes; ++b) {
                bytes += "90 ";
            }
            text += "    " + hex(address) + ":\t" + bytes + "\t" + instruction + "\n";
        }
    }
    return text;
}

// A width of the row's packed code, and what its listing writes for it.
struct Width {
    // The name ends up in the names of the parameterised tests, so it must be made of letters and
    // digits and differ between widths.
    const char* name;
    unsigned bit;  // among the widths a fault is shown at
    const char* reg;
    std::uint64_t bytes;  // a block's
    Encoding encoding;
    Extension extension;
    int longer;  // the bytes its encoding adds to an instruction's legacy SSE form
};

// GoogleTest finds this function by its argument's type and uses it to print a parameter. Without
// it a failing test would show the struct as raw bytes.
void PrintTo(const Width& width, std::ostream* out) { *out << width.name; }

// The single widths are separate bits, so that a fault can name a set of them: WIDER is 6 and
// EVERY_WIDTH is 7. A new width needs its own bit here and a place in the combined values.
enum : unsigned { AT_128 = 1, AT_256 = 2, AT_512 = 4, WIDER = AT_256 | AT_512, EVERY_WIDTH = AT_128 | WIDER };

// The last number of an entry is the encoding's added length: a {v} line of 4 bytes in the legacy
// form takes 5 bytes in VEX and 7 in EVEX. The order matters too, since
// TheWidthsWriteOneInstructionInTheirEncodings picks the entries by index.
const Width WIDTHS[] = {
    {"Sse128", AT_128, "xmm", 16, Encoding::legacy, Extension::sse, 0},
    {"Vex256", AT_256, "ymm", 32, Encoding::vex, Extension::avx, 1},
    {"Evex512", AT_512, "zmm", 64, Encoding::evex, Extension::avx512f, 3},
};

bool is_legacy(const Width& width) { return width.encoding == Encoding::legacy; }

// The row's type: the row's own at 128 bits, a wider form's beyond.
std::string row_type(const Width& width) {
    // The wider names carry the width in bits, so 32 bytes give Vaddps256 and 64 bytes give
    // Vaddps512. The same text goes into the names of the skeleton, the packed pass and the
    // clocked phases, which keeps them in agreement.
    return is_legacy(width) ? "Addps" : "Vaddps" + std::to_string(width.bytes * 8);
}

// The operands of an instruction's text, split at the commas outside its
// memory operands.
std::vector<std::string> operands_of(const std::string& operands) {
    // The list starts with one empty operand, to which characters are added, and a comma outside
    // parentheses opens the next. "(%rsi,%rax,1),%xmm0,%xmm0" therefore gives three operands, the
    // first with its two inner commas intact.
    std::vector<std::string> list(1);
    int depth = 0;
    for (const char c : operands) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0) {
            list.emplace_back();
        } else {
            list.back() += c;
        }
    }
    return list;
}

// A line's text at a width. The fixture's lines and its faults write every
// width in one text: %v0, %v1, ... for the width's registers, STEP for its
// block's bytes, ROW for the row's type, LAST for the pass the row times last
// (the scalar pass of a row, the packed pass of a wider form, which times it
// alone); and {v}addps for an instruction in the width's encoding, written in
// its VEX form: without the v and the first source, which is its destination,
// in the legacy SSE form.
std::string written_at(std::string text, const Width& width) {
    // The tokens are replaced anywhere in the text, in function keys as well as in instructions.
    // "clocked_LAST" becomes clocked_scalar at 128 bits and clocked_packed beyond, and
    // "-STEP(%rdi)" becomes "-0x20(%rdi)" at 256 bits. No value may contain its own token, or the
    // loop below would not end.
    const std::pair<std::string, std::string> tokens[] = {
        {"STEP", "0x" + hex(width.bytes)}, {"ROW", row_type(width)}, {"LAST", is_legacy(width) ? "scalar" : "packed"}};
    for (const auto& [token, value] : tokens) {
        for (std::size_t at; (at = text.find(token)) != std::string::npos;) {
            text.replace(at, token.size(), value);
        }
    }
    // One digit is enough to recognise a register, and digits after it are left where they stand,
    // so %v10 becomes %xmm10. The expression is static because it is needed for each line written
    // and is costly to build.
    static const std::regex vector_register(R"(%v([0-9]))");
    text = std::regex_replace(text, vector_register, "%" + std::string(width.reg) + "$1");
    // Tokens and registers have been replaced by now, but a line without the {v} mark keeps its
    // mnemonic and operands as given. Faults use this to put a VEX instruction in a 128-bit
    // listing.
    if (text.rfind("{v}", 0) != 0) {
        return text;
    }
    text.erase(0, 3);
    if (!is_legacy(width)) {
        return "v" + text;
    }
    const std::size_t space = text.find(' ');
    std::vector<std::string> operands = operands_of(text.substr(space + 1));
    if (operands.size() == 3) {
        // In this operand order the destination comes last and the first source just before it.
        // The legacy form has one operand for both, so they must be equal: "addps
        // (%rsi,%rax,1),%xmm0,%xmm0" loses one %xmm0. With different registers there is nothing
        // equivalent to write, and a fault that needs them must be limited to the wider widths.
        if (operands[1] != operands[2]) {
            throw std::logic_error("no legacy SSE form of " + text);
        }
        operands.erase(operands.begin() + 1);
    }
    // Instructions with two operands, such as the moves, come through unchanged except for the
    // mark, since the step above applies to three operands alone.
    std::string legacy = text.substr(0, space + 1);
    for (std::size_t k = 0; k < operands.size(); ++k) {
        legacy += (k == 0 ? "" : ",") + operands[k];
    }
    return legacy;
}

// The mark is looked for in the neutral text, because it is gone from the written one. Labels and
// padding have no mark and so keep their zero bytes, by which laid_out recognises them.
Line written_at(const Line& line, const Width& width) {
    return {line.bytes + (line.text.rfind("{v}", 0) == 0 ? width.longer : 0), written_at(line.text, width)};
}

// A fixture listed at one width, and its faults written there.
struct Listing {
    // The width is held by reference and has to outlive the listing. The tests pass entries that
    // live as long as the test program does, so a temporary Width must not be used here.
    const Width& width;
    Fixture functions;

    // Faults name keys and lines in the neutral spelling, while the listing stores them already
    // written for its width. A search has to put its text through the same conversion first, or it
    // would find nothing.
    std::string text(const std::string& neutral) const { return written_at(neutral, width); }

    std::vector<Line> lines(const std::vector<Line>& neutral) const {
        std::vector<Line> written;
        for (const Line& line : neutral) {
            written.push_back(written_at(line, width));
        }
        return written;
    }

    // A key that matches no function throws instead of being passed over. A fault with a mistyped
    // key thus ends its test with an error that names the key, not with a puzzling audit of an
    // unchanged program.
    FixtureFunction& function(const std::string& key) {
        const std::string written = text(key);
        for (FixtureFunction& f : functions) {
            if (f.key == written) {
                return f;
            }
        }
        throw std::logic_error("no fixture function " + written);
    }

    std::vector<Line>& code(const std::string& key) { return function(key).code; }

    // The comparison is with the whole text of a line, and the first match is returned. For a line
    // that occurs more than once, such as "call {now}" in the skeleton, that is the earliest one.
    // The iterator holds until the function's code is next changed.
    std::vector<Line>::iterator line(const std::string& key, const std::string& neutral) {
        std::vector<Line>& in = code(key);
        const std::string written = text(neutral);
        const auto found = std::find_if(in.begin(), in.end(), [&](const Line& l) { return l.text == written; });
        if (found == in.end()) {
            throw std::logic_error("no fixture line " + written + " in " + key);
        }
        return found;
    }
};

// The faults, each by the function and line it changes.
void replace(Listing& listing, const std::string& key, const std::string& text, const std::vector<Line>& lines) {
    // The erase returns the place after the removed line, and the new lines go in there, so they
    // take the old line's position in order. An empty list of lines simply deletes the line.
    const auto at = listing.code(key).erase(listing.line(key, text));
    const std::vector<Line> written = listing.lines(lines);
    listing.code(key).insert(at, written.begin(), written.end());
}

void insert_after(Listing& listing, const std::string& key, const std::string& text, const std::vector<Line>& lines) {
    // The place is one past the first line with this text. Code inserted after EXIT at the wider
    // widths therefore lands between the loop's branch and VZEROUPPER, where the upper halves are
    // still in use.
    const auto at = listing.line(key, text) + 1;
    const std::vector<Line> written = listing.lines(lines);
    listing.code(key).insert(at, written.begin(), written.end());
}

void insert_first(Listing& listing, const std::string& key, const Line& line) {
    // The line lands before everything else in the function, and the addresses of what follows
    // shift when the listing is laid out.
    listing.code(key).insert(listing.code(key).begin(), written_at(line, listing.width));
}

void erase_last(Listing& listing, const std::string& key, const std::string& text) {
    std::vector<Line>& code = listing.code(key);
    const std::string written = listing.text(text);
    // The search runs backwards, and the base of a reverse iterator points one past the element it
    // stands for, hence the step back by one. The line must be present, as this search does not go
    // through the throwing lookup of Listing::line.
    code.erase(std::find_if(code.rbegin(), code.rend(), [&](const Line& l) { return l.text == written; }).base() - 1);
}

void remove_function(Listing& listing, const std::string& key) {
    const std::string written = listing.text(key);
    // A key that is absent changes nothing here, in contrast to the other helpers, which look
    // their function up first.
    listing.functions.erase(std::remove_if(listing.functions.begin(), listing.functions.end(),
                                           [&](const FixtureFunction& f) { return f.key == written; }),
                            listing.functions.end());
}

// A copy of a function, as a compiler specialises one for a call site.
void add_copy(Listing& listing, const std::string& key, const std::string& copy_key, std::uint64_t address) {
    // The function is copied by value before it is added, because push_back may move the vector's
    // elements and would leave a reference dangling. The copied lines keep the placeholders of the
    // original key, so the copy's branches are written with targets in the original function.
    FixtureFunction copy = listing.function(key);
    copy.key = copy_key;
    copy.name += " [clone .constprop.0]";
    copy.address = address;
    listing.functions.push_back(copy);
}

// The lines of the packed loop, and others that the faults change.
const std::string LOAD_A = "{v}movaps (%rdi,%rax,1),%v0";
// B's block is read straight from memory, and the register that holds A's block is both first
// source and destination. That form can be written at all three widths.
const std::string OP = "{v}addps (%rsi,%rax,1),%v0,%v0";
const std::string STORE_A = "{v}movaps %v0,(%rdi,%rax,1)";
// The token becomes the block's bytes, 0x10, 0x20 or 0x40. The addition also sets the flags that
// EXIT tests, so an instruction between the two that changes flags would change the loop's
// meaning.
const std::string STEP = "add $STEP,%rax";
const std::string EXIT = "jne {packed.loop}";    // at 256 and 512 bits, VZEROUPPER follows it
// The pointers have already been moved to the ends of the buffers, and this makes the index minus
// the length in bytes. For 8 floats at 128 bits the index starts at -32, steps to -16 and then to
// 0, which ends the loop after two blocks without a compare.
const std::string BEFORE_THE_LOOP = "neg %rax";  // with the upper halves cleaned after it
// This is the scalar pass's one operation. Most of the scalar faults anchor their changes to it,
// so they land inside the loop and not beside it.
const std::string ADDSS = "addss (%rsi,%rax,4),%xmm0";

// A clocked phase of the row (the companion's): a chain, then stretches of
// passes between two counter reads, each followed by a chain.
FixtureFunction clocked_phase_of(const std::string& key, const std::string& phase, const std::string& pass,
                                 std::uint64_t address, const Width& width) {
    // One chain call serves two stretches: it follows the closing counter read of one and precedes
    // the opening read of the next, since the branch back goes to the label after the first chain.
    // The phase is given as the number that a demangled name shows for the enumerator, while the
    // pass is the key of the fixture function to call.
    return {key,
            "simdspeed::ClockedPhase simdspeed::clocked_phase<" + row_type(width) + ", (simdspeed::Phase)" + phase +
                ", simdspeed::(anonymous namespace)::TimeStampClock>(simdspeed::KernelBuffers<" + row_type(width) +
                "> const&, unsigned long, int)",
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

// A kernel that tail-calls its skeleton, which times the packed phase of an
// ADDPS-like row and, at 128 bits, its scalar phase, every loop on a 64-byte
// line; at 256 and 512 bits the packed pass leaves by VZEROUPPER. And the
// clocked phases of the same row.
Listing clean_listing(const Width& width) {
    // The two shapes differ in more than the encoding. At 128 bits there is a scalar pass, a
    // second timed interval and a second clocked phase, and the kernel takes two results. The
    // wider forms have one of each and a VZEROUPPER after the loop.
    const bool legacy = is_legacy(width);
    const Line align = {0, "align"};
    const std::string row = row_type(width);
    Listing listing{width, {}};
    Fixture& f = listing.functions;
    // The kernel loads 0x3e8, which is 1000 and the pass count that expectation_at states, and
    // jumps instead of calling. The two numbers have to change together, as the pass-count faults
    // rely on the clean program agreeing.
    f.push_back({"kernel",
                 legacy ? "simdspeed::bench_addps(unsigned long, double&, double&)"
                        : "simdspeed::bench_vaddps_" + std::string(width.reg) + "(unsigned long, double&)",
                 0x1000,
                 {{5, "mov $0x3e8,%esi"}, {5, "jmp {run}"}}});
    // The skeleton fills the buffers, reads the timer, repeats the packed pass and reads the timer
    // again. The fill stands before the first read, so the interval holds nothing but the loop
    // that calls the pass.
    f.push_back({"run",
                 legacy ? "void simdspeed::run_kernel<Addps, simdspeed::AlignedBuffer>(unsigned long, int, double&, "
                          "double&)"
                        : "void simdspeed::run_packed_kernel<" + row +
                              ", simdspeed::AlignedBuffer>(unsigned long, int, double&, simdspeed::PhaseGate)",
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
                  {5, "call {now}"}}});
    // The scalar phase has its own pair of timer reads and its own fill, which makes four reads in
    // all at 128 bits. Faults depend on this order: erase_last on "call {now}" takes the scalar
    // phase's closing read first, and a replaced "align" is the packed phase's.
    if (legacy) {
        f.back().code.insert(f.back().code.end(), {{5, "call {fill}"},
                                                   {5, "call {now}"},
                                                   {5, "mov $0x3e8,%ebx"},
                                                   align,
                                                   {0, "scalar:"},
                                                   {3, "mov %rbp,%rdi"},
                                                   {5, "call {scalar}"},
                                                   {3, "sub $0x1,%ebx"},
                                                   {2, "jne {run.scalar}"},
                                                   {5, "call {now}"}});
    }
    // The epilogue goes on last, so that it follows the closing timer read whether or not a scalar
    // phase was added before it.
    f.back().code.insert(f.back().code.end(), {{1, "pop %rbx"}, {1, "ret"}});
    // The minimal loop: one index, counting bytes up to zero against the
    // buffers' ends.
    f.push_back({"packed",
                 "void simdspeed::packed_pass<" + row + ">(float*, float*, unsigned long)",
                 0x2000,
                 listing.lines({{3, "test %rdx,%rdx"},
                                {2, "je {packed.end}"},
                                {4, "shl $0x2,%rdx"},
                                {3, "add %rdx,%rdi"},
                                {3, "add %rdx,%rsi"},
                                {3, "mov %rdx,%rax"},
                                {3, BEFORE_THE_LOOP},
                                align,
                                {0, "loop:"},
                                {4, LOAD_A},
                                {4, OP},
                                {4, STORE_A},
                                {4, STEP},
                                {2, EXIT}})});
    // The instruction goes between the loop's branch and the "end" label. The early exit for an
    // empty buffer jumps past it, which is in order because that path has touched no vector
    // register.
    if (!legacy) {
        f.back().code.push_back({3, "vzeroupper"});
    }
    f.back().code.insert(f.back().code.end(), {{0, "end:"}, {1, "ret"}});
    // The scalar pass counts elements up from zero and compares, unlike the packed loop. For 3
    // elements it runs with index 0, 1 and 2 and leaves when the index reaches %rdx. An empty
    // buffer is turned away before the loop, whose test comes at its end.
    if (legacy) {
        f.push_back({"scalar",
                     "void simdspeed::scalar_pass<Addps>(float*, float*, unsigned long)",
                     0x2100,
                     {{3, "test %rdx,%rdx"},
                      {2, "je {scalar.end}"},
                      {2, "xor %eax,%eax"},
                      align,
                      {0, "loop:"},
                      {5, "movss (%rdi,%rax,4),%xmm0"},
                      {5, ADDSS},
                      {5, "movss %xmm0,(%rdi,%rax,4)"},
                      {4, "add $0x1,%rax"},
                      {3, "cmp %rax,%rdx"},
                      {2, "ja {scalar.loop}"},
                      {0, "end:"},
                      {1, "ret"}}});
    }
    // The timer, the fill and the main program have next to no body, because what counts here is
    // that calls to them resolve to functions with these names. They stand at addresses of their
    // own, well clear of the passes.
    f.push_back({"now", "simdspeed::HighResolutionTimer::now()", 0x3000, {{1, "ret"}}});
    f.push_back({"fill", "simdspeed::TestDataGenerator::next_block(void*)", 0x3100, {{1, "ret"}}});
    f.push_back({"main", "main", 0x3200, {{5, "call {kernel}"}, {1, "ret"}}});
    // The clean program never calls this entry. It is the target for faults that put a call into a
    // pass.
    f.push_back({"sqrtf", "sqrtf@plt", 0x3300, {{6, "jmp *0x2fe2(%rip)"}}});
    // The clocked phases call the same passes as the skeleton, by key, so a fault in a pass is
    // seen from both programs. A fault meant for the stretches must change the clocked function
    // instead.
    f.push_back(clocked_phase_of("clocked_packed", "0", "packed", 0x4000, width));
    if (legacy) {
        f.push_back(clocked_phase_of("clocked_scalar", "1", "scalar", 0x4100, width));
    }
    // The chain: the counter around additions to one register.
    f.push_back({"chain",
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
                  {1, "ret"}}});
    // A clocked phase calls this after the chain that closes a stretch, so the call lies outside
    // the two counter reads.
    f.push_back(
        {"add_stretch", "simdspeed::add_stretch(simdspeed::ClockedPhase&, int, unsigned long)", 0x4300, {{1, "ret"}}});
    return listing;
}

// What the audit reads the listing's row by: a row's entry at 128 bits, a
// wider form's beyond.
RowExpectation expectation_at(const Width& width) {
    // These values describe the clean program and must be kept in step with clean_listing. Some
    // faults leave the program alone and change a value here instead, which gives the same
    // disagreement between the row and its code.
    RowExpectation row;
    row.block_bytes = width.bytes;
    row.encoding = width.encoding;
    row.buffer_count = 2;
    row.extension = width.extension;
    row.pass_count = 1000;
    if (is_legacy(width)) {
        row.kernel = "bench_addps";
        row.packed_instruction = "addps";
        row.scalar_shows = {"^addss "};
        row.scalar_work = {"addss"};
        // The three numbers are the operations, reads and writes of one iteration. The clean loop
        // makes one ADDSS, reads A with the load and B through the addition's memory operand, and
        // writes A once, hence 1, 2 and 1.
        row.scalar_step = {1, 2, 1};
    } else {
        row.kernel = "bench_vaddps_" + std::string(width.reg);
        row.packed_instruction = "vaddps";
        row.block_move = "vmovaps";
        // A wider form times its packed pass alone, so one phase is expected. The number is also
        // what HasItsPassesFoundFromItsKernel hands to find_row_code.
        row.timed_phases = 1;
    }
    return row;
}

// The fixture goes through the same parser as real objdump output, by way of a string stream, so
// the listing has to keep that format's layout.
Disassembly parse(const std::string& objdump_output) {
    std::istringstream text(objdump_output);
    return Disassembly::parse(text);
}

// Every check, the report's own of its control state included: the fixture
// is a report as much as a companion.
Findings audit(const Fixture& fixture, const RowExpectation& row) {
    // The program is parsed once and given to all three audits, whose findings are joined in one
    // list. A fault may be found by several of them, and a clean program has to leave the list
    // empty.
    const Disassembly program = parse(objdump_text(fixture));
    Findings findings = audit_row(program, row);
    const Findings sets = audit_instruction_sets(program, {row});
    findings.insert(findings.end(), sets.begin(), sets.end());
    const Findings control = audit_report_control_state(program);
    findings.insert(findings.end(), control.begin(), control.end());
    return findings;
}

// The check's name in front of each message tells which check fired, which is what a reader needs
// when a fault is reported by another check than expected.
std::string described(const Findings& findings) {
    std::string text;
    for (const Finding& finding : findings) {
        text += "[" + finding.check + "] " + finding.message + "\n";
    }
    return text;
}

TEST(AuditFixture, TheWidthsWriteOneInstructionInTheirEncodings) {
    const Line line = {4, "{v}addps 0x10(%rsi,%rax,1),%v1,%v1"};
    EXPECT_EQ(written_at(line, WIDTHS[0]).text, "addps 0x10(%rsi,%rax,1),%xmm1");
    EXPECT_EQ(written_at(line, WIDTHS[1]).text, "vaddps 0x10(%rsi,%rax,1),%ymm1,%ymm1");
    EXPECT_EQ(written_at(line, WIDTHS[2]).text, "vaddps 0x10(%rsi,%rax,1),%zmm1,%zmm1");
    EXPECT_EQ(written_at(line, WIDTHS[2]).bytes, 7);
    // This covers what the lines above do not: a register with two digits, a token behind a minus
    // sign, and the overload that takes bare text.
    EXPECT_EQ(written_at("{v}movaps %v10,-STEP(%rdi)", WIDTHS[1]), "vmovaps %ymm10,-0x20(%rdi)");
    // Three different registers cannot be written with a shared destination, so the conversion
    // must refuse at 128 bits and not quietly write another instruction.
    EXPECT_THROW(written_at("{v}addps %v2,%v1,%v0", WIDTHS[0]), std::logic_error) << "no legacy SSE form";
}

// The clean program at each width.
class CleanListing : public ::testing::TestWithParam<Width> {};

TEST_P(CleanListing, PassesEveryCheck) {
    // All fault tests rest on this one. If the clean program already had a finding, a fault could
    // appear to be reported without having caused it.
    const Listing listing = clean_listing(GetParam());
    const Findings findings = audit(listing.functions, expectation_at(GetParam()));
    EXPECT_TRUE(findings.empty()) << described(findings) << objdump_text(listing.functions);
}

// The companion's code that sets the control state around a phase, called
// through the workload outside the stretches, passes every check of a row; in
// the report's own code it is a finding wherever it is.
TEST_P(CleanListing, SetsTheControlStateOutsideTheTimedCodeInTheCompanionAlone) {
    Listing listing = clean_listing(GetParam());
    // The function both reads and writes the control register and is reached through indirect
    // calls alone, so its address just has to be free. 0x4400 follows the last function of the
    // clean program.
    listing.functions.push_back({"flush", "simdspeed::(anonymous namespace)::flush_subnormals()", 0x4400,
                                 {{5, "stmxcsr -0x4(%rsp)"}, {4, "mov -0x4(%rsp),%eax"}, {5, "or $0x8040,%eax"},
                                  {4, "mov %eax,-0x8(%rsp)"}, {5, "ldmxcsr -0x8(%rsp)"}, {1, "ret"}}});
    // The two indirect calls stand before the first chain and after add_stretch. Both places are
    // outside the counter reads, so neither call is work in a stretch.
    insert_after(listing, "clocked_packed", "push %rbx", {{2, "call *%rax"}});
    insert_after(listing, "clocked_packed", "call {add_stretch}", {{3, "call *0x8(%rbx)"}});
    const Disassembly program = parse(objdump_text(listing.functions));
    const RowExpectation row = expectation_at(GetParam());
    // The two audits are run separately here and not through audit, because that would add the
    // report's own check, which is expected to find something in this program.
    Findings findings = audit_row(program, row);
    const Findings sets = audit_instruction_sets(program, {row});
    findings.insert(findings.end(), sets.begin(), sets.end());
    EXPECT_TRUE(findings.empty()) << described(findings);
    const Findings report = audit_report_control_state(program);
    // There is one finding for the read and one for the write, in the order of the listing. The
    // plain loads, stores and the OR between them must not count.
    ASSERT_EQ(report.size(), 2u) << described(report);
    EXPECT_NE(report[0].message.find("stmxcsr"), std::string::npos) << described(report);
    EXPECT_NE(report[1].message.find("ldmxcsr"), std::string::npos) << described(report);
}

TEST_P(CleanListing, HasItsPassesFoundFromItsKernel) {
    const Disassembly program = parse(objdump_text(clean_listing(GetParam()).functions));
    const RowExpectation row = expectation_at(GetParam());
    // The passes are located from the kernel's name alone, by way of its jump to the skeleton. The
    // addresses compared below are those that clean_listing gives the two passes, so moving a pass
    // means changing them here.
    Findings findings;
    const RowCode code = find_row_code(program, row.kernel, findings, row.timed_phases);
    EXPECT_TRUE(findings.empty()) << described(findings);
    ASSERT_EQ(code.packed_passes.size(), 1u);
    EXPECT_EQ(code.packed_passes[0]->address, 0x2000u);
    if (is_legacy(GetParam())) {
        ASSERT_EQ(code.scalar_passes.size(), 1u);
        EXPECT_EQ(code.scalar_passes[0]->address, 0x2100u);
        EXPECT_EQ(code.timed_branches.size(), 2u) << "the two loops that repeat the passes";
    } else {
        EXPECT_TRUE(code.scalar_passes.empty());
        EXPECT_EQ(code.timed_branches.size(), 1u) << "the loop that repeats the packed pass";
    }
}

TEST_P(CleanListing, HasItsRegistersMatchedByTheirWholeNames) {
    // %v1 in the destination, %v10 and %v11 used between the instruction and
    // its store: A is still the destination. (The copy makes the loop more
    // than the minimal one, and only that is found.)
    Listing listing = clean_listing(GetParam());
    // Each replacement looks up the clean line by its exact text, so the lines must be changed one
    // by one while their original wording is still in the listing.
    replace(listing, "packed", LOAD_A, {{4, "{v}movaps (%rdi,%rax,1),%v1"}});
    // The name %xmm10 begins with %xmm1. Matched by its beginning, the copy would look like a use
    // or overwrite of the destination between the operation and its store.
    replace(listing, "packed", OP, {{4, "{v}addps (%rsi,%rax,1),%v1,%v1"}, {5, "{v}movaps %v10,%v11"}});
    replace(listing, "packed", STORE_A, {{4, "{v}movaps %v1,(%rdi,%rax,1)"}});
    Findings findings = audit(listing.functions, expectation_at(GetParam()));
    // The findings of the minimal-loop check are moved to the end and counted as expected. There
    // must be at least one, and after they are erased none may remain, so the destination check in
    // particular has to be silent.
    const auto minimal = std::remove_if(findings.begin(), findings.end(),
                                        [](const Finding& f) { return f.check == check::minimal_loop.name; });
    EXPECT_NE(minimal, findings.end()) << "the copy is found as a departure from the minimal loop";
    findings.erase(minimal, findings.end());
    EXPECT_TRUE(findings.empty()) << described(findings);
}

TEST_P(CleanListing, HasTheMinimalLoopWhicheverRegistersTheCompilerChose) {
    Listing listing = clean_listing(GetParam());
    // Bases, index and vector register are all changed, consistently through load, operation,
    // store and step. The loop keeps its shape, so a check that looked for fixed register names
    // would fail this test.
    replace(listing, "packed", LOAD_A, {{5, "{v}movaps (%r9,%r11,1),%v7"}});
    replace(listing, "packed", OP, {{5, "{v}addps (%r8,%r11,1),%v7,%v7"}});
    replace(listing, "packed", STORE_A, {{5, "{v}movaps %v7,(%r9,%r11,1)"}});
    replace(listing, "packed", STEP, {{4, "add $STEP,%r11"}});
    // One line becomes three, which lengthens the code before the loop. The "align" directive
    // takes up the difference, and the loop still starts on its 64-byte line.
    replace(listing, "packed", "mov %rdx,%rax",
            {{3, "lea (%rdi,%rdx,1),%r9"}, {3, "lea (%rsi,%rdx,1),%r8"}, {3, "mov %rdx,%r11"}});
    replace(listing, "packed", BEFORE_THE_LOOP, {{3, "neg %r11"}});
    const Findings findings = audit(listing.functions, expectation_at(GetParam()));
    EXPECT_TRUE(findings.empty()) << described(findings);
}

TEST_P(CleanListing, TakesItsBuffersInRcxAndRdxOnWindows) {
    Listing listing = clean_listing(GetParam());
    // The calling convention changes in both places where it shows: the kernel passes the count in
    // %edx instead of %esi, and the packed pass receives A in %rcx, B in %rdx and the length in
    // %r8.
    replace(listing, "kernel", "mov $0x3e8,%esi", {{5, "mov $0x3e8,%edx"}});
    replace(listing, "packed", "test %rdx,%rdx", {{3, "test %r8,%r8"}});
    replace(listing, "packed", "shl $0x2,%rdx", {{4, "shl $0x2,%r8"}});
    replace(listing, "packed", "add %rdx,%rdi", {{3, "add %r8,%rcx"}});
    // %rdx now holds B, where it held the length before, so the lines that used it as the length
    // have to be changed as well. One left behind would mix the two meanings.
    replace(listing, "packed", "add %rdx,%rsi", {{3, "add %r8,%rdx"}});
    replace(listing, "packed", "mov %rdx,%rax", {{3, "mov %r8,%rax"}});
    replace(listing, "packed", LOAD_A, {{4, "{v}movaps (%rcx,%rax,1),%v0"}});
    replace(listing, "packed", OP, {{4, "{v}addps (%rdx,%rax,1),%v0,%v0"}});
    replace(listing, "packed", STORE_A, {{4, "{v}movaps %v0,(%rcx,%rax,1)"}});
    const RowExpectation row = expectation_at(GetParam());
    std::string text = objdump_text(listing.functions);
    // The same instructions are audited first under the Linux header and must be refused there.
    // That shows the acceptance further down comes from the format's name and not from a check
    // that ignores the registers.
    EXPECT_FALSE(audit_row(parse(text), row).empty()) << "rcx and rdx are no buffers on Linux";
    // Twelve is the length of "elf64-x86-64". The rest of the text stays as it is, so the format's
    // name is the one difference between the two audits.
    text.replace(text.find("elf64-x86-64"), 12, "pei-x86-64");
    const Findings findings = audit_row(parse(text), row);
    EXPECT_TRUE(findings.empty()) << described(findings);
}

INSTANTIATE_TEST_SUITE_P(Widths, CleanListing, ::testing::ValuesIn(WIDTHS),
                         [](const ::testing::TestParamInfo<Width>& info) { return std::string(info.param.name); });

// A case ties one change to one check and the widths where it makes sense. FAULTS holds them,
// every_fault_at_its_widths multiplies them by their widths, and the last AuditFixture test uses
// the same table to see that no registered check lacks a case.
struct FaultCase {
    // The name becomes part of a test's name and has to be unique in the table and limited to
    // letters and digits.
    const char* name;
    Check check;       // the check that must report it
    unsigned widths;   // those it is shown at: every width it applies to
    // The function gets both sides of the comparison. Most cases change the listing, while some,
    // such as a missing kernel or a wrong step, are made by changing what the row expects.
    std::function<void(Listing&, RowExpectation&)> inject;
    const char* says = "";  // what its message must say, where the check finds several faults
};

// Whether the audit of the faulty fixture reports the fault by its check.
::testing::AssertionResult reported(const FaultCase& fault, const Fixture& fixture, const RowExpectation& row) {
    // The check's name and the words must be found in the same finding. Findings of other checks
    // are allowed, since one fault often breaks several rules at once, as a call in the packed
    // loop would.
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

// The faults, each written once for every width it is shown at (written_at
// writes its lines out there).
const FaultCase FAULTS[] = {
    // Finding the row's code, and its pass count.
    {"KernelMissing", check::kernel_found, EVERY_WIDTH,
     [](Listing&, RowExpectation& row) { row.kernel = "bench_vsubps"; }},
    {"ScalarPhaseNotTimed", check::timed_phases, AT_128,
     [](Listing& l, RowExpectation&) {
         // Without the two reads around the scalar phase.
         erase_last(l, "run", "call {now}");
         // Each call removes the last read that is left, so the second takes the one that opened
         // the scalar phase. The packed phase keeps its pair and stays a proper interval.
         erase_last(l, "run", "call {now}");
     }},
    {"TimingAScalarPhaseToo", check::timed_phases, WIDER,
     [](Listing& l, RowExpectation&) {
         // The two reads go in before the packed phase's closing read, which turns two reads into
         // four. They pair up as two intervals, where a wider form may have one.
         insert_after(l, "run", "jne {run.packed}", {{5, "call {now}"}, {5, "call {now}"}});
     },
     "does not time one packed phase alone"},
    {"IntervalNeverEnds", check::timed_phases, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { erase_last(l, "run", "call {now}"); }},
    {"FillTimed", check::only_passes_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "call {packed}", {{5, "call {fill}"}}); }},
    {"IndirectCallTimed", check::only_passes_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "call {LAST}", {{2, "call *%rax"}}); }},
    {"PassRemoved", check::only_passes_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "run", "call {packed}", {{5, "nopl 0x0(%rax,%rax,1)"}}); }},
    {"WorkInTheInterval", check::only_passes_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // A division and a store are inserted beside the pass in the timed loop. LAST picks the
         // loop of the last phase, so at 128 bits the scalar interval is the one tried.
         insert_after(l, "run", "call {LAST}", {{4, "divss (%rbp),%xmm3"}, {4, "movss %xmm3,(%rbp)"}});
     }},
    {"VectorWorkInTheInterval", check::only_passes_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "call {packed}", {{4, "{v}movaps %v1,(%rbp)"}}); }},
    {"SpecialisedSkeleton", check::one_skeleton_copy, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { add_copy(l, "run", "run2", 0x1400); }},
    {"PassCalledUntimed", check::every_pass_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "push %rbx", {{5, "call {packed}"}}); }},
    {"HalfThePasses", check::pass_count, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "kernel", "mov $0x3e8,%esi", {{5, "mov $0x1f4,%esi"}}); },
     "does not hand its skeleton 1000 passes"},
    {"PassCountFromElsewhere", check::pass_count, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "kernel", "mov $0x3e8,%esi", {{3, "mov %ebx,%esi"}}); },
     "comes from mov %ebx,%esi"},
    // The packed pass: its instruction, its moves, A and B.
    {"RowInstructionMissing", check::row_instruction, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "packed", OP, {{4, "{v}subps (%rsi,%rax,1),%v0,%v0"}}); }},
    {"TwoStoresPerInstruction", check::one_per_block_store, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", STORE_A, {{5, "{v}movaps %v0,STEP(%rdi,%rax,1)"}}); }},
    {"UnalignedLoad", check::aligned_moves, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "packed", LOAD_A, {{4, "{v}movups (%rdi,%rax,1),%v0"}}); }},
    {"UnalignedStore", check::aligned_moves, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "packed", STORE_A, {{4, "{v}movups %v0,(%rdi,%rax,1)"}}); }},
    {"BInTheDestination", check::a_is_destination, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // The sources are exchanged but the store still goes into A. An addition gives the same
         // sum either way, so the order of the operands is what has to give the fault away.
         replace(l, "packed", LOAD_A, {{4, "{v}movaps (%rsi,%rax,1),%v0"}});
         replace(l, "packed", OP, {{4, "{v}addps (%rdi,%rax,1),%v0,%v0"}});
     }},
    {"AAndBSwappedThroughout", check::a_is_destination, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // With the store changed as well, the loop is consistent in itself and merely treats B as
         // A. It can be told apart by which argument register each buffer arrives in.
         replace(l, "packed", LOAD_A, {{4, "{v}movaps (%rsi,%rax,1),%v0"}});
         replace(l, "packed", OP, {{4, "{v}addps (%rdi,%rax,1),%v0,%v0"}});
         replace(l, "packed", STORE_A, {{4, "{v}movaps %v0,(%rsi,%rax,1)"}});
     }},
    {"ResultStoredElsewhere", check::a_is_destination, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "packed", STORE_A, {{4, "{v}movaps %v0,(%rsi,%rax,1)"}}); },
     "not stored into A"},
    {"FirstSourceNotAsBlock", check::a_is_destination, WIDER,
     // B's block added to another register than the one A's block was loaded
     // into, whose value the result replaces: only the VEX and EVEX forms name
     // a first source apart from the destination.
     [](Listing& l, RowExpectation&) { replace(l, "packed", OP, {{4, "{v}addps (%rsi,%rax,1),%v1,%v0"}}); },
     "A's block is not the destination operand"},
    // The minimal loop.
    {"LoopInTheLegacyShape", check::minimal_loop, WIDER,
     [](Listing& l, RowExpectation&) { replace(l, "packed", OP, {{4, "{v}addps (%rsi,%rax,1),%v1,%v0"}}); },
     "is not the minimal loop"},
    {"RegisterOperandInsteadOfMemory", check::minimal_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // B's block is loaded in its own instruction and then added from a register. The result
         // is the same, with five instructions and a branch of work where four and a branch would
         // do.
         replace(l, "packed", OP, {{4, "{v}movaps (%rsi,%rax,1),%v1"}, {3, "{v}addps %v1,%v0,%v0"}});
     },
     "is not the minimal loop"},
    {"SecondInductionRegister", check::minimal_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // A's pointer advanced beside the index, as a compiler left to itself may do.
         replace(l, "packed", LOAD_A, {{3, "{v}movaps (%rdi),%v0"}});
         // The pointer is advanced before the store, so the store reaches back by one block to hit
         // the address that was loaded. At 128 bits that is 0x10 forward and -0x10 in the operand.
         replace(l, "packed", STORE_A, {{4, "add $STEP,%rdi"}, {4, "{v}movaps %v0,-STEP(%rdi)"}});
     },
     "a second induction register"},
    {"LeaInTheLoop", check::minimal_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // The address is computed into a register first and the load goes through that, so the
         // load no longer uses the index itself although it reads the same block.
         replace(l, "packed", LOAD_A, {{4, "lea (%rdi,%rax,1),%rdx"}, {3, "{v}movaps (%rdx),%v0"}});
     },
     "a lea"},
    {"OperandNotThroughTheIndex", check::minimal_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "packed", OP, {{5, "{v}addps STEP(%rsi,%rax,1),%v0,%v0"}}); },
     "not addressed as (base, %rax)"},
    {"InstructionBeyondTheMinimalLoop", check::minimal_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", OP, {{3, "{v}mulps %v1,%v0,%v0"}}); },
     "is not the minimal loop"},
    {"StepOfAnotherWidth", check::minimal_loop, EVERY_WIDTH,
     [](Listing&, RowExpectation& row) { row.block_bytes *= 2; },  // the loop steps by half the block's bytes
     "is not the minimal loop"},
    {"StepOfTheLegacyWidth", check::minimal_loop, WIDER,
     [](Listing& l, RowExpectation&) { replace(l, "packed", STEP, {{4, "add $0x10,%rax"}}); },
     "is not the minimal loop"},
    {"StepOfTwoBlocks", check::minimal_loop, EVERY_WIDTH,
     [](Listing&, RowExpectation& row) { row.block_bytes /= 2; },  // the loop steps by twice the block's bytes
     "is not the minimal loop"},
    {"CompareAndBranchInsteadOfTheFlags", check::minimal_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", STEP, {{3, "cmp %rdx,%rax"}}); },
     "is not the minimal loop"},
    {"TwoLoopsInThePass", check::minimal_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", EXIT, {{2, EXIT}}); },
     "2 loops in the packed pass"},
    {"PrefetchInThePackedLoop", check::minimal_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", OP, {{5, "prefetcht0 0x40(%rsi,%rax,1)"}}); },
     "is not the minimal loop"},
    // The scalar pass, which a row has and a wider form has not.
    {"ScalarOperationMissing", check::scalar_operation, AT_128,
     [](Listing& l, RowExpectation&) { replace(l, "scalar", ADDSS, {{5, "subss (%rsi,%rax,4),%xmm0"}}); }},
    {"ScalarOperationForbidden", check::scalar_operation, AT_128,
     [](Listing& l, RowExpectation& row) {
         // The pattern is anchored to the start of the instruction, like the one in scalar_shows.
         // The clean loop has nothing that matches it.
         row.scalar_never_shows = {"^rcp"};
         // The ADDSS stays in place, so the required operation is still shown and the forbidden
         // one is the sole reason for the finding.
         insert_after(l, "scalar", ADDSS, {{4, "rcpss %xmm0,%xmm0"}});
     }},
    {"ScalarPassVectorised", check::scalar_only, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{4, "addps (%rsi,%rax,4),%xmm0"}}); }},
    {"PrefetchInAScalarStep", check::claimed_only, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{5, "prefetcht0 0x40(%rsi,%rax,4)"}}); },
     "prefetcht0"},
    {"ForeignOperationInAScalarStep", check::claimed_only, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{4, "mulss %xmm1,%xmm0"}}); },
     "mulss"},
    {"SecondOperationInAScalarStep", check::one_step_per_iteration, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{4, "addss %xmm1,%xmm0"}}); },
     "makes 2 operations, 2 reads and 1 writes"},
    {"SpareLoadInAScalarStep", check::one_step_per_iteration, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{5, "movss 0x4(%rsi,%rax,4),%xmm1"}}); },
     "makes 1 operations, 3 reads and 1 writes"},
    {"SpareStoreInAScalarStep", check::one_step_per_iteration, AT_128,
     [](Listing& l, RowExpectation&) {
         // The extra store writes to an address in B and adds no operation and no read, so the
         // counts differ from the expected 1, 2 and 1 in the writes alone.
         insert_after(l, "scalar", "movss %xmm0,(%rdi,%rax,4)", {{5, "movss %xmm0,0x4(%rsi,%rax,4)"}});
     },
     "makes 1 operations, 2 reads and 2 writes"},
    {"UnrolledScalarLoop", check::one_step_per_iteration, AT_128,
     [](Listing& l, RowExpectation&) {
         // A second element is loaded, added and stored at offset 4 within the same iteration. The
         // step now holds 2 operations, 4 reads and 2 writes, all in the same proportion as one
         // proper step.
         insert_after(l, "scalar", "movss %xmm0,(%rdi,%rax,4)",
                      {{6, "movss 0x4(%rdi,%rax,4),%xmm1"}, {6, "addss 0x4(%rsi,%rax,4),%xmm1"},
                       {6, "movss %xmm1,0x4(%rdi,%rax,4)"}});
     },
     "unrolled? "},
    // Calls and placement.
    {"CallInThePass", check::no_call_in_pass, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", "test %rdx,%rdx", {{5, "call {sqrtf}"}}); }},
    {"CallInTheScalarPass", check::no_call_in_pass, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{5, "call {sqrtf}"}}); }},
    {"PassLoopOffItsLine", check::loop_on_line, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "packed", "align", {{8, "nopl 0x0(%rax,%rax,1)"}}); }},
    {"TimedLoopOffItsLine", check::loop_on_line, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "run", "align", {{8, "nopl 0x0(%rax,%rax,1)"}}); }},
    {"BranchCrossesAHalfLine", check::branch_in_half_line, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", STEP, {{0, "fill to 31"}}); }},
    {"BranchEndsOnAHalfLine", check::branch_in_half_line, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", STEP, {{0, "fill to 30"}}); }},
    {"PaddingInALoop", check::no_padding_in_loop, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", STORE_A, {{1, "nop"}}); }},
    // VZEROUPPER on every way out.
    {"LeavingWithTheUpperHalvesDirty", check::clean_upper_state, WIDER,
     [](Listing& l, RowExpectation&) { replace(l, "packed", "vzeroupper", {{3, "nop"}}); }, "dirty on a way out: ret"},
    {"AWayOutPastVzeroupper", check::clean_upper_state, WIDER,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", EXIT, {{2, "jb {packed.end}"}}); },
     "dirty on a way out: ret"},
    {"DirtiedAgainAfterVzeroupper", check::clean_upper_state, WIDER,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", "vzeroupper", {{3, "{v}movaps %v0,%v1"}}); },
     "dirty on a way out: ret"},
    {"CallingWithTheUpperHalvesDirty", check::clean_upper_state, WIDER,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", EXIT, {{5, "call {sqrtf}"}}); },
     "dirty on a way out: call"},
    {"TailCallWithTheUpperHalvesDirty", check::clean_upper_state, WIDER,
     [](Listing& l, RowExpectation&) { replace(l, "packed", "vzeroupper", {{5, "jmp {now}"}}); },
     "dirty on a way out: jmp"},
    {"UpperHalvesDirtiedInARow", check::clean_upper_state, AT_128,
     // A 256-bit instruction in a row's pass, which leaves by no VZEROUPPER.
     [](Listing& l, RowExpectation&) {
         // The instruction is written with %ymm1 outright, not with a %v register, since that
         // would come out as %xmm1 at this width. It stands before the loop, and the state it
         // leaves behind lasts until the return.
         insert_after(l, "packed", BEFORE_THE_LOOP, {{4, "vxorps %ymm1,%ymm1,%ymm1"}});
     },
     "dirty on a way out: ret"},
    // The instruction sets of the row's code, and of the program's.
    {"VexEncoded", check::legacy_encoding, AT_128,
     [](Listing& l, RowExpectation&) { replace(l, "packed", OP, {{4, "vaddps (%rsi,%rax,1),%xmm0,%xmm0"}}); }},
    {"VexOrEvexOutsideItsRows", check::legacy_encoding, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_first(l, "main", {4, "vmovaps %v0,%v1"}); }, "VEX or EVEX: vmovaps"},
    {"LaterExtension", check::no_extension_outside_the_table, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{5, "popcnt %rax,%rcx"}}); }},
    {"FmaInThePass", check::no_extension_outside_the_table, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", BEFORE_THE_LOOP, {{5, "vfmadd231ps %v1,%v2,%v0"}}); },
     "vfmadd231ps"},
    {"ExtensionTheRowDoesNotNeed", check::extension_in_its_rows, EVERY_WIDTH,
     // AVX in an SSE row, AVX2 in an AVX form, AVX-512BW in an AVX-512F one.
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", BEFORE_THE_LOOP, {{4, "vpsadbw %v1,%v0,%v0"}}); },
     "outside its rows: vpsadbw"},
    {"Sse3OutsideTheSse3Rows", check::extension_in_its_rows, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", OP, {{4, "movsldup %xmm0,%xmm0"}}); }},
    {"Sse3InCodeOfTheProgram", check::extension_in_its_rows, AT_128,
     [](Listing& l, RowExpectation& row) {
         // Raising the row's extension allows SSE3 in the row's own code, so a finding must come
         // from the instruction's place in the main program.
         row.extension = Extension::sse3;  // allowed in the row's own code, not in main's
         insert_first(l, "main", {4, "haddps %xmm1,%xmm0"});
     }},
    {"ZmmInA256BitForm", check::extension_in_its_rows, AT_512,
     [](Listing&, RowExpectation& row) { row.extension = Extension::avx; }, "avx512f outside its rows"},
    {"AesInARow", check::rows_instruction_set, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{5, "aesenc %xmm1,%xmm0"}}); },
     "not in the baseline: aesenc"},
    {"Sse4aInARow", check::rows_instruction_set, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{5, "extrq $0x8,$0x0,%xmm0"}}); },
     "not in the baseline: extrq"},
    {"Sse3InAnSse2Row", check::rows_instruction_set, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, {{4, "haddps %xmm1,%xmm0"}}); },
     "not in the baseline: haddps"},
    {"LegacySseInThePass", check::rows_instruction_set, WIDER,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", BEFORE_THE_LOOP, {{3, "addps %xmm1,%xmm0"}}); },
     "a legacy SSE instruction in"},
    {"LegacySseInTheSkeleton", check::rows_instruction_set, WIDER,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "push %rbx", {{3, "movaps %xmm0,%xmm1"}}); },
     "a legacy SSE instruction in"},
    {"UnknownVexInThePass", check::rows_instruction_set, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", BEFORE_THE_LOOP, {{5, "vfrobnicate %v1,%v0"}}); },
     "not known as AVX"},
    // The core clock: none in the kernel's intervals, every chain outside the
    // stretches and passes of the clocked phases.
    {"ChainWrittenOutInTheInterval", check::no_chain_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // Four equal additions to one register repeat the body of the chain's loop, without any
         // call that could be recognised by its name.
         insert_after(l, "run", "call {packed}", std::vector<Line>(4, {4, "add $0x1,%rcx"}));
     },
     "the clock in a timed interval: add $0x1,%rcx"},
    {"CounterReadInTheInterval", check::no_chain_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "call {LAST}", {{2, "rdtsc"}}); },
     "the clock in a timed interval: rdtsc"},
    {"ChainCalledInTheInterval", check::no_chain_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "call {LAST}", {{5, "call {chain}"}}); },
     "time_clock_chain"},
    {"NoClockedPhase", check::clocked_phases_found, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { remove_function(l, "clocked_packed"); }, "times its packed pass in stretches"},
    {"NoClockedScalarPhase", check::clocked_phases_found, AT_128,
     [](Listing& l, RowExpectation&) { remove_function(l, "clocked_scalar"); }, "times its scalar pass in stretches"},
    {"ClockedPhaseOfAnotherRow", check::clocked_phases_found, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // This is a reference into the listing, so the change below renames the function in
         // place.
         std::string& name = l.function("clocked_packed").name;
         // The first template argument is replaced together with the bracket and the comma around
         // it. The second mention of the row, inside KernelBuffers, is followed by a closing
         // bracket and so is not the one found. The phase itself stays complete but belongs to
         // another row.
         name.replace(name.find(l.text("<ROW,")), l.text("<ROW,").size(), "<Subps,");
     },
     "times its packed pass in stretches"},
    {"FillInAStretch", check::only_passes_in_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "clocked_packed", "call {packed}", {{5, "call {fill}"}}); },
     "a stretch calls simdspeed::TestDataGenerator::next_block"},
    {"WorkInAStretch", check::only_passes_in_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "clocked_LAST", "call {LAST}", {{4, "movss %xmm3,(%rbp)"}}); },
     "work in a stretch besides the pass"},
    {"VectorWorkInAStretch", check::only_passes_in_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // The store uses the width's own register, so at each width the instruction is one of
         // that width's packed encoding and not the scalar move of the case before.
         insert_after(l, "clocked_packed", "call {packed}", {{4, "{v}movaps %v3,(%rbp)"}});
     },
     "work in a stretch besides the pass"},
    {"PassOutsideAStretch", check::only_passes_in_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "clocked_packed", "push %rbx", {{5, "call {packed}"}}); },
     "a pass called outside a stretch"},
    {"StretchOfAnUnauditedPass", check::only_passes_in_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // The copy has the same code as the audited pass, at an address the clean program leaves
         // free. What sets it apart is that the kernel's skeleton never calls it.
         add_copy(l, "packed", "packed2", 0x4400);
         // The stretch now times the copy. The skeleton still calls the original, which keeps the
         // row's own intervals as they were.
         replace(l, "clocked_packed", "call {packed}", {{5, "call {packed2}"}});
     },
     "not the row's audited pass"},
    {"StretchNeverClosed", check::only_passes_in_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { erase_last(l, "clocked_LAST", "rdtsc"); }, "a stretch never closed"},
    {"ChainInAStretch", check::chain_outside_passes, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "clocked_packed", "call {packed}", {{5, "call {chain}"}}); },
     "a chain inside a stretch"},
    {"ChainWrittenOutInAStretch", check::chain_outside_passes, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // This is the chain without a call again, this time between the two counter reads of a
         // clocked phase.
         insert_after(l, "clocked_LAST", "call {LAST}", std::vector<Line>(4, {4, "add $0x1,%rcx"}));
     },
     "a chain inside a stretch"},
    {"ChainInThePass", check::chain_outside_passes, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // The additions stand before the loop, so the loop itself remains the minimal one and
         // they have to be found in the pass as a whole.
         insert_after(l, "packed", BEFORE_THE_LOOP, std::vector<Line>(4, {4, "add $0x1,%rcx"}));
     },
     "the clock inside a pass"},
    {"ChainInTheScalarPass", check::chain_outside_passes, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", ADDSS, std::vector<Line>(4, {4, "add $0x1,%rcx"})); },
     "the clock inside a pass"},
    {"CounterReadInThePass", check::chain_outside_passes, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", "test %rdx,%rdx", {{2, "rdtsc"}}); },
     "the clock inside a pass: rdtsc"},
    {"NoChainBeforeTheFirstStretch", check::clock_beside_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { replace(l, "clocked_packed", "call {chain}", {{5, "nopl 0x0(%rax,%rax,1)"}}); },
     "a stretch begins with no chain before it"},
    {"NoChainAfterTheLastStretch", check::clock_beside_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { erase_last(l, "clocked_packed", "call {chain}"); },
     "the last stretch has no chain after it"},
    {"NoChainAfterAStretch", check::clock_beside_stretches, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) {
         // The empty list deletes the call. Together with the line below it leaves no call at all
         // between the stretch's closing counter read and the branch back to the next stretch.
         replace(l, "clocked_LAST", "call {add_stretch}", {});
         // The last chain call is the one after the stretch. The one before the first stretch
         // stays, so the beginning is still in order.
         erase_last(l, "clocked_LAST", "call {chain}");
     },
     "the last stretch has no chain after it"},
    // The floating-point control state: none read or written in the timed
    // code of either program, none anywhere in the report's own code.
    {"MxcsrWrittenInTheInterval", check::no_control_state_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "call {packed}", {{5, "ldmxcsr 0xc(%rsp)"}}); },
     "the control state in a timed interval: ldmxcsr"},
    {"X87ControlWordInTheInterval", check::no_control_state_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "run", "call {LAST}", {{4, "fldcw 0xc(%rsp)"}}); },
     "the control state in a timed interval: fldcw"},
    {"MxcsrReadInThePass", check::no_control_state_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", BEFORE_THE_LOOP, {{5, "stmxcsr -0x4(%rsp)"}}); },
     "the control state inside a pass: stmxcsr"},
    {"MxcsrReadInTheScalarPass", check::no_control_state_timed, AT_128,
     [](Listing& l, RowExpectation&) { insert_after(l, "scalar", "xor %eax,%eax", {{5, "stmxcsr -0x4(%rsp)"}}); },
     "the control state inside a pass: stmxcsr"},
    {"StateRestoredInThePass", check::no_control_state_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "packed", BEFORE_THE_LOOP, {{4, "fxrstor (%rsp)"}}); },
     "the control state inside a pass: fxrstor"},
    {"MxcsrWrittenInAStretch", check::no_control_state_timed, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_after(l, "clocked_LAST", "call {LAST}", {{5, "ldmxcsr 0xc(%rsp)"}}); },
     "the control state inside a stretch: ldmxcsr"},
    {"MxcsrInTheReportsCode", check::report_keeps_control_state, EVERY_WIDTH,
     [](Listing& l, RowExpectation&) { insert_first(l, "main", {5, "ldmxcsr 0xc(%rsp)"}); },
     "the control state in the report's code: ldmxcsr"},
};

// A fault at one of its widths.
struct FaultAtWidth {
    // Both pointers refer to entries of the constant tables FAULTS and WIDTHS, which exist for the
    // whole run, so a parameter can be copied freely.
    const FaultCase* fault;
    const Width* width;
};

// This gives a failing case a readable parameter, for the same reason as the one for Width.
void PrintTo(const FaultAtWidth& c, std::ostream* out) { *out << c.fault->name << " at " << c.width->name; }

std::vector<FaultAtWidth> every_fault_at_its_widths() {
    std::vector<FaultAtWidth> all;
    for (const FaultCase& fault : FAULTS) {
        for (const Width& width : WIDTHS) {
            // A fault marked WIDER has the value 6, which shares no bit with 1, so it is skipped
            // at 128 bits and listed at the other two widths. One marked EVERY_WIDTH gives three
            // tests.
            if ((fault.widths & width.bit) != 0) {
                all.push_back({&fault, &width});
            }
        }
    }
    return all;
}

class AuditFault : public ::testing::TestWithParam<FaultAtWidth> {};

// Each test builds its own listing and expectation, so a fault cannot leak into the next one. A
// fault whose line is absent at a width throws while it is injected, which fails the test before
// anything is audited.
TEST_P(AuditFault, IsReportedByTheCheckThatNamesIt) {
    const FaultAtWidth& c = GetParam();
    Listing listing = clean_listing(*c.width);
    RowExpectation row = expectation_at(*c.width);
    c.fault->inject(listing, row);
    EXPECT_TRUE(reported(*c.fault, listing.functions, row));
}

INSTANTIATE_TEST_SUITE_P(Faults, AuditFault, ::testing::ValuesIn(every_fault_at_its_widths()),
                         [](const ::testing::TestParamInfo<FaultAtWidth>& info) {
                             // The width's name is joined on because the same fault runs at up to
                             // three widths and GoogleTest needs distinct names, for example
                             // FillTimed_Vex256.
                             return std::string(info.param.fault->name) + "_" + info.param.width->name;
                         });

// Every check of the registry has a fault of its own above at every width,
// but for those of the scalar pass, which a wider form has not: they have
// theirs at 128 bits.
TEST(AuditFixture, EveryRegisteredCheckIsShownFailingAtEachWidth) {
    // With an empty registry the loops below would check nothing and the test would pass, so that
    // is ruled out first.
    ASSERT_FALSE(registry().empty());
    // These four are excused at the wider widths alone. A new check of the scalar pass has to be
    // added here, or the test will ask for a fault that a wider form cannot show.
    const std::set<std::string> of_the_scalar_pass = {check::scalar_operation.name, check::scalar_only.name,
                                                      check::claimed_only.name, check::one_step_per_iteration.name};
    for (const Width& width : WIDTHS) {
        for (const Check* registered : registry()) {
            if (!is_legacy(width) && of_the_scalar_pass.count(registered->name) != 0) {
                continue;
            }
            EXPECT_TRUE(std::any_of(std::begin(FAULTS), std::end(FAULTS),
                                    [&](const FaultCase& c) {
                                        // The table is read for what it declares: a case must name
                                        // the check and include the width. That the case really
                                        // makes the check fire is shown by the AuditFault tests.
                                        // The names are compared by their characters.
                                        return (c.widths & width.bit) != 0 &&
                                               std::string(c.check.name) == registered->name;
                                    }))
                << "no fixture fault shows [" << registered->name << "] failing at " << width.name << " ("
                << registered->guards << ")";
        }
    }
}

// The table of instruction sets, case by case.
class InstructionSetOf : public ::testing::TestWithParam<test::InstructionCase> {};

// The text of a case is turned into an instruction and classified, without a program or a row
// around it. The message names both sets, the one found and the one expected.
TEST_P(InstructionSetOf, IsTheOneItsExtensionBrought) {
    const InstructionSet found = instruction_set_of(test::instruction_of(GetParam()));
    EXPECT_EQ(found, GetParam().set) << GetParam().text << ": " << name_of(found) << " instead of "
                                     << name_of(GetParam().set);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstructionSetOf, ::testing::ValuesIn(test::INSTRUCTION_CASES),
                         [](const ::testing::TestParamInfo<test::InstructionCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.text)) {
                                 // Spaces, commas, percent signs and the like are not allowed in a
                                 // test's name and become underscores. The cast is needed because
                                 // std::isalnum is undefined for a negative char.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             // Different instructions can give the same letters and underscores,
                             // so the index in front keeps the names distinct.
                             return std::to_string(info.index) + "_" + name;
                         });

TEST(InstructionSetCases, HoldAnInstructionOfEverySet) {
    // This is the reverse of the test above: it walks the sets and not the cases, so a set added
    // to the table without a case of its own is noticed.
    for (const InstructionSet& set : every_instruction_set()) {
        EXPECT_TRUE(std::any_of(std::begin(test::INSTRUCTION_CASES), std::end(test::INSTRUCTION_CASES),
                                [&](const test::InstructionCase& c) { return c.set == set; }))
            << "no case of " << name_of(set);
    }
}

}  // namespace
}  // namespace simdspeed::audit

/*
 * Reads objdump's listing into functions and instructions that can be looked up by name or by
 * address, and answers small questions about single instructions. The text comes from a stream or
 * from a command that is run through the shell; parse() takes it line by line, gives each
 * instruction to the function whose header came last, and builds the lookup tables once at the
 * end. Those tables hold positions in the function list, so the list must not change after
 * index(). The lookups return pointers into the Disassembly's own storage, which are good only
 * while it lives.
 */
#include "machine_code/disassembly.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string_view>
#include <tuple>

#include "machine_code/objdump_lines.h"

namespace simdspeed::machine_code {

bool is_memory(const std::string& operand) { return operand.find('(') != std::string::npos; }

bool uses_vector_register(const Instruction& instruction) {
    // %mm0, %xmm0, %ymm0 or %zmm0 (and %xmm10, ...).
    const std::string& text = instruction.operands;
    // Every % is tried, also those inside parentheses, so the vector index of a gather counts as
    // well as a plain register operand.
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        std::size_t name = at + 1;
        if (name < text.size() && (text[name] == 'x' || text[name] == 'y' || text[name] == 'z')) {
            ++name;
        }
        // The bound on name + 2 is tested before the digit is read, so a name cut short at the end
        // of the text is no match.
        if (text.compare(name, 2, "mm") == 0 && name + 2 < text.size() && text[name + 2] >= '0' &&
            text[name + 2] <= '9') {
            return true;
        }
    }
    return false;
}

// Only the character after the match is tested: looking for %xmm1 in %xmm10 finds a 0 there and
// searches on, while a comma, a parenthesis or the end of the text closes the name.
bool mentions(const std::string& operand, const std::string& reg) {
    for (std::size_t at = operand.find(reg); at != std::string::npos; at = operand.find(reg, at + 1)) {
        const std::size_t end = at + reg.size();
        if (end == operand.size() || !std::isalnum(static_cast<unsigned char>(operand[end]))) {
            return true;
        }
    }
    return false;
}

bool is_call(const Instruction& instruction) { return instruction.mnemonic.rfind("call", 0) == 0; }

bool is_jump(const Instruction& instruction) {
    return !instruction.mnemonic.empty() && instruction.mnemonic[0] == 'j';
}

// has_target is needed before the comparison: an indirect jump keeps target 0, which would lie
// before every other address. A jump to itself is not backward.
bool is_backward_branch(const Instruction& instruction) {
    return is_jump(instruction) && instruction.has_target && instruction.target < instruction.address;
}

// Chosen by address, with both ends included, from this function's code alone. The pointers refer
// into function.code and go stale if that vector changes.
std::vector<const Instruction*> loop_closed_by(const Function& function, const Instruction& branch) {
    std::vector<const Instruction*> loop;
    for (const Instruction& instruction : function.code) {
        if (instruction.address >= branch.target && instruction.address <= branch.address) {
            loop.push_back(&instruction);
        }
    }
    return loop;
}

// Commas count only at depth 0: 0x8(%rax,%rcx,4),%xmm0 gives two operands, 0x8(%rax,%rcx,4) and
// %xmm0. The list starts with one empty string, so an instruction without operands gives one empty
// operand, not an empty list.
std::vector<std::string> Instruction::operand_list() const {
    std::vector<std::string> list(1);
    int depth = 0;
    for (char c : operands) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0) {
            list.emplace_back();
        } else {
            list.back().push_back(c);
        }
    }
    return list;
}

std::string Instruction::shape() const {
    std::string text = mnemonic + " ";
    const std::vector<std::string> list = operand_list();
    for (std::size_t i = 0; i < list.size(); ++i) {
        text += (i > 0 ? "," : "") + (is_memory(list[i]) ? std::string("mem") : list[i]);
    }
    return text;
}

Disassembly Disassembly::parse(std::istream& in) {
    // "simdspeed.exe:     file format pei-x86-64", looked for in every line at
    // the cost of a few comparisons in each.
    static const std::string_view pe_format = "file format pe";
    // The searcher keeps iterators into pe_format rather than a copy, so both are static and live
    // equally long.
    static const std::boyer_moore_horspool_searcher PE_FORMAT(pe_format.begin(), pe_format.end());
    Disassembly result;
    std::string text;
    Function function;
    objdump::InstructionLine read;
    while (std::getline(in, text)) {
        std::string_view line = text;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!result.windows_ && std::search(line.begin(), line.end(), PE_FORMAT) != line.end()) {
            result.windows_ = true;
        }
        if (objdump::read_function_header(line, function)) {
            result.functions_.push_back(std::move(function));
        } else if (!result.functions_.empty() && objdump::read_instruction_line(line, read)) {
            std::vector<Instruction>& code = result.functions_.back().code;
            if (!read.text.empty()) {
                Instruction instruction;
                instruction.address = read.address;
                instruction.length = read.bytes;
                objdump::read_instruction_text(read.text, instruction);
                code.push_back(std::move(instruction));
            } else if (!code.empty()) {
                // The rest of a long instruction's bytes, on a line of their own.
                code.back().length += read.bytes;
            }
        }
    }
    // Only now is the list complete; the tables need every function's name and its first and last
    // instruction.
    result.index();
    return result;
}

// An empty result stands for a pipe that could not be opened as well as for a command that wrote
// nothing; the exit status is not passed on.
std::string output_of(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) {
            output.append(chunk, n);
        }
        pclose(pipe);
    }
    return output;
}

// Inside single quotes the shell takes every character literally but the quote itself, so each
// quote closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (char c : text) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

Disassembly Disassembly::of_executable(const std::string& objdump, const std::string& executable) {
    std::istringstream in(output_of(shell_word(objdump) + " " SIMDSPEED_OBJDUMP_OPTIONS " " + shell_word(executable) +
                                    " 2>/dev/null"));
    return parse(in);
}

void Disassembly::index() {
    by_name_.resize(functions_.size());
    for (std::size_t i = 0; i < functions_.size(); ++i) {
        by_name_[i] = i;
    }
    // The position breaks ties, so functions of the same name keep the listing's order.
    std::sort(by_name_.begin(), by_name_.end(), [&](std::size_t x, std::size_t y) {
        return std::tie(functions_[x].name, x) < std::tie(functions_[y].name, y);
    });
    by_address_.clear();
    for (std::size_t i = 0; i < functions_.size(); ++i) {
        // Functions without instructions stay out, because start and end below read the first and
        // last instruction.
        if (!functions_[i].code.empty()) {
            by_address_.push_back(i);
        }
    }
    const auto start = [&](std::size_t i) { return functions_[i].code.front().address; };
    const auto end = [&](std::size_t i) { return functions_[i].code.back().end(); };
    std::stable_sort(by_address_.begin(), by_address_.end(),
                     [&](std::size_t x, std::size_t y) { return start(x) < start(y); });
    // Functions that share addresses would make the first of them in the
    // listing the one that holds an address, which the search cannot tell.
    for (std::size_t i = 1; i < by_address_.size(); ++i) {
        // With the starts in order, comparing neighbours is enough. end() is one past the last
        // byte: after a function that ends at 0x120, a start at 0x120 is fine and one at 0x110
        // overlaps.
        if (start(by_address_[i]) < end(by_address_[i - 1])) {
            by_address_.clear();
            overlapping_ = true;
            return;
        }
    }
    overlapping_ = false;
}

const Function* Disassembly::named(const std::string& prefix) const {
    // The names that begin with the prefix lie together in name order. Of their
    // functions, the first in the listing that is the function itself rather
    // than a part the compiler split off it; else the first such part.
    std::size_t whole = functions_.size();
    std::size_t part = functions_.size();
    auto at = std::lower_bound(by_name_.begin(), by_name_.end(), prefix,
                               [&](std::size_t i, const std::string& p) { return functions_[i].name < p; });
    for (; at != by_name_.end() && functions_[*at].name.compare(0, prefix.size(), prefix) == 0; ++at) {
        std::size_t& first = functions_[*at].name.find(" [clone ") == std::string::npos ? whole : part;
        // Name order is not listing order, so the smallest position is kept over all the matches.
        // The size of functions_ stands for none found.
        first = std::min(first, *at);
    }
    const std::size_t found = whole < functions_.size() ? whole : part;
    return found < functions_.size() ? &functions_[found] : nullptr;
}

const Function* Disassembly::containing(std::uint64_t address) const {
    if (overlapping_) {
        for (const Function& function : functions_) {
            if (!function.code.empty() && function.code.front().address <= address &&
                address < function.code.back().end()) {
                return &function;
            }
        }
        return nullptr;
    }
    // The last function that starts at or before the address.
    auto after = std::upper_bound(
        by_address_.begin(), by_address_.end(), address,
        [&](std::uint64_t a, std::size_t i) { return a < functions_[i].code.front().address; });
    // The address lies before all code, or the table is empty; stepping back from here would leave
    // the table.
    if (after == by_address_.begin()) {
        return nullptr;
    }
    const Function& function = functions_[*(after - 1)];
    // The address may still fall in the gap after that function, which belongs to none.
    return address < function.code.back().end() ? &function : nullptr;
}

// The prefix takes in suffixed forms such as nopw and nopl; xchg %ax,%ax is the two-byte nop.
bool is_padding(const Instruction& instruction) {
    if (instruction.mnemonic.rfind("nop", 0) == 0) {
        return true;
    }
    const std::vector<std::string> operands = instruction.operand_list();
    return instruction.mnemonic == "xchg" && operands.size() == 2 && operands[0] == operands[1];
}

std::string hex(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

std::string at(const Function& function, const Instruction& instruction) {
    return instruction.text() + " at " + hex(instruction.address) + " in " + function.name;
}

std::string listing(const Function& function) {
    std::ostringstream text;
    text << function.name << ":\n";
    for (const Instruction& instruction : function.code) {
        text << "  " << std::hex << instruction.address << std::dec << "  " << instruction.text() << "\n";
    }
    return text.str();
}

}  // namespace simdspeed::machine_code

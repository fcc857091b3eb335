#include "machine_code/objdump_lines.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace simdspeed::machine_code::objdump {

namespace {

// The prefixes objdump writes before a mnemonic.
constexpr std::string_view PREFIXES[] = {"cs",   "ds",   "es",    "fs",   "gs",    "ss",   "data16", "addr32", "rep",
                                         "repz", "repnz", "repe", "repne", "lock", "bnd",  "notrack", "rex",   "rex.W"};

bool is_prefix(std::string_view word) {
    return std::find(std::begin(PREFIXES), std::end(PREFIXES), word) != std::end(PREFIXES);
}

// White space as objdump's lines may hold it: blanks, tabs and the carriage
// return of a listing written on Windows.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
// A line break within a line's text, which no line of objdump's holds.
bool breaks_line(std::string_view text) {
    return text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The number of hexadecimal digits (objdump writes them in lower case) from `from` on.
std::size_t hex_digits(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && is_hex_digit(text[end])) {
        ++end;
    }
    return end - from;
}

std::uint64_t hex_value(std::string_view digits) {
    std::uint64_t value = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value, 16).ec != std::errc()) {
        throw std::out_of_range("an address of more than 64 bits: " + std::string(digits));
    }
    return value;
}

// A direct call's or jump's operand, "13012 <_init+0x12>": the address it names.
bool read_direct_target(std::string_view operands, std::uint64_t& target) {
    const std::size_t digits = hex_digits(operands, 0);
    if (digits == 0 || operands.size() < digits + 3 || operands.compare(digits, 2, " <") != 0 ||
        operands.back() != '>') {
        return false;
    }
    target = hex_value(operands.substr(0, digits));
    return true;
}

// Objdump's comment after the operands, the address an operand relative to the
// instruction names ("   # e7dc0 <symbol>"): its symbol may hold parentheses
// that would read as a memory operand. The comment follows blanks; a '#' within
// a symbol ("{lambda()#1}") or an operand does not.
std::string_view without_comment(std::string_view operands) {
    for (std::size_t at = operands.find('#', 1); at != std::string_view::npos; at = operands.find('#', at + 1)) {
        if (is_blank(operands[at - 1])) {
            std::size_t begin = at - 1;
            while (begin > 0 && is_blank(operands[begin - 1])) {
                --begin;
            }
            return operands.substr(0, begin);
        }
    }
    return operands;
}

}  // namespace

// A function's first line, "0000000000013000 <name>:".
bool read_function_header(std::string_view line, Function& function) {
    const std::size_t digits = hex_digits(line, 0);
    if (digits == 0 || line.size() < digits + 4 || line.compare(digits, 2, " <") != 0 ||
        line.compare(line.size() - 2, 2, ">:") != 0) {
        return false;
    }
    const std::string_view name = line.substr(digits + 2, line.size() - digits - 4);
    if (breaks_line(name)) {
        return false;
    }
    function = {std::string(name), hex_value(line.substr(0, digits)), {}};
    return true;
}

bool read_instruction_line(std::string_view line, InstructionLine& read) {
    std::size_t at = 0;
    while (at < line.size() && is_space(line[at])) {
        ++at;
    }
    const std::size_t digits = hex_digits(line, at);
    if (digits == 0 || line.compare(at + digits, 2, ":\t") != 0) {
        return false;
    }
    read.address = hex_value(line.substr(at, digits));
    read.bytes = 0;
    for (at += digits + 2; at + 3 <= line.size() && is_hex_digit(line[at]) && is_hex_digit(line[at + 1]) &&
                           line[at + 2] == ' ';
         at += 3) {
        ++read.bytes;
    }
    read.text = trimmed(line.substr(at));
    return read.bytes > 0 && !breaks_line(read.text);
}

void read_instruction_text(std::string_view text, Instruction& instruction) {
    // The words before the operands, each followed by blanks: prefixes, then the mnemonic.
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && !is_blank(text[end])) {
            ++end;
        }
        const std::string_view word = text.substr(begin, end - begin);
        for (begin = end; begin < text.size() && is_blank(text[begin]);) {
            ++begin;
        }
        if (!is_prefix(word)) {
            instruction.mnemonic = word;
            break;
        }
    }
    instruction.operands = without_comment(text.substr(begin));
    if (is_call(instruction) || is_jump(instruction)) {
        instruction.has_target = read_direct_target(instruction.operands, instruction.target);
    }
}

}  // namespace simdspeed::machine_code::objdump

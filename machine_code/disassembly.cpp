#include "machine_code/disassembly.h"

#include <cctype>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

namespace simdspeed::machine_code {

namespace {

const std::set<std::string> PREFIXES = {"cs",   "ds",  "es",   "fs",   "gs",    "ss",   "data16", "addr32",
                                        "rep",  "repz", "repnz", "repe", "repne", "lock", "bnd",    "notrack",
                                        "rex",  "rex.W"};

void parse_text(const std::string& text, Instruction& instruction) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find_first_of(" \t", begin);
        const std::string word = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        begin = end == std::string::npos ? text.size() : text.find_first_not_of(" \t", end);
        if (begin == std::string::npos) {
            begin = text.size();
        }
        if (PREFIXES.count(word) == 0) {
            instruction.mnemonic = word;
            break;
        }
    }
    // Without objdump's comment, the address an operand relative to the
    // instruction names ("   # e7dc0 <symbol>"): its symbol may hold parentheses
    // that would read as a memory operand. The comment follows blanks; a '#'
    // within a symbol ("{lambda()#1}") or an operand does not.
    static const std::regex comment(R"([ \t]+#.*$)");
    instruction.operands = std::regex_replace(text.substr(begin), comment, "");
    static const std::regex direct_target(R"(^([0-9a-f]+) <.*>$)");
    std::smatch match;
    if ((is_call(instruction) || is_jump(instruction)) && std::regex_match(instruction.operands, match, direct_target)) {
        instruction.has_target = true;
        instruction.target = std::stoull(match[1], nullptr, 16);
    }
}

}  // namespace

bool is_memory(const std::string& operand) { return operand.find('(') != std::string::npos; }

bool uses_vector_register(const Instruction& instruction) {
    static const std::regex vector_register(R"(%[xyz]?mm[0-9])");
    return std::regex_search(instruction.operands, vector_register);
}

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

bool is_backward_branch(const Instruction& instruction) {
    return is_jump(instruction) && instruction.has_target && instruction.target < instruction.address;
}

std::vector<const Instruction*> loop_closed_by(const Function& function, const Instruction& branch) {
    std::vector<const Instruction*> loop;
    for (const Instruction& instruction : function.code) {
        if (instruction.address >= branch.target && instruction.address <= branch.address) {
            loop.push_back(&instruction);
        }
    }
    return loop;
}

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
    Disassembly result;
    static const std::regex header(R"(^([0-9a-f]+) <(.*)>:$)");
    static const std::regex line(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*\S)?\s*$)");
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        std::smatch match;
        if (text.find("file format pe") != std::string::npos) {
            result.windows_ = true;
        }
        if (std::regex_match(text, match, header)) {
            result.functions_.push_back({match[2], std::stoull(match[1], nullptr, 16), {}});
        } else if (!result.functions_.empty() && std::regex_match(text, match, line)) {
            Instruction instruction;
            instruction.address = std::stoull(match[1], nullptr, 16);
            instruction.length = match[2].length() / 3;
            if (match[3].matched) {
                parse_text(match[3], instruction);
                result.functions_.back().code.push_back(instruction);
            } else if (!result.functions_.back().code.empty()) {
                // The rest of a long instruction's bytes, on a line of their own.
                result.functions_.back().code.back().length += instruction.length;
            }
        }
    }
    return result;
}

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

std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (char c : text) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

Disassembly Disassembly::of_executable(const std::string& objdump, const std::string& executable) {
    std::istringstream in(output_of(shell_word(objdump) + " -d -C -w " + shell_word(executable) + " 2>/dev/null"));
    return parse(in);
}

const Function* Disassembly::named(const std::string& prefix) const {
    const Function* clone = nullptr;
    for (const Function& function : functions_) {
        if (function.name.rfind(prefix, 0) == 0) {
            // The function itself rather than a part the compiler split off it.
            if (function.name.find(" [clone ") == std::string::npos) {
                return &function;
            }
            clone = clone != nullptr ? clone : &function;
        }
    }
    return clone;
}

const Function* Disassembly::containing(std::uint64_t address) const {
    for (const Function& function : functions_) {
        if (!function.code.empty() && function.code.front().address <= address &&
            address < function.code.back().end()) {
            return &function;
        }
    }
    return nullptr;
}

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

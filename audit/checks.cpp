#include "audit/checks.h"

#include "audit/clock_checks.h"
#include "audit/instruction_sets.h"

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace simdspeed::audit {

namespace {

const std::set<std::string> ALIGNED_MOVES = {"movaps",  "movapd",  "movdqa",   "movntps",   "movntpd",  "movntdq",
                                             "vmovaps", "vmovapd", "vmovdqa", "vmovdqa32", "vmovdqa64"};
const std::set<std::string> UNALIGNED_MOVES = {"movups",    "movupd",    "movdqu",    "lddqu",    "vmovups", "vmovupd",
                                               "vmovdqu",   "vmovdqu8",  "vmovdqu16", "vmovdqu32", "vmovdqu64", "vlddqu"};

// The pattern language of a row's scalar expectations (row_table.h's ScalarCode
// shows and never_shows): regular expressions matched against an instruction
// written with its memory operands as "mem" ("addss mem,%xmm0"); {gp64} and
// {gp32} stand for a 64-bit and a 32-bit general-purpose register, and {work64}
// and {work32} for an operation on such registers or memory of that width, with
// no immediate operand (so that loop counting is not work).
const std::map<std::string, std::string> PLACEHOLDERS = {
    {"{gp64}", R"(%r([a-d]x|[sd]i|bp|[0-9]+)\b)"},
    {"{gp32}", R"(%(e([a-d]x|[sd]i|bp)|r[0-9]+d)\b)"},
};

std::string expanded(std::string pattern) {
    auto work_on = [](const std::string& reg) {
        return "(\\w* ((mem|" + reg + "),)?" + reg + "|\\w* " + reg + ",mem)$";
    };
    const std::map<std::string, std::string> work = {{"{work64}", work_on(PLACEHOLDERS.at("{gp64}"))},
                                                     {"{work32}", work_on(PLACEHOLDERS.at("{gp32}"))}};
    for (const auto* table : {&work, &PLACEHOLDERS}) {
        for (const auto& [name, regex] : *table) {
            for (std::size_t at; (at = pattern.find(name)) != std::string::npos;) {
                pattern.replace(at, name.size(), regex);
            }
        }
    }
    return pattern;
}

// VEX or EVEX: as its set in the table is encoded, and an instruction outside
// the table by its mnemonic and registers.
bool is_vex_or_evex(const Instruction& instruction) {
    const InstructionSet set = instruction_set_of(instruction);
    if (set.kind == InstructionSet::in_table) {
        return info_of(set.extension).encoding != Encoding::legacy;
    }
    if (set.kind == InstructionSet::general) {
        return false;
    }
    const std::string& m = instruction.mnemonic;
    static const std::regex mask_register(R"(%k[0-7]\b)");
    return (!m.empty() && m[0] == 'v' && m != "verr" && m != "verw") ||
           instruction.operands.find("%ymm") != std::string::npos ||
           instruction.operands.find("%zmm") != std::string::npos ||
           std::regex_search(instruction.operands, mask_register);
}

// Under the Windows x64 calling convention xmm6 to xmm15 belong to the caller: a
// function that uses them saves them on its stack and restores them. Moving them
// is no work on data.
bool is_callee_saved_register_spill(const Instruction& instruction) {
    if (ALIGNED_MOVES.count(instruction.mnemonic) == 0 && UNALIGNED_MOVES.count(instruction.mnemonic) == 0) {
        return false;
    }
    const std::vector<std::string> operands = instruction.operand_list();
    static const std::regex callee_saved(R"(^%xmm([6-9]|1[0-5])$)");
    return operands.size() == 2 &&
           ((operands[0].find("(%rsp") != std::string::npos && std::regex_match(operands[1], callee_saved)) ||
            (operands[1].find("(%rsp") != std::string::npos && std::regex_match(operands[0], callee_saved)));
}

bool is_block_store(const Instruction& instruction) {
    return (ALIGNED_MOVES.count(instruction.mnemonic) != 0 || UNALIGNED_MOVES.count(instruction.mnemonic) != 0) &&
           is_memory(instruction.operand_list().back()) && !is_callee_saved_register_spill(instruction);
}

bool is_block_load(const Instruction& instruction) {
    const std::vector<std::string> operands = instruction.operand_list();
    return (ALIGNED_MOVES.count(instruction.mnemonic) != 0 || UNALIGNED_MOVES.count(instruction.mnemonic) != 0) &&
           operands.size() == 2 && is_memory(operands[0]) && !is_memory(operands[1]);
}

// Zeroing a register, or copying one register into another, touches no data in
// memory and computes nothing: compilers use the packed forms for both.
bool is_register_idiom(const Instruction& instruction) {
    static const std::set<std::string> idioms = {"xorps",  "xorpd",  "pxor",   "movaps", "movups",
                                                 "movapd", "movupd", "movdqa", "movq"};
    if (is_callee_saved_register_spill(instruction)) {
        return true;
    }
    if (idioms.count(instruction.mnemonic) == 0 || is_memory(instruction.operands)) {
        return false;
    }
    if (instruction.mnemonic.rfind("mov", 0) == 0) {
        return true;
    }
    const std::vector<std::string> operands = instruction.operand_list();
    return operands.size() == 2 && operands[0] == operands[1];
}

bool is_general_register(const std::string& operand) {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (const char* reg : {"ax", "bx", "cx", "dx", "si", "di", "bp", "sp"}) {
            for (const char* width : {"%r", "%e", "%"}) {
                all.insert(width + std::string(reg));
            }
        }
        for (int n = 8; n < 16; ++n) {
            for (const char* width : {"", "d", "w", "b"}) {
                all.insert("%r" + std::to_string(n) + width);
            }
        }
        return all;
    }();
    return names.count(operand) != 0;
}

bool is_packed(const Instruction& instruction) {
    const std::string& m = instruction.mnemonic;
    if (is_register_idiom(instruction)) {
        return false;
    }
    const bool float_packed =
        m.size() > 2 && (m.compare(m.size() - 2, 2, "ps") == 0 || m.compare(m.size() - 2, 2, "pd") == 0);
    const bool integer_packed = m.size() > 1 && m[0] == 'p' && uses_vector_register(instruction);
    const bool packed_move = m == "movdqa" || m == "movdqu" || m == "lddqu" || m == "movntdq";
    const InstructionSet set = instruction_set_of(instruction);
    return float_packed || integer_packed || packed_move ||
           (set.kind == InstructionSet::in_table && set.extension == Extension::sse3);
}

// The extensions that code may use beyond the baseline: that of the rows that
// reach it, where they all need the same one (a compiled form's width needs
// several, all of which its code may use); none otherwise.
struct CodeExtension {
    CodeExtension() = default;
    CodeExtension(Extension extension) : extensions{extension} {}
    explicit CodeExtension(std::vector<Extension> all) : extensions(std::move(all)) {}
    std::vector<Extension> extensions;
};

bool may_use(const CodeExtension& code, Extension extension) {
    return info_of(extension).baseline ||
           std::any_of(code.extensions.begin(), code.extensions.end(), [&](Extension e) { return includes(e, extension); });
}

Encoding encoding_of(const CodeExtension& code) {
    Encoding widest = Encoding::legacy;
    for (const Extension e : code.extensions) {
        widest = std::max(widest, info_of(e).encoding);
    }
    return widest;
}

std::string names_of(const CodeExtension& code) {
    std::string names;
    for (const Extension e : code.extensions) {
        names += (names.empty() ? "" : ", ") + std::string(info_of(e).name);
    }
    return names;
}

std::string allowed_text(const CodeExtension& code) {
    const bool beyond = std::any_of(code.extensions.begin(), code.extensions.end(),
                                    [](Extension e) { return !info_of(e).baseline; });
    return "the baseline" + (beyond ? " nor " + names_of(code) : std::string());
}

// The rows' code uses the baseline and the extension its rows need: anything
// else (SSSE3, SSE4a, AES, PCLMUL, SHA, ...) is a finding. A form's code, VEX or
// EVEX, holds no legacy SSE instruction either: the processor pays for every
// change between the two encodings.
void check_rows_instruction_set(const Function& function, const CodeExtension& code, Findings& findings) {
    for (const Instruction& instruction : function.code) {
        const InstructionSet set = instruction_set_of(instruction);
        const bool vex = is_vex_or_evex(instruction);
        const bool in_table = set.kind == InstructionSet::in_table;
        if (!vex && (set.kind == InstructionSet::outside || (in_table && !may_use(code, set.extension)))) {
            add(findings, check::rows_instruction_set, "not in " + allowed_text(code) + ": " + at(function, instruction));
        } else if (!vex && in_table && encoding_of(code) != Encoding::legacy) {
            add(findings, check::rows_instruction_set,
                "a legacy SSE instruction in " + names_of(code) + " code: " + at(function, instruction));
        } else if (vex && set.kind == InstructionSet::outside) {
            add(findings, check::rows_instruction_set,
                "a VEX or EVEX instruction not known as AVX, AVX2 or AVX-512 F, BW, DQ or VL (audit/instruction_sets.h): " +
                    at(function, instruction));
        }
    }
}

void check_instruction_set(const Function& function, const CodeExtension& code, Findings& findings) {
    for (const Instruction& instruction : function.code) {
        if (is_vex_or_evex(instruction) && encoding_of(code) == Encoding::legacy) {
            add(findings, check::legacy_encoding, "VEX or EVEX: " + at(function, instruction));
        }
        const InstructionSet set = instruction_set_of(instruction);
        if (set.kind == InstructionSet::outside) {
            add(findings, check::no_extension_outside_the_table,
                "an instruction outside the table (audit/instruction_sets.h): " + at(function, instruction));
        }
        if (set.kind == InstructionSet::in_table && !may_use(code, set.extension)) {
            add(findings, check::extension_in_its_rows,
                std::string(info_of(set.extension).name) + " outside its rows: " + at(function, instruction));
        }
    }
}

// No path leaves the function (a return, a call, a jump elsewhere) with the
// upper half of a vector register dirty: every instruction that names a YMM or
// ZMM register dirties it, VZEROUPPER cleans it, and the paths are followed
// through the function's jumps.
void check_clean_upper_state(const Function& function, Findings& findings) {
    std::set<std::pair<std::size_t, bool>> seen;
    std::vector<std::pair<std::size_t, bool>> pending = {{0, false}};
    auto index_of = [&](std::uint64_t address) {
        for (std::size_t i = 0; i < function.code.size(); ++i) {
            if (function.code[i].address == address) {
                return i;
            }
        }
        return function.code.size();
    };
    while (!pending.empty()) {
        auto [index, dirty] = pending.back();
        pending.pop_back();
        if (index >= function.code.size() || !seen.insert({index, dirty}).second) {
            continue;
        }
        const Instruction& instruction = function.code[index];
        const std::string& m = instruction.mnemonic;
        const bool leaves = m.rfind("ret", 0) == 0 || is_call(instruction) ||
                            (is_jump(instruction) && (!instruction.has_target || index_of(instruction.target) == function.code.size()));
        if (leaves && dirty) {
            add(findings, check::clean_upper_state,
                "the upper halves are dirty on a way out: " + at(function, instruction));
        }
        if (m == "vzeroupper" || m == "vzeroall") {
            dirty = false;
        } else if (instruction.operands.find("%ymm") != std::string::npos ||
                   instruction.operands.find("%zmm") != std::string::npos) {
            dirty = true;
        }
        if (m.rfind("ret", 0) == 0 || m == "ud2") {
            continue;
        }
        if (is_jump(instruction)) {
            const std::size_t target = instruction.has_target ? index_of(instruction.target) : function.code.size();
            pending.push_back({target, dirty});
            if (m != "jmp") {
                pending.push_back({index + 1, dirty});
            }
            continue;
        }
        pending.push_back({index + 1, dirty});
    }
}

void check_no_call(const Function& pass, Findings& findings) {
    for (const Instruction& instruction : pass.code) {
        if (is_call(instruction)) {
            add(findings, check::no_call_in_pass, "a call in a pass: " + at(pass, instruction));
        }
    }
}

// Every loop closed by one of the branches starts on a 64-byte boundary, holds
// no padding, and its closing branch neither crosses nor ends on a 32-byte
// boundary.
void check_loop_placement(const Function& function, const std::vector<const Instruction*>& branches,
                          Findings& findings) {
    for (const Instruction* branch : branches) {
        const std::uint64_t start = branch->target;
        if (start % 64 != 0) {
            add(findings, check::loop_on_line,
                "loop starts " + std::to_string(start % 64) + " bytes into a line: " + at(function, *branch));
        }
        if (branch->address / 32 != (branch->end() - 1) / 32 || branch->end() % 32 == 0) {
            add(findings, check::branch_in_half_line,
                "closing branch crosses or ends on a 32-byte boundary: " + at(function, *branch));
        }
        for (const Instruction& instruction : function.code) {
            if (instruction.address >= start && instruction.address < branch->address && is_padding(instruction)) {
                add(findings, check::no_padding_in_loop, "padding inside a loop: " + at(function, instruction));
            }
        }
    }
}

std::vector<const Instruction*> backward_branches(const Function& function) {
    std::vector<const Instruction*> branches;
    for (const Instruction& instruction : function.code) {
        if (is_backward_branch(instruction)) {
            branches.push_back(&instruction);
        }
    }
    return branches;
}

// Whether the instruction writes its last operand: a comparison or a test only
// reads it.
bool writes_last_operand(const Instruction& instruction) {
    static const std::set<std::string> readers = {"cmp", "test", "bt", "ucomiss", "ucomisd", "comiss", "comisd", "push"};
    return readers.count(instruction.mnemonic) == 0 && !is_call(instruction) && !is_jump(instruction);
}

// A memory operand, disp(base,index,scale).
struct Address {
    long long displacement = 0;
    std::string base, index;
    long long scale = 1;
};

bool parse_address(const std::string& operand, Address& address) {
    static const std::regex form(R"(^(-?0x[0-9a-f]+|-?[0-9]+)?\((%\w+)?(?:,(%\w+)(?:,([1248]))?)?\)$)");
    std::smatch match;
    if (!std::regex_match(operand, match, form)) {
        return false;
    }
    address.displacement = match[1].matched ? std::stoll(match[1], nullptr, 0) : 0;
    address.base = match[2];
    address.index = match[3];
    address.scale = match[4].matched ? std::stoll(match[4]) : 1;
    return true;
}

// Whether the memory operand `earlier` of code[from] and `later` of code[to]
// name the same address, following the additions of constants to their
// registers in between (a pointer advanced between a load and its store).
bool same_address(const std::vector<Instruction>& code, std::size_t from, const std::string& earlier,
                  std::size_t to, const std::string& later) {
    Address first;
    Address second;
    if (!parse_address(earlier, first) || !parse_address(later, second) || first.base != second.base ||
        first.index != second.index || first.scale != second.scale) {
        return false;
    }
    long long moved = 0;  // how far the address's registers moved in between
    for (std::size_t k = from + 1; k < to; ++k) {
        const std::vector<std::string> operands = code[k].operand_list();
        const std::string& written = operands.back();
        if ((written != first.base && written != first.index) || !writes_last_operand(code[k])) {
            continue;
        }
        const long long factor = written == first.base ? 1 : first.scale;
        static const std::regex constant(R"(^\$(-?0x[0-9a-f]+|-?[0-9]+)$)");
        std::smatch match;
        if ((code[k].mnemonic == "add" || code[k].mnemonic == "sub") && operands.size() == 2 &&
            std::regex_match(operands[0], match, constant)) {
            const long long step = std::stoll(match[1], nullptr, 0);
            moved += factor * (code[k].mnemonic == "add" ? step : -step);
        } else {
            return false;  // the register changed in a way not followed here
        }
    }
    return first.displacement == second.displacement + moved;
}

// Where the value of a register last came from before instruction i: the index
// of the block load that set it, or nothing.
bool origin_of(const std::vector<Instruction>& code, std::size_t i, const std::string& reg, std::size_t& load) {
    for (std::size_t k = i; k-- > 0;) {
        const std::vector<std::string> operands = code[k].operand_list();
        if (operands.back() == reg && writes_last_operand(code[k])) {
            load = k;
            return is_block_load(code[k]);
        }
    }
    return false;
}

// Whether register `reg`, as code[i] uses it, holds a pointer into the buffer
// that `argument` (a register the pass takes a buffer's address in) points to:
// it is that register, or was set from it, and has since only been advanced.
bool points_into(const std::vector<Instruction>& code, std::size_t i, const std::string& reg,
                 const std::string& argument) {
    static const std::regex constant(R"(^\$(-?0x[0-9a-f]+|-?[0-9]+)$)");
    for (std::size_t k = i; k-- > 0;) {
        const std::vector<std::string> operands = code[k].operand_list();
        if (operands.back() != reg || !writes_last_operand(code[k])) {
            continue;
        }
        if ((code[k].mnemonic == "add" || code[k].mnemonic == "sub") && operands.size() == 2 &&
            (std::regex_match(operands[0], constant) || is_general_register(operands[0]))) {
            continue;  // advanced, by a constant or by a count (to the buffer's end)
        }
        return (code[k].mnemonic == "lea" || code[k].mnemonic == "mov") && operands.size() == 2 &&
               mentions(operands[0], argument);
    }
    return reg == argument;
}

// Whether a memory operand of code[i] addresses the buffer `argument` points to.
bool addresses(const std::vector<Instruction>& code, std::size_t i, const std::string& operand,
               const std::string& argument) {
    Address address;
    return parse_address(operand, address) && !address.base.empty() &&
           points_into(code, i, address.base, argument);
}

// The row's instruction takes A's block as its destination and B's as its source
// and its result is stored over A's block: A and B are the buffers whose
// addresses the pass takes as its first and second arguments.
void check_a_is_destination(const Function& pass, const RowExpectation& row, bool windows, Findings& findings) {
    const std::string a = windows ? "%rcx" : "%rdi";
    const std::string b = windows ? "%rdx" : "%rsi";
    const std::vector<Instruction>& code = pass.code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i].mnemonic != row.packed_instruction) {
            continue;
        }
        const std::vector<std::string> operands = code[i].operand_list();
        const std::string& destination = operands.back();
        // The result's store: the next instruction that uses the register.
        std::size_t store = code.size();
        for (std::size_t j = i + 1; j < code.size(); ++j) {
            const std::vector<std::string> uses = code[j].operand_list();
            if (std::any_of(uses.begin(), uses.end(), [&](const std::string& o) { return mentions(o, destination); })) {
                if (is_block_store(code[j]) && uses[0] == destination) {
                    store = j;
                }
                break;
            }
        }
        if (store == code.size()) {
            add(findings, check::a_is_destination, "the result is not stored into a block: " + at(pass, code[i]));
            continue;
        }
        const std::string stored_to = code[store].operand_list().back();
        if (!addresses(code, store, stored_to, a)) {
            add(findings, check::a_is_destination, "the result is not stored into A: " + at(pass, code[store]));
            continue;
        }
        // Whether an operand of the instruction holds the block it is stored
        // into, or a block of the buffer `buffer`.
        auto holds = [&](const std::string& operand, bool stored_block, const std::string& buffer) {
            if (is_memory(operand)) {
                return stored_block ? same_address(code, i, operand, store, stored_to) : addresses(code, i, operand, buffer);
            }
            std::size_t load = 0;
            if (!origin_of(code, i, operand, load)) {
                return false;
            }
            const std::string loaded = code[load].operand_list()[0];
            return stored_block ? same_address(code, load, loaded, store, stored_to) : addresses(code, load, loaded, buffer);
        };
        const std::string& source = operands.front();
        // The VEX and EVEX forms only write their destination register: the
        // operand before it, their first source, is the one that the result
        // replaces, as the destination is in the legacy form.
        const bool non_destructive = is_vex_or_evex(code[i]) && operands.size() >= 3;
        const bool destination_is_a = holds(non_destructive ? operands[operands.size() - 2] : destination, true, a);
        const bool source_is_a = operands.size() > 1 && holds(source, true, a);
        const bool reads_a = row.buffer_count == 2 ? destination_is_a && !source_is_a && holds(source, false, b)
                                                   : destination_is_a || source_is_a;
        if (!reads_a) {
            add(findings, check::a_is_destination,
                std::string(row.buffer_count == 2 ? "A's block is not the destination operand, or B's not the source"
                                                  : "the instruction does not read the block it stores into") +
                    ": " + at(pass, code[i]));
        }
    }
}

// The loop closed by the branch, its registers renamed in order of appearance
// and the immediates of the row's instruction written $imm; a branch is its
// mnemonic alone.
std::vector<std::string> renamed_loop(const std::vector<const Instruction*>& body, const std::string& instruction) {
    static const std::regex name(R"(%(\w+))");
    static const std::regex immediate(R"(\$(-?0x[0-9a-f]+|-?[0-9]+))");
    std::map<std::string, std::string> names;
    int general = 0;
    int vector = 0;
    std::vector<std::string> renamed;
    for (const Instruction* i : body) {
        if (is_jump(*i)) {
            renamed.push_back(i->mnemonic);
            continue;
        }
        std::string text;
        std::string rest = i->operands;
        for (std::smatch match; std::regex_search(rest, match, name); rest = match.suffix()) {
            const std::string reg = match.str(0);
            if (names.count(reg) == 0) {
                names[reg] = is_general_register(reg) ? "g" + std::to_string(++general) : "x" + std::to_string(++vector);
            }
            text += match.prefix().str() + names[reg];
        }
        text += rest;
        if (i->mnemonic == instruction) {
            text = std::regex_replace(text, immediate, "$$imm");
        }
        renamed.push_back(i->mnemonic + " " + text);
    }
    return renamed;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n    " + line;
    }
    return text;
}

// The packed pass is one loop, exactly the minimal loop around the row's
// instruction: one register written (the index), every memory operand
// addressed as (base, index) through it, nothing else.
void check_minimal_loop(const Function& pass, const RowExpectation& row, Findings& findings) {
    const std::vector<const Instruction*> branches = backward_branches(pass);
    if (branches.size() != 1) {
        add(findings, check::minimal_loop,
            std::to_string(branches.size()) + " loops in the packed pass, not one: " + pass.name);
        if (branches.empty()) {
            return;
        }
    }
    const std::vector<const Instruction*> body = loop_closed_by(pass, *branches.front());
    std::set<std::string> written;
    for (const Instruction* instruction : body) {
        if (instruction->mnemonic == "lea") {
            add(findings, check::minimal_loop, "a lea in the packed loop: " + at(pass, *instruction));
        }
        const std::string last = instruction->operand_list().back();
        if (writes_last_operand(*instruction) && is_general_register(last)) {
            written.insert(last);
        }
    }
    if (written.size() > 1) {
        std::string registers;
        for (const std::string& reg : written) {
            registers += " " + reg;
        }
        add(findings, check::minimal_loop,
            "a second induction register: the packed loop writes" + registers + " in " + pass.name);
    }
    const std::string index = written.size() == 1 ? *written.begin() : "";
    for (const Instruction* instruction : body) {
        if (is_jump(*instruction)) {
            continue;  // its target, not a memory operand
        }
        for (const std::string& operand : instruction->operand_list()) {
            Address address;
            if (is_memory(operand) && !(parse_address(operand, address) && address.displacement == 0 &&
                                        !address.base.empty() && !index.empty() && address.index == index &&
                                        address.scale == 1)) {
                add(findings, check::minimal_loop,
                    "an operand not addressed as (base, " + (index.empty() ? "index" : index) +
                        "): " + at(pass, *instruction));
            }
        }
    }
    const std::vector<std::string> expected = minimal_loop(row);
    const std::vector<std::string> found = renamed_loop(body, row.packed_instruction);
    if (found != expected) {
        add(findings, check::minimal_loop,
            "the packed loop of " + pass.name + " is not the minimal loop; it is" + joined(found) +
                "\n  instead of" + joined(expected));
    }
}

void check_packed_pass(const Function& pass, const RowExpectation& row, bool windows, Findings& findings) {
    const auto instructions = std::count_if(pass.code.begin(), pass.code.end(),
                                            [&](const Instruction& i) { return i.mnemonic == row.packed_instruction; });
    const auto stores = std::count_if(pass.code.begin(), pass.code.end(), is_block_store);
    if (instructions == 0) {
        add(findings, check::row_instruction, "no " + row.packed_instruction + " in " + pass.name);
    }
    if (instructions != stores) {
        add(findings, check::one_per_block_store,
            std::to_string(stores) + " block stores for " + std::to_string(instructions) + " " +
                row.packed_instruction + " in " + pass.name);
    }
    for (const Instruction& instruction : pass.code) {
        if (UNALIGNED_MOVES.count(instruction.mnemonic) != 0 && !is_callee_saved_register_spill(instruction)) {
            add(findings, check::aligned_moves, "unaligned move: " + at(pass, instruction));
        }
    }
    check_a_is_destination(pass, row, windows, findings);
    check_minimal_loop(pass, row, findings);
}

void check_scalar_pass(const Function& pass, const RowExpectation& row, Findings& findings) {
    for (const std::string& pattern : row.scalar_shows) {
        const std::regex wanted(expanded(pattern));
        if (std::none_of(pass.code.begin(), pass.code.end(),
                         [&](const Instruction& i) { return std::regex_search(i.shape(), wanted); })) {
            add(findings, check::scalar_operation, "no instruction like " + pattern + " in " + pass.name);
        }
    }
    for (const Instruction& instruction : pass.code) {
        if (is_packed(instruction)) {
            add(findings, check::scalar_only, "packed instruction in a scalar pass: " + at(pass, instruction));
        }
        for (const std::string& pattern : row.scalar_never_shows) {
            if (std::regex_search(instruction.shape(), std::regex(expanded(pattern)))) {
                add(findings, check::scalar_operation, "an instruction like " + pattern + ": " + at(pass, instruction));
            }
        }
    }
}

// The data moves a scalar step may make besides its operations.
bool is_data_move(const Instruction& instruction) {
    static const std::set<std::string> moves = {"mov",    "movl",   "movq",   "movabs", "movd",   "movss",
                                                "movsd",  "movzbl", "movzwl", "movsbl", "movslq", "movaps",
                                                "movapd", "movdqa", "movw",   "movb"};
    return moves.count(instruction.mnemonic) != 0;
}

bool is_immediate(const std::string& operand) { return !operand.empty() && operand[0] == '$'; }

// Counting the loop: the index's update by a constant, its comparison, the
// branch, and address arithmetic.
bool is_loop_control(const Instruction& instruction) {
    static const std::set<std::string> updates = {"add", "sub", "inc", "dec"};
    const std::vector<std::string> operands = instruction.operand_list();
    if (is_jump(instruction) || instruction.mnemonic == "lea" || instruction.mnemonic == "cmp" ||
        instruction.mnemonic == "test") {
        return true;
    }
    return updates.count(instruction.mnemonic) != 0 && is_general_register(operands.back()) &&
           (operands.size() == 1 || is_immediate(operands.front()));
}

// A constant in the program's data, addressed relative to the instruction.
bool is_constant(const std::string& operand) { return operand.find("(%rip)") != std::string::npos; }

void count_accesses(const Instruction& instruction, StepWork& work) {
    if (is_jump(instruction) || instruction.mnemonic == "lea" || is_padding(instruction)) {
        return;
    }
    const std::vector<std::string> operands = instruction.operand_list();
    for (std::size_t k = 0; k < operands.size(); ++k) {
        if (!is_memory(operands[k]) || is_constant(operands[k])) {
            continue;
        }
        const bool destination = k + 1 == operands.size() && operands.size() > 1;
        if (!destination || instruction.mnemonic == "cmp" || instruction.mnemonic == "test") {
            ++work.reads;
        } else if (is_data_move(instruction)) {
            ++work.writes;
        } else {
            ++work.reads;  // read, changed and written back
            ++work.writes;
        }
    }
}

std::string described(const StepWork& work) {
    return std::to_string(work.operations) + " operations, " + std::to_string(work.reads) + " reads and " +
           std::to_string(work.writes) + " writes";
}

bool operator==(const StepWork& x, const StepWork& y) {
    return x.operations == y.operations && x.reads == y.reads && x.writes == y.writes;
}

// Every loop of a scalar pass is exactly one step per iteration, a whole step
// or a bounded one, and holds nothing but what the row claims: its operations,
// data moves and the loop's counting.
void check_scalar_loops(const Function& pass, const RowExpectation& row, Findings& findings) {
    for (const Instruction* branch : backward_branches(pass)) {
        StepWork found;
        for (const Instruction* in_loop : loop_closed_by(pass, *branch)) {
            const Instruction& instruction = *in_loop;
            count_accesses(instruction, found);
            if (is_loop_control(instruction) || is_padding(instruction)) {
                continue;
            }
            if (row.scalar_work.count(instruction.mnemonic) != 0) {
                ++found.operations;
            } else if (!is_data_move(instruction) && !is_register_idiom(instruction)) {
                add(findings, check::claimed_only,
                    "an instruction the row does not claim in its scalar loop: " + at(pass, instruction));
            }
        }
        const bool bounded = row.bounded_scalar_step.operations > 0 && found == row.bounded_scalar_step;
        if (!(found == row.scalar_step) && !bounded) {
            const int steps = row.scalar_step.operations > 0 ? found.operations / row.scalar_step.operations : 0;
            add(findings, check::one_step_per_iteration,
                std::string(steps > 1 ? "unrolled? " : "") + "the scalar loop closed " + hex(branch->address) +
                    " in " + pass.name + " makes " + described(found) + " per iteration; a step makes " +
                    described(row.scalar_step) +
                    (row.bounded_scalar_step.operations > 0 ? ", a bounded step " + described(row.bounded_scalar_step)
                                                             : std::string()));
        }
    }
}

// The kernel hands its skeleton the report's pass count: the last value it puts
// into the argument that carries it, before it calls or jumps to the skeleton.
void check_pass_count(const RowCode& code, const RowExpectation& row, bool windows, Findings& findings) {
    if (code.kernel == nullptr || code.timing.size() != 1) {
        return;  // reported where the code was found
    }
    const Function& kernel = *code.kernel;
    const Function& skeleton = *code.timing.front();
    const std::set<std::string> argument = windows ? std::set<std::string>{"%edx", "%rdx"}
                                                   : std::set<std::string>{"%esi", "%rsi"};
    const std::string wanted = "$0x" + hex(static_cast<std::uint64_t>(row.pass_count));
    for (std::size_t i = 0; i < kernel.code.size(); ++i) {
        const Instruction& instruction = kernel.code[i];
        if (!(is_call(instruction) || is_jump(instruction)) || !instruction.has_target ||
            instruction.target != skeleton.address) {
            continue;
        }
        std::string value = "nothing";
        for (std::size_t k = i; k-- > 0;) {
            const std::vector<std::string> operands = kernel.code[k].operand_list();
            if (argument.count(operands.back()) != 0 && writes_last_operand(kernel.code[k])) {
                value = kernel.code[k].text();
                if (kernel.code[k].mnemonic == "mov" && operands.front() == wanted) {
                    value.clear();
                }
                break;
            }
        }
        if (!value.empty()) {
            add(findings, check::pass_count,
                kernel.name + " does not hand its skeleton " + std::to_string(row.pass_count) +
                    " passes per phase: the pass count comes from " + value + ", at " + hex(instruction.address));
        }
    }
}

}  // namespace

const std::vector<const Check*>& registry() {
    static const std::vector<const Check*> checks = [] {
        std::vector<const Check*> all(std::begin(DISCOVERY_CHECKS), std::end(DISCOVERY_CHECKS));
        for (const Check* audit_check : {SIMDSPEED_AUDIT_CHECKS(SIMDSPEED_LIST_CHECK)}) {
            all.push_back(audit_check);
        }
        all.insert(all.end(), std::begin(CLOCK_CHECKS), std::end(CLOCK_CHECKS));
        return all;
    }();
    return checks;
}

namespace {

// What a row and a form share: their packed pass and the kernel that times it.
RowExpectation packed_expectation(std::string kernel, const MachineCodeExpectation& code, const WidthInfo& width,
                                  std::size_t buffer_count, Extension extension) {
    RowExpectation row;
    row.kernel = std::move(kernel);
    row.packed_instruction = code.packed_instruction;
    row.block_move = code.block_move;
    row.packed_form = code.packed_form;
    row.block_bytes = width.bytes;
    row.encoding = width.encoding;
    row.buffer_count = buffer_count;
    row.extension = extension;
    row.pass_count = PASS_COUNT;
    return row;
}

}  // namespace

RowExpectation expectation_of(const RowEntry& entry) {
    const MachineCodeExpectation& code = entry.machine_code;
    RowExpectation row =
        packed_expectation(kernel_name_of(entry), code, entry.width, entry.buffer_count, entry.extension);
    row.scalar_shows.assign(code.scalar.shown.begin(), code.scalar.shown.end());
    row.scalar_never_shows.assign(code.scalar.never_shown.begin(), code.scalar.never_shown.end());
    std::istringstream work(code.scalar.operation_mnemonics);
    for (std::string mnemonic; work >> mnemonic;) {
        row.scalar_work.insert(mnemonic);
    }
    row.scalar_step = code.scalar.whole_step;
    row.bounded_scalar_step = code.scalar.bounded;
    return row;
}

RowExpectation expectation_of(const FormEntry& entry) {
    RowExpectation row =
        packed_expectation(entry.kernel_name, entry.machine_code, entry.width, entry.buffer_count, entry.extension);
    row.timed_phases = 1;
    return row;
}

std::vector<std::string> minimal_loop(const RowExpectation& row) {
    const std::string& move = row.block_move;
    const std::string& op = row.packed_instruction;
    const std::string step = "add $0x" + hex(row.block_bytes) + ",g2";
    const std::string result = row.encoding == Encoding::legacy ? "x1" : "x1,x1";
    switch (row.packed_form) {
    case PackedForm::two_buffers:
        return {move + " (g1,g2,1),x1", op + " (g3,g2,1)," + result, move + " x1,(g1,g2,1)", step, "jne"};
    case PackedForm::from_memory:
        return {op + " (g1,g2,1),x1", move + " x1,(g1,g2,1)", step, "jne"};
    case PackedForm::immediate:
        break;
    }
    return {move + " (g1,g2,1),x1", op + " $imm," + result, move + " x1,(g1,g2,1)", step, "jne"};
}

RowExpectation compiled_expectation(std::string kernel, std::vector<Extension> extensions) {
    RowExpectation row;
    row.kernel = std::move(kernel);
    row.packed_instruction = "";
    row.extension = extensions.front();
    row.compiled_extensions = std::move(extensions);
    row.timed_phases = 1;
    row.pass_count = PASS_COUNT;
    return row;
}

namespace {

// What every timed row's code is held to, the compiled forms' too: no way out
// of its code, or of its clocked phases', leaves the upper halves dirty, and
// its clock is measured as the clocked skeleton measures it.
void audit_timed_code(const Disassembly& program, const RowExpectation& row, const RowCode& code,
                      Findings& findings) {
    const ClockedCode clocked = find_clocked_code(program, code);
    for (const auto* functions : {&code.reached, &clocked.reached}) {
        for (const Function* function : *functions) {
            check_clean_upper_state(*function, findings);
        }
    }
    const Findings clock = audit_clock(program, row, code, clocked);
    findings.insert(findings.end(), clock.begin(), clock.end());
}

// A compiled form's code is the compiler's own loop: its pass has no shape to
// hold to, but it is timed as every pass is, calls nothing, and uses its
// width's extensions alone; its clock is the clocked skeleton's; no way out of
// its code leaves the upper halves dirty.
Findings audit_compiled_form(const Disassembly& program, const RowExpectation& row) {
    Findings findings;
    const RowCode code = find_row_code(program, row.kernel, findings, row.timed_phases);
    audit_timed_code(program, row, code, findings);
    check_pass_count(code, row, program.windows(), findings);
    const CodeExtension extensions(row.compiled_extensions);
    for (const Function* pass : code.packed_passes) {
        check_no_call(*pass, findings);
        check_instruction_set(*pass, extensions, findings);
        check_rows_instruction_set(*pass, extensions, findings);
    }
    return findings;
}

}  // namespace

Findings audit_row(const Disassembly& program, const RowExpectation& row) {
    if (!row.compiled_extensions.empty()) {
        return audit_compiled_form(program, row);
    }
    Findings findings;
    const RowCode code = find_row_code(program, row.kernel, findings, row.timed_phases);
    for (const Function* pass : code.packed_passes) {
        check_packed_pass(*pass, row, program.windows(), findings);
    }
    audit_timed_code(program, row, code, findings);
    for (const Function* pass : code.scalar_passes) {
        check_scalar_pass(*pass, row, findings);
        check_scalar_loops(*pass, row, findings);
    }
    check_pass_count(code, row, program.windows(), findings);
    for (const auto* passes : {&code.packed_passes, &code.scalar_passes}) {
        for (const Function* pass : *passes) {
            check_no_call(*pass, findings);
            check_loop_placement(*pass, backward_branches(*pass), findings);
            check_instruction_set(*pass, row.extension, findings);
        }
    }
    // The loops that repeat the passes, inside the timed intervals.
    for (const auto& [function, branch] : code.timed_branches) {
        check_loop_placement(*function, {branch}, findings);
    }
    return findings;
}

Findings audit_instruction_sets(const Disassembly& program, const std::vector<RowExpectation>& rows) {
    Findings findings;
    // The extensions of the rows that reach each function.
    std::map<const Function*, std::set<std::vector<Extension>>> reached_by;
    for (const RowExpectation& row : rows) {
        Findings ignored;
        const RowCode code = find_row_code(program, row.kernel, ignored, row.timed_phases);
        const ClockedCode clocked = find_clocked_code(program, code);
        for (const auto* functions : {&code.reached, &clocked.reached}) {
            for (const Function* function : *functions) {
                reached_by[function].insert(row.compiled_extensions.empty() ? std::vector<Extension>{row.extension}
                                                                            : row.compiled_extensions);
            }
        }
    }
    for (const Function& function : program.functions()) {
        const auto rows = reached_by.find(&function);
        const CodeExtension code = rows != reached_by.end() && rows->second.size() == 1
                                       ? CodeExtension(*rows->second.begin())
                                       : CodeExtension();
        if (is_own_code(function)) {
            check_instruction_set(function, code, findings);
        }
        if (rows != reached_by.end()) {
            check_rows_instruction_set(function, code, findings);
        }
    }
    return findings;
}

}  // namespace simdspeed::audit

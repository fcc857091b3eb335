#include "machine_code/compiled_loops.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace simdspeed::machine_code {

namespace {

// The width of the widest vector register an instruction names, in bits.
unsigned register_bits(const Instruction& instruction) {
    if (instruction.operands.find("%zmm") != std::string::npos) {
        return 512;
    }
    if (instruction.operands.find("%ymm") != std::string::npos) {
        return 256;
    }
    if (instruction.operands.find("%xmm") != std::string::npos) {
        return 128;
    }
    return 0;
}

// A scalar operation in a vector register: addss, vmulsd, movss, vmovd.
bool is_scalar_in_vector(const std::string& mnemonic) {
    const auto ends = [&](const char* suffix) {
        const std::string s = suffix;
        return mnemonic.size() > s.size() && mnemonic.compare(mnemonic.size() - s.size(), s.size(), s) == 0;
    };
    return ends("ss") || ends("sd") || mnemonic == "movd" || mnemonic == "vmovd" || mnemonic == "movq" ||
           mnemonic == "vmovq";
}

bool is_vector_move(const std::string& mnemonic) {
    return mnemonic.find("mov") != std::string::npos && mnemonic.find("movmsk") == std::string::npos;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The operand that is the buffers' memory, if any: an address, not a constant's
// by %rip.
const std::string* buffer_operand(const std::vector<std::string>& operands) {
    for (const std::string& operand : operands) {
        if (is_memory(operand) && !contains(operand, "%rip")) {
            return &operand;
        }
    }
    return nullptr;
}

// The bits an instruction's mnemonic says it moves to or from memory where
// they are fewer than its register's; 0 where the register says.
unsigned sized_by_mnemonic(std::string m) {
    if (!m.empty() && m[0] == 'v') {
        m.erase(0, 1);
    }
    if (starts_with(m, "gather") || starts_with(m, "pgather") || starts_with(m, "scatter") ||
        starts_with(m, "pscatter")) {
        // An element each: vscatterqpd, vpgatherdd, vpscatterqq.
        return ends_with(m, "pd") || ends_with(m, "q") ? 64 : 32;
    }
    // Inserts, extracts and broadcasts of a part; vshuff32x4 and vperm2i128
    // load a whole register.
    const bool part = !starts_with(m, "shuf") && !starts_with(m, "perm2");
    if (part && (ends_with(m, "32x8") || ends_with(m, "64x4"))) {
        return 256;
    }
    if (part && (ends_with(m, "128") || ends_with(m, "32x4") || ends_with(m, "64x2"))) {
        return 128;
    }
    static const char* const bytes[] = {"pinsrb", "pextrb", "pbroadcastb"};
    static const char* const words[] = {"pinsrw", "pextrw", "pbroadcastw"};
    static const char* const doublewords[] = {"movd", "pinsrd", "pextrd", "broadcastss", "pbroadcastd",
                                              "insertps", "extractps"};
    static const char* const quadwords[] = {"movq", "pinsrq", "pextrq", "broadcastsd", "pbroadcastq", "movlps",
                                            "movhps", "movlpd", "movhpd"};
    const auto among = [&](const auto& names) {
        return std::any_of(std::begin(names), std::end(names), [&](const char* name) { return m == name; });
    };
    if (among(bytes)) {
        return 8;
    }
    if (among(words)) {
        return 16;
    }
    // A scalar floating-point operation (addss, vfmadd231sd); a packed integer
    // one (vpminsd, vpabsd) ends so too, and moves its register's width.
    const bool scalar = m[0] != 'p';
    if (among(doublewords) || (scalar && ends_with(m, "ss"))) {
        return 32;
    }
    if (among(quadwords) || (scalar && ends_with(m, "sd"))) {
        return 64;
    }
    return 0;
}

// The bits of the widest vector the loop's work uses: a packed instruction
// that is not a move.
unsigned work_bits(const std::vector<const Instruction*>& loop) {
    unsigned bits = 0;
    for (const Instruction* instruction : loop) {
        if (!is_scalar_in_vector(instruction->mnemonic) && !is_vector_move(instruction->mnemonic)) {
            bits = std::max(bits, register_bits(*instruction));
        }
    }
    return bits;
}

// Whether the code from a backward branch's target to the branch runs round to
// it: a return in it, or a jump out of it, is a path that leaves, and a
// conditional branch back over such code joins code before it (as a vector
// loop's remainder may be reached) rather than closing a loop.
bool runs_round(const std::vector<const Instruction*>& code) {
    if (code.empty()) {
        return false;
    }
    const std::uint64_t first = code.front()->address;
    const std::uint64_t last = code.back()->address;
    return std::none_of(code.begin(), code.end() - 1, [&](const Instruction* instruction) {
        return instruction->mnemonic == "ret" ||
               (instruction->mnemonic == "jmp" &&
                (!instruction->has_target || instruction->target < first || instruction->target > last));
    });
}

}  // namespace

unsigned memory_bits(const Instruction& instruction) {
    const unsigned register_width = register_bits(instruction);
    if (register_width == 0 || buffer_operand(instruction.operand_list()) == nullptr) {
        return 0;
    }
    const unsigned sized = sized_by_mnemonic(instruction.mnemonic);
    return sized != 0 ? std::min(sized, register_width) : register_width;
}

CompiledLoop read_compiled_loop(const Function& pass) {
    CompiledLoop found;
    std::vector<const Instruction*> main_loop;
    for (const Instruction& instruction : pass.code) {
        // A loop closes with a conditional branch; a jump back is a path
        // that joins code before it.
        if (!is_backward_branch(instruction) || instruction.mnemonic == "jmp") {
            continue;
        }
        const std::vector<const Instruction*> loop = loop_closed_by(pass, instruction);
        if (!runs_round(loop)) {
            continue;
        }
        const unsigned bits = work_bits(loop);
        if (main_loop.empty() || bits > found.vector_bits ||
            (bits == found.vector_bits && loop.size() > main_loop.size())) {
            main_loop = loop;
            found.vector_bits = bits;
        }
    }
    found.code = main_loop;
    if (found.vector_bits == 0) {
        // Scalars in vector registers are no vectors.
        for (const Instruction* instruction : main_loop) {
            found.listing.push_back(instruction->text());
        }
        return found;
    }
    // The data's width: the widest access of the buffers' memory; the work's
    // registers where the loop names no memory.
    unsigned data_bits = 0;
    for (const Instruction* instruction : main_loop) {
        data_bits = std::max(data_bits, memory_bits(*instruction));
    }
    if (data_bits != 0) {
        found.vector_bits = data_bits;
    }
    std::set<std::string> seen;
    std::set<std::string> stored_into;
    int stores = 0;
    for (const Instruction* instruction : main_loop) {
        found.listing.push_back(instruction->text());
        if (register_bits(*instruction) == 0) {
            continue;
        }
        if (seen.insert(instruction->mnemonic).second) {
            found.instructions.push_back(instruction->mnemonic);
        }
        // A store: its last operand the buffers' memory. A whole vector's
        // fills the data's width; a part's (movhpd, an extract, a scatter) does not.
        const std::vector<std::string> operands = instruction->operand_list();
        const std::string& last = operands.back();
        if (is_memory(last) && !contains(last, "%rip") && memory_bits(*instruction) == found.vector_bits) {
            ++stores;
            // The buffer: the address's base register.
            const std::size_t open = last.find('(');
            stored_into.insert(last.substr(open, last.find_first_of(",)", open) - open));
        }
    }
    if (!stored_into.empty()) {
        found.vectors_stored = stores / static_cast<int>(stored_into.size());
    }
    return found;
}

const Function* compiled_pass_of(const Disassembly& code, const std::string& row_type,
                                 const std::string& register_name) {
    std::string width = register_name;
    width[0] = static_cast<char>(width[0] - 'a' + 'A');
    const std::string shape =
        "simdspeed::packed_pass<simdspeed::CompiledShape<simdspeed::(anonymous namespace)::" + row_type +
        ", simdspeed::" + width + "> >(";
    for (const Function& function : code.functions()) {
        if (function.name.find(shape) != std::string::npos && function.name.find(" [clone ") == std::string::npos) {
            return &function;
        }
    }
    return nullptr;
}

}  // namespace simdspeed::machine_code

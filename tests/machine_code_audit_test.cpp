// Reads the machine code of the built simdspeed and checks that every row's timed
// loops are what the report claims: the row's instruction in legacy SSE encoding
// once per 16-byte block in the packed pass, scalar code only in the scalar pass,
// nothing but the passes between the two counter reads, and no instruction that
// the row's feature bit does not guarantee.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Instruction {
    std::string mnemonic;
    std::string operands;
    std::string text() const { return mnemonic + " " + operands; }
    // The text with every memory operand written as "mem".
    std::string shape() const;
};

struct Function {
    std::string name;
    std::vector<Instruction> code;
};

const std::set<std::string> PREFIXES = {"cs",   "ds",    "es",   "fs",    "gs",     "ss",
                                        "data16", "addr32", "rep", "repz", "repnz", "repe",
                                        "repne", "lock",  "bnd",  "notrack", "rex",  "rex.W"};

Instruction parse_instruction(const std::string& text) {
    std::size_t begin = 0;
    Instruction instruction;
    while (begin < text.size()) {
        const std::size_t end = text.find_first_of(" \t", begin);
        const std::string word = text.substr(begin, end - begin);
        begin = end == std::string::npos ? text.size() : text.find_first_not_of(" \t", end);
        if (begin == std::string::npos) {
            begin = text.size();
        }
        if (PREFIXES.count(word) == 0) {
            instruction.mnemonic = word;
            break;
        }
    }
    instruction.operands = text.substr(begin);
    return instruction;
}

std::vector<Function> disassemble(const std::string& executable) {
    const std::string command =
        std::string("'") + SIMDSPEED_OBJDUMP + "' -d -C -w --no-show-raw-insn '" + executable + "'";
    std::vector<Function> functions;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return functions;
    }
    const std::regex header(R"(^[0-9a-f]+ <(.*)>:$)");
    const std::regex line(R"(^\s+[0-9a-f]+:\s+(.*\S)\s*$)");
    char buffer[8192];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        std::string text(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        std::smatch match;
        if (std::regex_match(text, match, header)) {
            functions.push_back({match[1], {}});
        } else if (!functions.empty() && std::regex_match(text, match, line)) {
            functions.back().code.push_back(parse_instruction(match[1]));
        }
    }
    pclose(pipe);
    return functions;
}

const std::vector<Function>& program() {
    static const std::vector<Function> functions = disassemble(SIMDSPEED_EXECUTABLE);
    return functions;
}

// The program's own code: everything in its namespace, and its entry.
bool is_own_code(const Function& function) {
    return function.name.find("simdspeed::") != std::string::npos || function.name == "main" ||
           function.name == "wmain" || function.name.find("run_program") != std::string::npos;
}

bool is_vex_or_evex(const Instruction& instruction) {
    const std::string& m = instruction.mnemonic;
    return (!m.empty() && m[0] == 'v' && m != "verr" && m != "verw") ||
           instruction.operands.find("%zmm") != std::string::npos ||
           instruction.operands.find("%ymm") != std::string::npos ||
           std::regex_search(instruction.operands, std::regex(R"(%k[0-7]\b)"));
}

const std::set<std::string> SSE3_MNEMONICS = {"addsubpd", "addsubps", "haddpd",   "haddps",
                                               "hsubpd",   "hsubps",   "lddqu",    "movddup",
                                               "movshdup", "movsldup", "monitor",  "mwait",
                                               "fisttp",   "fisttps",  "fisttpl",  "fisttpll"};

// SSSE3, SSE4.1, SSE4.2 and the general-purpose extensions that came after the
// baseline x86-64 instruction set.
const std::set<std::string> LATER_MNEMONICS = {
    "pabsb",    "pabsd",    "pabsw",     "palignr",   "phaddd",    "phaddsw",   "phaddw",
    "phsubd",   "phsubsw",  "phsubw",    "pmaddubsw", "pmulhrsw",  "pshufb",    "psignb",
    "psignd",   "psignw",   "blendpd",   "blendps",   "blendvpd",  "blendvps",  "dppd",
    "dpps",     "extractps", "insertps", "movntdqa",  "mpsadbw",   "packusdw",  "pblendvb",
    "pblendw",  "pcmpeqq",  "pextrb",    "pextrd",    "pextrq",    "phminposuw", "pinsrb",
    "pinsrd",   "pinsrq",   "pmaxsb",    "pmaxsd",    "pmaxud",    "pmaxuw",    "pminsb",
    "pminsd",   "pminud",   "pminuw",    "pmovsxbd",  "pmovsxbq",  "pmovsxbw",  "pmovsxdq",
    "pmovsxwd", "pmovsxwq", "pmovzxbd",  "pmovzxbq",  "pmovzxbw",  "pmovzxdq",  "pmovzxwd",
    "pmovzxwq", "pmuldq",   "pmulld",    "ptest",     "roundpd",   "roundps",   "roundsd",
    "roundss",  "crc32b",   "crc32w",    "crc32l",    "crc32q",    "pcmpestri", "pcmpestrm",
    "pcmpgtq",  "pcmpistri", "pcmpistrm", "popcnt",   "lzcnt",     "tzcnt",     "andn",
    "bextr",    "blsi",     "blsmsk",    "blsr",      "bzhi",      "mulx",      "pdep",
    "pext",     "rorx",     "sarx",      "shlx",      "shrx",      "adcx",      "adox",
    "movbe"};

bool is_memory(const std::string& operand) { return operand.find('(') != std::string::npos; }

// Operands in AT&T order, split at the commas outside memory references.
std::vector<std::string> operands_of(const Instruction& instruction) {
    std::vector<std::string> operands(1);
    int depth = 0;
    for (char c : instruction.operands) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0) {
            operands.emplace_back();
        } else {
            operands.back().push_back(c);
        }
    }
    return operands;
}

std::string last_operand(const Instruction& instruction) { return operands_of(instruction).back(); }

std::string Instruction::shape() const {
    std::string text = mnemonic + " ";
    const std::vector<std::string> operands = operands_of(*this);
    for (std::size_t i = 0; i < operands.size(); ++i) {
        text += (i > 0 ? "," : "") + (is_memory(operands[i]) ? std::string("mem") : operands[i]);
    }
    return text;
}

const std::set<std::string> ALIGNED_STORES = {"movaps", "movapd", "movdqa", "movntps", "movntpd",
                                              "movntdq"};
const std::set<std::string> UNALIGNED_MOVES = {"movups", "movupd", "movdqu", "lddqu"};

const std::set<std::string> FULL_REGISTER_MOVES = {"movaps", "movups", "movapd", "movupd", "movdqa", "movdqu"};

// Under the Windows x64 calling convention xmm6 to xmm15 belong to the caller: a
// function that uses them saves them on its stack and restores them. Moving
// them is no work on data.
bool is_callee_saved_register_spill(const Instruction& instruction) {
    if (FULL_REGISTER_MOVES.count(instruction.mnemonic) == 0) {
        return false;
    }
    const std::vector<std::string> operands = operands_of(instruction);
    static const std::regex callee_saved(R"(^%xmm([6-9]|1[0-5])$)");
    return operands.size() == 2 &&
           ((operands[0].find("(%rsp") != std::string::npos && std::regex_match(operands[1], callee_saved)) ||
            (operands[1].find("(%rsp") != std::string::npos && std::regex_match(operands[0], callee_saved)));
}

bool is_16_byte_store(const Instruction& instruction) {
    return (ALIGNED_STORES.count(instruction.mnemonic) != 0 ||
            UNALIGNED_MOVES.count(instruction.mnemonic) != 0) &&
           is_memory(last_operand(instruction)) && !is_callee_saved_register_spill(instruction);
}

bool uses_vector_register(const Instruction& instruction) {
    return std::regex_search(instruction.operands, std::regex(R"(%x?mm[0-9])"));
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
    const std::vector<std::string> operands = operands_of(instruction);
    return operands.size() == 2 && operands[0] == operands[1];
}

bool is_packed(const Instruction& instruction) {
    const std::string& m = instruction.mnemonic;
    if (is_register_idiom(instruction)) {
        return false;
    }
    const bool float_packed = m.size() > 2 && (m.compare(m.size() - 2, 2, "ps") == 0 ||
                                               m.compare(m.size() - 2, 2, "pd") == 0);
    const bool integer_packed = m.size() > 1 && m[0] == 'p' && uses_vector_register(instruction);
    const bool packed_move = m == "movdqa" || m == "movdqu" || m == "lddqu" || m == "movntdq";
    return float_packed || integer_packed || packed_move || SSE3_MNEMONICS.count(m) != 0;
}

bool is_call_to(const Instruction& instruction, const std::string& target) {
    return instruction.mnemonic == "call" && instruction.operands.find(target) != std::string::npos;
}

enum class Group { sse, sse2, sse3 };

struct RowAudit {
    const char* row;        // the row's declaration in kernels/, e.g. Addps
    Group group;
    const char* packed;     // the row's instruction
    // Patterns that the scalar pass must all show, and patterns it must not show,
    // matched against instruction shapes ("and mem,%rcx").
    std::vector<std::string> scalar;
    std::vector<std::string> not_scalar = {};
};

// A 64-bit general-purpose register.
#define GP64 "%r([a-d]x|[sd]i|bp|[0-9]+)\\b"
// A 32-bit general-purpose register.
#define GP32 "%(e([a-d]x|[sd]i|bp)|r[0-9]+d)\\b"
// An operation on general-purpose registers or memory of that width, with no
// immediate operand (so that loop counting does not count).
#define WORK_ON(REG) "(\\w* ((mem|" REG "),)?" REG "|\\w* " REG ",mem)$"

const RowAudit ROWS[] = {
    {"Addps", Group::sse, "addps", {"^addss "}},
    {"Subps", Group::sse, "subps", {"^subss "}},
    {"Mulps", Group::sse, "mulps", {"^mulss "}},
    {"Divps", Group::sse, "divps", {"^divss "}},
    {"Rcpps", Group::sse, "rcpps", {"^divss "}, {"^rcp"}},
    {"Rsqrtps", Group::sse, "rsqrtps", {"^mulss ", "^subss "}, {"^rsqrt", "^sqrt"}},
    {"Sqrtps", Group::sse, "sqrtps", {"^sqrtss |^call .*<sqrtf"}},
    {"Psadbw", Group::sse, "psadbw", {"^movzbl mem,", "^sub ", "^mov " GP64 ",mem$"}},
    {"Andnps", Group::sse, "andnps", {"^not" WORK_ON(GP64), "^and" WORK_ON(GP64)}},
    {"Andps", Group::sse, "andps", {"^and" WORK_ON(GP64)}},
    {"Orps", Group::sse, "orps", {"^or" WORK_ON(GP64)}},
    {"Xorps", Group::sse, "xorps", {"^xor" WORK_ON(GP64)}},
    {"Addpd", Group::sse2, "addpd", {"^addsd "}},
    {"Subpd", Group::sse2, "subpd", {"^subsd "}},
    {"Mulpd", Group::sse2, "mulpd", {"^mulsd "}},
    {"Divpd", Group::sse2, "divpd", {"^divsd "}},
    {"Paddq", Group::sse2, "paddq", {"^add" WORK_ON(GP64)}},
    {"Psubq", Group::sse2, "psubq", {"^sub" WORK_ON(GP64)}},
    {"Pmuludq", Group::sse2, "pmuludq", {"^imul" WORK_ON(GP64)}},
    // One word at a time: no shift of a 64-bit register, no double shift.
    {"Pslldq", Group::sse2, "pslldq", {"^shl \\$0x18," GP32 "$", "^shr \\$0x8," GP32 "$", "^or" WORK_ON(GP32)},
     {"^sh[lr]\\w* .*" GP64, "^sh[lr]d"}},
    {"Psrldq", Group::sse2, "psrldq", {"^shr \\$0x18," GP32 "$", "^shl \\$0x8," GP32 "$", "^or" WORK_ON(GP32)},
     {"^sh[lr]\\w* .*" GP64, "^sh[lr]d"}},
    {"Haddps", Group::sse3, "haddps", {"^addss "}},
    {"Hsubps", Group::sse3, "hsubps", {"^subss "}},
    {"Haddpd", Group::sse3, "haddpd", {"^addsd "}},
    {"Hsubpd", Group::sse3, "hsubpd", {"^subsd "}},
};

// The demangled name of a row's pass function, as it begins.
std::regex pass_name(const std::string& pass, const std::string& row) {
    return std::regex("^void simdspeed::" + pass + R"(<simdspeed::(\(anonymous namespace\)::)?)" + row +
                      ">\\(");
}

bool is_call_to_pass(const Instruction& instruction, const std::regex& name) {
    const std::size_t target = instruction.operands.find('<');
    return instruction.mnemonic == "call" && target != std::string::npos &&
           std::regex_search(instruction.operands.substr(target + 1), name);
}

// Pass functions of a row, any compiler clones of them included.
std::vector<const Function*> passes_of(const std::string& pass, const std::string& row) {
    const std::regex name = pass_name(pass, row);
    std::vector<const Function*> found;
    for (const Function& function : program()) {
        if (std::regex_search(function.name, name)) {
            found.push_back(&function);
        }
    }
    return found;
}

std::string listing(const Function& function) {
    std::string text = function.name + ":\n";
    for (const Instruction& instruction : function.code) {
        text += "    " + instruction.text() + "\n";
    }
    return text;
}

void expect_only_group_instructions(const Function& function, Group group) {
    for (const Instruction& instruction : function.code) {
        EXPECT_FALSE(is_vex_or_evex(instruction)) << instruction.text() << "\n" << listing(function);
        EXPECT_EQ(LATER_MNEMONICS.count(instruction.mnemonic), 0u)
            << instruction.text() << "\n" << listing(function);
        if (group != Group::sse3) {
            EXPECT_EQ(SSE3_MNEMONICS.count(instruction.mnemonic), 0u)
                << instruction.text() << "\n" << listing(function);
        }
    }
}

void PrintTo(const RowAudit& row, std::ostream* out) { *out << row.row; }

class RowMachineCode : public ::testing::TestWithParam<RowAudit> {};

TEST_P(RowMachineCode, PackedPassHasOneRowInstructionPerAlignedBlockStore) {
    const RowAudit& row = GetParam();
    const auto passes = passes_of("packed_pass", row.row);
    ASSERT_FALSE(passes.empty()) << "no packed pass of " << row.row << " in the program";
    for (const Function* pass : passes) {
        SCOPED_TRACE(listing(*pass));
        const auto instructions = std::count_if(pass->code.begin(), pass->code.end(),
                                                [&](const Instruction& i) { return i.mnemonic == row.packed; });
        const auto stores = std::count_if(pass->code.begin(), pass->code.end(), is_16_byte_store);
        EXPECT_GE(instructions, 1);
        EXPECT_EQ(instructions, stores) << "one " << row.packed << " per stored block";
        for (const Instruction& instruction : pass->code) {
            if (!is_callee_saved_register_spill(instruction)) {
                EXPECT_EQ(UNALIGNED_MOVES.count(instruction.mnemonic), 0u) << instruction.text();
            }
        }
        expect_only_group_instructions(*pass, row.group);
    }
}

TEST_P(RowMachineCode, ScalarPassIsScalarCodeOnly) {
    const RowAudit& row = GetParam();
    const auto passes = passes_of("scalar_pass", row.row);
    ASSERT_FALSE(passes.empty()) << "no scalar pass of " << row.row << " in the program";
    for (const Function* pass : passes) {
        SCOPED_TRACE(listing(*pass));
        for (const std::string& pattern : row.scalar) {
            const std::regex wanted(pattern);
            EXPECT_TRUE(std::any_of(pass->code.begin(), pass->code.end(), [&](const Instruction& i) {
                return std::regex_search(i.shape(), wanted);
            })) << "missing " << pattern;
        }
        for (const Instruction& instruction : pass->code) {
            EXPECT_FALSE(is_packed(instruction)) << instruction.text();
            for (const std::string& pattern : row.not_scalar) {
                EXPECT_FALSE(std::regex_search(instruction.shape(), std::regex(pattern))) << instruction.text();
            }
        }
        expect_only_group_instructions(*pass, row.group);
    }
}

TEST_P(RowMachineCode, NothingButThePassesRunsBetweenTheCounterReads) {
    const RowAudit& row = GetParam();
    const std::regex packed = pass_name("packed_pass", row.row);
    const std::regex scalar = pass_name("scalar_pass", row.row);
    auto is_pass_call = [&](const Instruction& i) {
        return is_call_to_pass(i, packed) || is_call_to_pass(i, scalar);
    };
    int timed_packed = 0;
    int timed_scalar = 0;
    long pass_calls = 0;
    for (const Function& function : program()) {
        if (std::none_of(function.code.begin(), function.code.end(), is_pass_call)) {
            continue;
        }
        SCOPED_TRACE(listing(function));
        // Split the code at the counter reads; a window that calls a pass calls nothing else.
        std::vector<const Instruction*> window;
        bool inside = false;
        for (const Instruction& instruction : function.code) {
            if (is_call_to(instruction, "HighResolutionTimer::now()")) {
                if (inside) {
                    const bool calls_pass = std::any_of(window.begin(), window.end(),
                                                        [&](const Instruction* i) { return is_pass_call(*i); });
                    for (const Instruction* i : window) {
                        if (calls_pass && i->mnemonic.rfind("call", 0) == 0) {
                            EXPECT_TRUE(is_pass_call(*i)) << "timed: " << i->text();
                        }
                        if (calls_pass && i->mnemonic.rfind("jmp", 0) == 0) {
                            EXPECT_EQ(i->operands.find("*"), std::string::npos) << "timed: " << i->text();
                        }
                    }
                    for (const Instruction* i : window) {
                        timed_packed += is_call_to_pass(*i, packed);
                        timed_scalar += is_call_to_pass(*i, scalar);
                    }
                }
                inside = !inside;
                window.clear();
            } else if (inside) {
                window.push_back(&instruction);
            }
        }
        pass_calls += std::count_if(function.code.begin(), function.code.end(), is_pass_call);
    }
    EXPECT_GT(timed_packed, 0) << "the packed pass is called between two counter reads";
    EXPECT_GT(timed_scalar, 0) << "the scalar pass is called between two counter reads";
    EXPECT_EQ(timed_packed + timed_scalar, pass_calls) << "every pass call is timed";
}

INSTANTIATE_TEST_SUITE_P(Rows, RowMachineCode, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<RowAudit>& info) {
                             return std::string(info.param.row);
                         });

TEST(ProgramMachineCode, OwnCodeHasNoVexOrEvexAndSse3OnlyInTheSse3Rows) {
    ASSERT_FALSE(program().empty()) << "objdump could not read " << SIMDSPEED_EXECUTABLE;
    std::vector<std::string> sse3_rows;
    for (const RowAudit& row : ROWS) {
        if (row.group == Group::sse3) {
            sse3_rows.push_back(row.row);
        }
    }
    int own_functions = 0;
    for (const Function& function : program()) {
        if (!is_own_code(function)) {
            continue;
        }
        ++own_functions;
        const bool sse3_row = std::any_of(sse3_rows.begin(), sse3_rows.end(), [&](const std::string& row) {
            std::string lower = row;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            return function.name.find("::" + row + ">") != std::string::npos ||
                   function.name.find("::" + row + ",") != std::string::npos ||
                   function.name.find("bench_" + lower + "(") != std::string::npos;
        });
        expect_only_group_instructions(function, sse3_row ? Group::sse3 : Group::sse2);
    }
    EXPECT_GT(own_functions, 10);
}

}  // namespace

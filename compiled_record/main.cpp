// Writes the source of the compiled forms' record (kernels/compiled/
// compiled_record.h): reads each object of the compiled forms with objdump,
// finds each form's pass, and records what its main loop is.
//
//   simdspeed-compiled-record <objdump> <output.cpp> <object>...

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "machine_code/compiled_loops.h"

namespace {

using namespace simdspeed::machine_code;

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

unsigned bits_of(const std::string& width) { return width == "Zmm" ? 512 : width == "Ymm" ? 256 : 128; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: simdspeed-compiled-record <objdump> <output.cpp> <object>...\n";
        return 2;
    }
    static const std::regex pass_name(
        R"(simdspeed::packed_pass<simdspeed::CompiledShape<simdspeed::\(anonymous namespace\)::(\w+), simdspeed::(Xmm|Ymm|Zmm)> >\()");
    std::vector<std::string> lines;
    for (int i = 3; i < argc; ++i) {
        const Disassembly code = Disassembly::of_executable(argv[1], argv[i]);
        if (code.functions().empty()) {
            std::cerr << "simdspeed-compiled-record: " << argv[1] << " could not read " << argv[i] << "\n";
            return 1;
        }
        for (const Function& function : code.functions()) {
            std::smatch match;
            if (function.name.find(" [clone ") != std::string::npos ||
                !std::regex_search(function.name, match, pass_name)) {
                continue;
            }
            std::string mnemonic = match[1];
            for (char& c : mnemonic) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            const CompiledLoop loop = read_compiled_loop(function);
            lines.push_back("    {\"bench_" + mnemonic + "_compiled_" + std::to_string(bits_of(match[2])) + "\", " +
                            std::to_string(loop.vector_bits) + ", \"" + joined(loop.instructions) + "\", " +
                            std::to_string(loop.unroll) + "},");
        }
    }
    if (lines.empty()) {
        std::cerr << "simdspeed-compiled-record: no compiled pass in the objects\n";
        return 1;
    }
    std::ofstream out(argv[2]);
    out << "// Written by simdspeed-compiled-record from this build's objects of the compiled forms.\n\n"
        << "#include \"kernels/compiled/compiled_record.h\"\n\nnamespace simdspeed {\n\nnamespace {\n\n"
        << "const CompiledRecord RECORDS[] = {\n";
    for (const std::string& line : lines) {
        out << line << "\n";
    }
    out << "};\n\n}  // namespace\n\nconst CompiledRecords& compiled_records() {\n"
        << "    static const CompiledRecords all = {true, RECORDS, sizeof(RECORDS) / sizeof(RECORDS[0])};\n"
        << "    return all;\n}\n\n}  // namespace simdspeed\n";
    return out ? 0 : 1;
}

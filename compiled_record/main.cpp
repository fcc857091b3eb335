// Writes the source of the compiled forms' record (kernels/compiled/
// compiled_record.h): reads each object of the compiled forms with objdump,
// finds each form's pass, and records what its main loop is, beside what the
// compiler's vectorisation report of that object's compile says of it ("-":
// the build kept none).
//
//   simdspeed-compiled-record <objdump> <output.cpp> (<object> <report>)...

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "compiled_record/vectoriser_reports.h"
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

// Anything but Zmm and Ymm counts as 128 bits; pass_name lets only Xmm through to that case.
unsigned bits_of(const std::string& width) { return width == "Zmm" ? 512 : width == "Ymm" ? 256 : 128; }

// A compiled pass's name: its row's declaration and its width ("Addps", "Ymm").
const std::regex& pass_name() {
    // Built on the first call and shared after it. Group 1 is the row's declaration and group 2
    // the width. Both the disassembly's names and the report's are searched with it, so both have
    // to spell the template this way, down to the space in "> >".
    static const std::regex name(
        R"(simdspeed::packed_pass<simdspeed::CompiledShape<simdspeed::\(anonymous namespace\)::(\w+), simdspeed::(Xmm|Ymm|Zmm)> >\()");
    return name;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // A quote or backslash gets a backslash before it, so that it cannot end or alter the
        // literal; other characters pass through unchanged.
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// The compiler's words on one pass, as the record's initialiser.
std::string report_fields(const simdspeed::compiled_record::VectoriserVerdict* said) {
    // Null stands for a pass without a verdict, which the first field records. Both returns have
    // to keep the same seven fields in the same order, as they fill the same initialiser.
    if (said == nullptr) {
        return "{false, false, 0, 0, 0, 0, \"\"}";
    }
    return std::string("{true, ") + (said->vectorised ? "true" : "false") + ", " +
           std::to_string(said->vector_bytes) + ", " + std::to_string(said->vector_factor) + ", " +
           std::to_string(said->interleave) + ", " + std::to_string(said->unroll) + ", " + quoted(said->reason) + "}";
}

}  // namespace

int main(int argc, char** argv) {
    // The program's name and two fixed arguments come before the pairs: one pair makes argc 5, two
    // make 7. With 6, an object would lack its report.
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::cerr << "usage: simdspeed-compiled-record <objdump> <output.cpp> (<object> <report>)...\n";
        return 2;
    }
    std::vector<std::string> lines;
    // A single "-" among the pairs turns this false for the whole record.
    bool reports_kept = true;
    for (int i = 3; i + 1 < argc; i += 2) {
        const Disassembly code = Disassembly::of_executable(argv[1], argv[i]);
        // An object that gives no functions is taken as unreadable and ends the run before any
        // output is opened.
        if (code.functions().empty()) {
            std::cerr << "simdspeed-compiled-record: " << argv[1] << " could not read " << argv[i] << "\n";
            return 1;
        }
        // The report's verdicts by pass: its row's declaration and its width.
        std::map<std::string, simdspeed::compiled_record::VectoriserVerdict> said;
        if (std::string(argv[i + 1]) == "-") {
            reports_kept = false;
        } else {
            std::ifstream report(argv[i + 1]);
            if (!report) {
                std::cerr << "simdspeed-compiled-record: could not read " << argv[i + 1] << "\n";
                return 1;
            }
            for (const auto& [function, verdict] : simdspeed::compiled_record::read_vectoriser_report(report)) {
                std::smatch match;
                if (std::regex_search(function, match, pass_name())) {
                    // The key looks like "Addps/Ymm", the form the lookup below rebuilds from the
                    // function's name. A later verdict for the same pass replaces an earlier one.
                    said[std::string(match[1]) + "/" + std::string(match[2])] = verdict;
                }
            }
        }
        for (const Function& function : code.functions()) {
            std::smatch match;
            // Clones carry the pass's name plus a suffix, so the pattern would match them too and
            // add further records for the same pass.
            if (function.name.find(" [clone ") != std::string::npos ||
                !std::regex_search(function.name, match, pass_name())) {
                continue;
            }
            std::string mnemonic = match[1];
            for (char& c : mnemonic) {
                // tolower is undefined for negative values other than EOF, which a plain char can
                // hold; hence the cast to unsigned char first.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            const CompiledLoop loop = read_compiled_loop(function);
            const auto verdict = said.find(std::string(match[1]) + "/" + std::string(match[2]));
            // Addps with Ymm becomes "bench_addps_compiled_256". That width comes from the type's
            // name, while the number after it is what the loop was read to use, so the two can
            // differ.
            lines.push_back("    {\"bench_" + mnemonic + "_compiled_" + std::to_string(bits_of(match[2])) + "\", " +
                            std::to_string(loop.vector_bits) + ", \"" + joined(loop.instructions) + "\", " +
                            std::to_string(loop.vectors_stored) + ", " +
                            report_fields(verdict == said.end() ? nullptr : &verdict->second) + "},");
        }
    }
    // Checked before the output is opened, since opening truncates it; an empty list would also
    // produce an array with no elements, which standard C++ does not allow.
    if (lines.empty()) {
        std::cerr << "simdspeed-compiled-record: no compiled pass in the objects\n";
        return 1;
    }
    std::ofstream out(argv[2]);
    out << "// Written by simdspeed-compiled-record from this build's objects of the compiled forms\n"
        << "// and the compiler's reports of their compile.\n\n"
        << "#include \"kernels/compiled/compiled_record.h\"\n\nnamespace simdspeed {\n\nnamespace {\n\n"
        << "const CompiledRecord RECORDS[] = {\n";
    for (const std::string& line : lines) {
        out << line << "\n";
    }
    // The generated source counts its own array with sizeof, so the number of records follows the
    // lines written above.
    out << "};\n\n}  // namespace\n\nconst CompiledRecords& compiled_records() {\n"
        << "    static const CompiledRecords all = {true, " << (reports_kept ? "true" : "false")
        << ", RECORDS, sizeof(RECORDS) / sizeof(RECORDS[0])};\n"
        << "    return all;\n}\n\n}  // namespace simdspeed\n";
    return out ? 0 : 1;
}

#include "inspect/llvm_mca.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include <stdlib.h>

#include "machine_code/disassembly.h"

namespace simdspeed::inspect {

using machine_code::output_of;
using machine_code::shell_word;

namespace {

constexpr int ITERATIONS = 1000;
// What llvm-mca says of a processor it does not know.
constexpr const char* UNKNOWN_PROCESSOR = "is not a recognized processor";

}  // namespace

Model find_model(const std::string& cpu) {
    Model model;
    int newest = -1;
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    const std::regex versioned(R"(^llvm-mca(-([0-9]+))?$)");
    for (std::string directory; std::getline(path, directory, ':');) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory.empty() ? "." : directory, error)) {
            std::smatch match;
            const std::string name = entry.path().filename().string();
            if (!std::regex_match(name, match, versioned)) {
                continue;
            }
            const int version = match[2].matched ? std::stoi(match[2]) : 0;
            if (version > newest) {
                newest = version;
                model.program = entry.path().string();
            }
        }
    }
    if (model.program.empty()) {
        return model;
    }
    model.cpu = cpu;
    if (model.cpu.empty()) {
        std::smatch match;
        const std::string version = output_of(shell_word(model.program) + " --version 2>&1");
        model.cpu = std::regex_search(version, match, std::regex(R"(Host CPU: (\S+))")) ? match[1].str() : "native";
    } else {
        // A processor the user names is tried before any loop, on one instruction: llvm-mca
        // predicts nothing for a name it does not know, and every loop would go without.
        model.known = output_of("printf 'nop\\n' | " + shell_word(model.program) + " -mcpu=" + shell_word(model.cpu) +
                                " 2>&1")
                          .find(UNKNOWN_PROCESSOR) == std::string::npos;
    }
    return model;
}

std::string processors_listed_by(const std::string& llvm_mca) {
    // By the name the PATH finds it by; without an input it would wait for one on the terminal.
    return std::filesystem::path(llvm_mca).filename().string() + " -mcpu=help </dev/null";
}

namespace {

// The loops left in as one source, each a code region named by its index
// ("loop3"), with the line each region's loop starts on and the number of lines it has.
struct Source {
    std::string text;
    std::map<std::size_t, std::pair<int, int>> lines;  // loop: first line, lines
};

Source source_of(const std::vector<std::string>& loops, const std::vector<bool>& left_out) {
    Source source;
    int line = 1;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (left_out[i]) {
            continue;
        }
        const int count = static_cast<int>(std::count(loops[i].begin(), loops[i].end(), '\n'));
        source.text += "# LLVM-MCA-BEGIN loop" + std::to_string(i) + "\n" + loops[i] + "# LLVM-MCA-END\n";
        source.lines[i] = {line + 1, count};
        line += count + 2;
    }
    return source;
}

// Each region's prediction in a report: the Total Cycles under its heading.
void read_report(const std::string& report, Predictions& predictions) {
    const std::regex heading(R"(\[[0-9]+\] Code Region - loop([0-9]+)\n)");
    const std::regex total(R"(Total Cycles:\s+([0-9]+))");
    std::vector<std::pair<std::size_t, std::size_t>> regions;  // loop, where its part of the report starts
    for (auto match = std::sregex_iterator(report.begin(), report.end(), heading); match != std::sregex_iterator();
         ++match) {
        regions.emplace_back(std::stoul((*match)[1]), static_cast<std::size_t>(match->position() + match->length()));
    }
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const std::size_t end = r + 1 < regions.size() ? regions[r + 1].second : report.size();
        const std::string part = report.substr(regions[r].second, end - regions[r].second);
        std::smatch match;
        if (regions[r].first < predictions.cycles.size() && std::regex_search(part, match, total)) {
            predictions.cycles[regions[r].first] = std::stod(match[1]) / ITERATIONS;
        }
    }
    predictions.known = report.find(UNKNOWN_PROCESSOR) == std::string::npos;
}

// The loops whose lines the assembler's errors name ("FILE:LINE:COLUMN: error: ...").
std::vector<std::size_t> unreadable(const std::string& report, const std::string& path, const Source& source) {
    std::vector<std::size_t> loops;
    const std::regex located("(^|\n)" + std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                             ":([0-9]+):[0-9]+: error");
    for (auto match = std::sregex_iterator(report.begin(), report.end(), located); match != std::sregex_iterator();
         ++match) {
        const int line = std::stoi((*match)[2]);
        for (const auto& [loop, lines] : source.lines) {
            if (line >= lines.first && line < lines.first + lines.second) {
                loops.push_back(loop);
            }
        }
    }
    return loops;
}

}  // namespace

std::vector<Predictions> predict(const std::string& llvm_mca, const std::vector<std::string>& cpus,
                                 const std::vector<std::string>& loops) {
    std::vector<Predictions> predictions(cpus.size());
    if (llvm_mca.empty() || cpus.empty()) {
        for (Predictions& on_cpu : predictions) {
            on_cpu.cycles.assign(loops.size(), std::nullopt);
        }
        return predictions;
    }
    std::string directory = (std::filesystem::temp_directory_path() / "simdspeed-inspect-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr) {
        return predict("", cpus, loops);
    }
    const std::string path = directory + "/loops.s";
    std::vector<bool> left_out(loops.size(), false);
    // A loop the assembler cannot read fails the whole run: it is left out, and the others run again.
    for (bool again = true; again;) {
        const Source source = source_of(loops, left_out);
        std::ofstream(path) << source.text;
        std::string command = "{";
        for (std::size_t c = 0; c < cpus.size(); ++c) {
            command += " " + shell_word(llvm_mca) + " -mcpu=" + shell_word(cpus[c]) + " -iterations=" +
                       std::to_string(ITERATIONS) + " -instruction-info=0 -resource-pressure=0 " + shell_word(path) +
                       " > " + shell_word(directory + "/" + std::to_string(c) + ".txt") + " 2>&1 &";
        }
        output_of(command + " wait; }");
        again = false;
        for (std::size_t c = 0; c < cpus.size(); ++c) {
            std::ifstream in(directory + "/" + std::to_string(c) + ".txt");
            const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            predictions[c].cycles.assign(loops.size(), std::nullopt);
            read_report(report, predictions[c]);
            for (std::size_t loop : unreadable(report, path, source)) {
                again = again || !left_out[loop];
                left_out[loop] = true;
            }
        }
    }
    std::filesystem::remove_all(directory);
    return predictions;
}

}  // namespace simdspeed::inspect

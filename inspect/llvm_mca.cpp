#include "inspect/llvm_mca.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "audit/disassembly.h"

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

std::optional<double> predict(Model& model, const std::string& assembly) {
    if (model.program.empty()) {
        return std::nullopt;
    }
    const std::filesystem::path source =
        std::filesystem::temp_directory_path() / ("simdspeed-inspect-" + std::to_string(getpid()) + ".s");
    {
        std::ofstream out(source);
        out << assembly;
    }
    const std::string report = output_of(shell_word(model.program) + " -mcpu=" + shell_word(model.cpu) +
                                         " -iterations=" + std::to_string(ITERATIONS) + " " +
                                         shell_word(source.string()) + " 2>&1");
    std::filesystem::remove(source);
    if (report.find(UNKNOWN_PROCESSOR) != std::string::npos) {
        model.known = false;
    }
    std::smatch match;
    if (!std::regex_search(report, match, std::regex(R"(Total Cycles:\s+([0-9]+))"))) {
        return std::nullopt;
    }
    return std::stod(match[1]) / ITERATIONS;
}

}  // namespace simdspeed::inspect

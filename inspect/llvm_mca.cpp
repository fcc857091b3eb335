#include "inspect/llvm_mca.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <stdlib.h>

#include "inspect/parallel_commands.h"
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

// A processor's loops are run in parts, at once: enough parts for each core to
// have a run to make among all the processors' (the parts are of about the same
// work), none of fewer than eight loops (each run starts llvm-mca anew, some
// 15 ms of a core's time).
constexpr std::size_t RUNS_PER_CORE = 1;
constexpr std::size_t LEAST_LOOPS_PER_PART = 8;

std::size_t part_count(std::size_t loops, std::size_t cpus) {
    const std::size_t wanted = (RUNS_PER_CORE * usable_cores() + cpus - 1) / cpus;
    return std::max<std::size_t>(1, std::min(wanted, loops / LEAST_LOOPS_PER_PART));
}

// The loops left in, in parts of about the same work, each part in the loops'
// order: llvm-mca's work on a loop grows with its instructions, so the longest
// loops are dealt first, each to the part with the fewest instructions so far.
std::vector<std::vector<std::size_t>> parts_of(const std::vector<std::string>& loops,
                                               const std::vector<bool>& left_out, std::size_t cpus) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (!left_out[i]) {
            kept.push_back(i);
        }
    }
    const auto length = [&](std::size_t loop) { return std::count(loops[loop].begin(), loops[loop].end(), '\n'); };
    std::vector<std::size_t> longest_first = kept;
    std::stable_sort(longest_first.begin(), longest_first.end(),
                     [&](std::size_t a, std::size_t b) { return length(a) > length(b); });
    std::vector<std::vector<std::size_t>> parts(part_count(kept.size(), cpus));
    std::vector<std::ptrdiff_t> work(parts.size(), 0);
    for (std::size_t loop : longest_first) {
        const std::size_t least = static_cast<std::size_t>(std::min_element(work.begin(), work.end()) - work.begin());
        parts[least].push_back(loop);
        work[least] += length(loop);
    }
    for (std::vector<std::size_t>& part : parts) {
        std::sort(part.begin(), part.end());
    }
    return parts;
}

// A part's loops as one source, each a code region named by its index
// ("loop3"), with the line each region's loop starts on and the number of lines it has.
struct Source {
    std::string text;
    std::map<std::size_t, std::pair<int, int>> lines;  // loop: first line, lines
};

Source source_of(const std::vector<std::string>& loops, const std::vector<std::size_t>& part) {
    Source source;
    int line = 1;
    for (std::size_t i : part) {
        const int count = static_cast<int>(std::count(loops[i].begin(), loops[i].end(), '\n'));
        source.text += "# LLVM-MCA-BEGIN loop" + std::to_string(i) + "\n" + loops[i] + "# LLVM-MCA-END\n";
        source.lines[i] = {line + 1, count};
        line += count + 2;
    }
    return source;
}

// Each region's prediction in a report: the Total Cycles under its heading.
// Returns the loops whose regions the report holds.
std::vector<std::size_t> read_report(const std::string& report, std::vector<std::optional<double>>& cycles) {
    const std::regex heading(R"(\[[0-9]+\] Code Region - loop([0-9]+)\n)");
    const std::regex total(R"(Total Cycles:\s+([0-9]+))");
    std::vector<std::pair<std::size_t, std::size_t>> regions;  // loop, where its part of the report starts
    for (auto match = std::sregex_iterator(report.begin(), report.end(), heading); match != std::sregex_iterator();
         ++match) {
        regions.emplace_back(std::stoul((*match)[1]), static_cast<std::size_t>(match->position() + match->length()));
    }
    std::vector<std::size_t> held;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const std::size_t end = r + 1 < regions.size() ? regions[r + 1].second : report.size();
        const std::string part = report.substr(regions[r].second, end - regions[r].second);
        std::smatch match;
        if (regions[r].first < cycles.size() && std::regex_search(part, match, total)) {
            cycles[regions[r].first] = std::stod(match[1]) / ITERATIONS;
        }
        held.push_back(regions[r].first);
    }
    return held;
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
    for (Predictions& on_cpu : predictions) {
        on_cpu.cycles.assign(loops.size(), std::nullopt);
    }
    if (llvm_mca.empty() || cpus.empty()) {
        return predictions;
    }
    std::string directory = (std::filesystem::temp_directory_path() / "simdspeed-inspect-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr) {
        return predictions;
    }
    std::vector<bool> left_out(loops.size(), false);
    std::vector<std::vector<std::size_t>> parts;
    std::vector<std::string> reports;  // part p on cpus[c]: reports[p * cpus.size() + c]
    // A loop the assembler cannot read fails its part's run: it is left out, and every part runs again.
    for (bool again = true; again;) {
        parts = parts_of(loops, left_out, cpus.size());
        std::vector<Source> sources;
        std::vector<std::string> commands;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const std::string path = directory + "/part" + std::to_string(p) + ".s";
            sources.push_back(source_of(loops, parts[p]));
            std::ofstream(path) << sources.back().text;
            for (const std::string& cpu : cpus) {
                commands.push_back(shell_word(llvm_mca) + " -mcpu=" + shell_word(cpu) + " -iterations=" +
                                   std::to_string(ITERATIONS) + " -instruction-info=0 -resource-pressure=0 " +
                                   shell_word(path) + " 2>&1");
            }
        }
        reports = outputs_of(commands);
        again = false;
        for (std::size_t r = 0; r < reports.size(); ++r) {
            const std::size_t p = r / cpus.size();
            for (std::size_t loop : unreadable(reports[r], directory + "/part" + std::to_string(p) + ".s", sources[p])) {
                again = again || !left_out[loop];
                left_out[loop] = true;
            }
        }
    }
    std::filesystem::remove_all(directory);
    for (std::size_t c = 0; c < cpus.size(); ++c) {
        // llvm-mca stops at the first loop it has no scheduling data for (a 512-bit
        // one on znver3, say) and predicts none after it: a processor's predictions
        // end where the first of its parts to stop did, as in one run of them all,
        // so that how the loops were parted never shows.
        std::size_t stopped = loops.size();
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const std::string& report = reports[p * cpus.size() + c];
            const std::vector<std::size_t> held = read_report(report, predictions[c].cycles);
            const auto missing = std::find_if(parts[p].begin(), parts[p].end(), [&](std::size_t loop) {
                return std::find(held.begin(), held.end(), loop) == held.end();
            });
            if (missing != parts[p].end()) {
                stopped = std::min(stopped, *missing);
            }
            predictions[c].known = predictions[c].known && report.find(UNKNOWN_PROCESSOR) == std::string::npos;
        }
        for (std::size_t loop = stopped; loop < loops.size(); ++loop) {
            predictions[c].cycles[loop] = std::nullopt;
        }
    }
    return predictions;
}

}  // namespace simdspeed::inspect

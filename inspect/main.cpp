// simdspeed-inspect PROGRAM: every row's timed loops as a simdspeed build holds
// them, and the compiled forms' loops where it holds those, llvm-mca's
// prediction of their cycles per iteration beside them and, from a
// simdspeed-stats run, the cycles measured.
//
//   simdspeed-inspect PROGRAM [--mcpu NAME] [--measured FILE] [--json]
//   simdspeed-inspect --help | --version

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/rows.h"
#include "inspect/llvm_mca.h"
#include "inspect/loops.h"
#include "inspect/measured.h"
#include "inspect/model_kin.h"
#include "inspect/processor_extensions.h"

#ifndef SIMDSPEED_NO_COMPILED
#include "kernels/compiled/compiled_forms.h"
#include "kernels/compiled/compiled_record.h"
#endif

namespace {

using namespace simdspeed;
using namespace simdspeed::inspect;

constexpr const char* USAGE = "usage: simdspeed-inspect PROGRAM [--mcpu NAME] [--measured FILE] [--json]\n";
constexpr const char* HELP =
    "Shows every row's timed loops as the simdspeed build PROGRAM holds them (and, in\n"
    "simdspeed-stats, each compiled form's loop, as the compiler vectorised it), llvm-mca's\n"
    "prediction of their core cycles per iteration and, from a simdspeed-stats run, the\n"
    "cycles measured at each working set.\n"
    "\n"
    "  --mcpu NAME      the processor llvm-mca models (default: this machine's)\n"
    "  --measured FILE  simdspeed-stats' JSON (--benchmark_out=FILE --benchmark_out_format=json)\n"
    "  --json           everything shown as one JSON document\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "llvm-mca-19 -mcpu=help </dev/null lists the processors llvm-mca-19 knows.\n"
    "How to read it: inspect.md, in docs/ of the source tree and share/doc/simdspeed of the\n"
    "installation.\n";

int bad_input(const std::string& what) {
    std::cerr << "simdspeed-inspect: " << what << "\n";
    return 2;
}

struct Options {
    std::string program;
    std::string mcpu;
    std::string measured;
    bool json = false;
    bool help = false;
    bool version = false;
};

// False for a command line that asks for nothing it can do, with what is wrong in
// `error` (empty when it only lacks the PROGRAM). --help and --version stand alone.
bool parse(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "--version") {
            (argument == "--help" ? options.help : options.version) = true;
            return true;
        }
        if (argument == "--mcpu" || argument == "--measured") {
            if (i + 1 == argc) {
                error = argument + " needs a value";
                return false;
            }
            (argument == "--mcpu" ? options.mcpu : options.measured) = argv[++i];
        } else if (argument == "--json") {
            options.json = true;
        } else if (!argument.empty() && argument[0] == '-') {
            error = "unknown option " + argument;
            return false;
        } else if (options.program.empty()) {
            options.program = argument;
        } else {
            error = "one PROGRAM only: " + argument + " follows " + options.program;
            return false;
        }
    }
    return !options.program.empty();
}

// Why `path`, given as a file to read, cannot be one; empty when it can.
std::string not_a_file(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return "is a directory";
    }
    return std::filesystem::is_regular_file(path, error) ? "" : "no such file";
}

// Standard output, flushed: 0, or 1 with a line on the error stream where it could not be written.
int finish_output() {
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "simdspeed-inspect: the output could not be written\n";
        return 1;
    }
    return 0;
}

struct LoopView {
    Loop loop;
    std::optional<double> predicted;
    std::optional<Extension> lacks;  // the processor lacks it: the loop is not predicted
};

struct RowView {
    std::string mnemonic;  // a wider form's: "ADDPS/bits:512"
    LoopView packed;
    LoopView scalar;       // none for a wider form: its scalar counterpart is the row's
    const std::vector<MeasuredCycles>* measured = nullptr;  // null: none in the file, or no file
    bool form = false;
    std::string note;  // a form's, where it has one
    Extension extension = Extension::sse;  // the one its packed loop needs
};

// A compiled form: the loop the compiler made of its row's scalar work at one
// width, and what the machine-code reader found in it.
struct CompiledView {
    std::string name;  // "ADDPS/compiled/bits:256"
    LoopView loop;
    machine_code::CompiledLoop read;
    std::optional<std::uint64_t> elements_per_iteration;
    std::vector<Extension> needs;
    const std::vector<MeasuredCycles>* measured = nullptr;
    std::string note;
#ifndef SIMDSPEED_NO_COMPILED
    // What the compiler's report said of it, as the build beside this program
    // recorded; null where that record is not of this program's loop.
    const CompiledRecord* record = nullptr;
#endif
};

std::string fixed(double value, int digits = 2) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.*f", digits, value);
    return text;
}

// One loop as both outputs show it: --json writes it as it is, the text is read from it.
// Given a measurement, a row it lacks has null measured cycles, so that it is not
// taken for one never asked about.
// Beside each prediction, the processor whose model made it where that is not
// the one named (model_kin.h).
// `measured`: the sizes the file holds of it (null: none), `asked`: whether a
// file was given, `cycles_of`: which of a size's cycles are this loop's, and
// `predicted_like_measured`: the prediction in the unit they are counted in.
nlohmann::json loop_json(const LoopView& view, const Model& model, const std::vector<MeasuredCycles>* measured,
                         bool asked, double (*cycles_of)(const MeasuredCycles&),
                         std::optional<double> predicted_like_measured) {
    nlohmann::json loop = {{"function", view.loop.function}, {"code", nlohmann::json::array()}};
    for (const machine_code::Instruction* instruction : view.loop.code) {
        loop["code"].push_back(machine_code::is_jump(*instruction) ? instruction->mnemonic : instruction->text());
    }
    loop["predicted_cycles"] = view.predicted ? nlohmann::json(*view.predicted) : nlohmann::json(nullptr);
    loop["scheduled_as"] =
        view.predicted && !model.scheduled_as.empty() ? nlohmann::json(model.scheduled_as) : nlohmann::json(nullptr);
    loop["processor_lacks"] = view.lacks ? nlohmann::json(info_of(*view.lacks).name) : nlohmann::json(nullptr);
    if (asked && measured == nullptr) {
        loop["measured_cycles"] = nullptr;
    } else if (asked) {
        loop["measured_cycles"] = nlohmann::json::array();
        for (const MeasuredCycles& size : *measured) {
            const double cycles = cycles_of(size);
            const nlohmann::json level = size.level.empty() ? nlohmann::json(nullptr) : nlohmann::json(size.level);
            nlohmann::json entry = {{"elements", size.elements}, {"level", level}, {"cycles", cycles}};
            if (predicted_like_measured && *predicted_like_measured > 0.0) {
                entry["measured_over_predicted"] = cycles / *predicted_like_measured;
            }
            loop["measured_cycles"].push_back(entry);
        }
    }
    return loop;
}

double per_block(const MeasuredCycles& size) { return size.per_block; }
double per_step(const MeasuredCycles& size) { return size.per_step; }
double per_element(const MeasuredCycles& size) { return size.per_element; }

// A compiled form measured more than this many times its loop's prediction at the
// L1d size, where the buffers' traffic does not set the pace, is marked: the loop
// recorded may not be the one that runs, or the model misses a cost.
constexpr double FAR_FROM_PREDICTION = 2.5;

// The measured cycles per element at the L1d size over the prediction per element,
// where that is more than FAR_FROM_PREDICTION (the largest, should the file hold
// several L1d sizes); none where it is not, or either is unknown.
std::optional<double> far_from_prediction(const CompiledView& form, std::optional<double> per_element_predicted) {
    std::optional<double> far;
    if (form.measured == nullptr || !per_element_predicted || *per_element_predicted <= 0.0) {
        return far;
    }
    for (const MeasuredCycles& size : *form.measured) {
        const double ratio = size.per_element / *per_element_predicted;
        if (size.level == "L1d" && ratio > FAR_FROM_PREDICTION && (!far || ratio > *far)) {
            far = ratio;
        }
    }
    return far;
}

#ifndef SIMDSPEED_NO_COMPILED
// Whether a program is in the folder this one runs from: a program of the
// same build (or the same installation), whose compiled forms' record, with
// the compiler's words, is the one this program was linked with. Where the
// system does not say where this program is (Linux's /proc/self/exe), none is,
// and the compiler's words are not shown.
bool in_this_programs_folder(const std::string& program) {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", failed);
    if (failed) {
        return false;
    }
    const std::filesystem::path other = std::filesystem::canonical(program, failed);
    return !failed && other.parent_path() == self.parent_path();
}

// This build's record of a compiled form, where it is of the loop read: the
// same width, instructions and vectors stored.
const CompiledRecord* record_of_this_loop(const std::string& kernel, const machine_code::CompiledLoop& read) {
    const CompiledRecord* record = record_of(kernel);
    std::string instructions;
    for (const std::string& instruction : read.instructions) {
        instructions += (instructions.empty() ? "" : " ") + instruction;
    }
    if (record == nullptr || record->vector_bits != read.vector_bits || instructions != record->instructions ||
        record->vectors_stored != read.vectors_stored) {
        return nullptr;
    }
    return record;
}
#endif

// What the compiler's report said of a compiled form's loop, as the JSON
// object of simdspeed-stats has it; null where it is not known.
nlohmann::json compiler_words(const CompiledView& form) {
#ifndef SIMDSPEED_NO_COMPILED
    if (form.record != nullptr && form.record->compiler.reported) {
        const CompilerReport& said = form.record->compiler;
        const auto count = [](unsigned value) { return value == 0 ? nlohmann::json(nullptr) : nlohmann::json(value); };
        return {{"vectorised", said.vectorised},
                {"vector_bytes", count(said.vector_bytes)},
                {"vector_factor", count(said.vector_factor)},
                {"interleave", count(said.interleave)},
                {"unroll", count(said.unroll)},
                {"reason", said.reason[0] == '\0' ? nlohmann::json(nullptr) : nlohmann::json(said.reason)}};
    }
#endif
    static_cast<void>(form);
    return nullptr;
}

// A compiled form as both outputs show it: what the reader found in its loop,
// the loop, its prediction per element where an iteration's elements are known,
// and whether it was measured far from that at the L1d size.
nlohmann::json compiled_json(const CompiledView& form, bool asked, const Model& model) {
    std::optional<double> per_element_predicted;
    if (form.loop.predicted && form.elements_per_iteration) {
        per_element_predicted = *form.loop.predicted / static_cast<double>(*form.elements_per_iteration);
    }
    const std::optional<double> far = far_from_prediction(form, per_element_predicted);
    nlohmann::json shown = {
        {"form", form.name},
        {"vector_bits", form.read.vector_bits},
        {"instructions", form.read.instructions},
        {"vectors_stored", form.read.vectors_stored},
        {"compiler", compiler_words(form)},
        {"elements_per_iteration",
         form.elements_per_iteration ? nlohmann::json(*form.elements_per_iteration) : nlohmann::json(nullptr)},
        {"predicted_cycles_per_element",
         per_element_predicted ? nlohmann::json(*per_element_predicted) : nlohmann::json(nullptr)},
        {"far_from_prediction", far ? nlohmann::json(*far) : nlohmann::json(nullptr)},
        {"loop", loop_json(form.loop, model, form.measured, asked, per_element, per_element_predicted)}};
    if (!form.note.empty()) {
        shown["note"] = form.note;
    }
    return shown;
}

// Where the processor's extensions are known from: "cpuid" for this machine's,
// "table" for one named that processor_extensions.h knows, "" for one it does not.
// Everything shown: the program, the model, the measurement, each row's two
// loops and each compiled form's loop.
nlohmann::json inspection(const Options& options, const Model& model, const std::string& extensions_from,
                          const Measurement& measurement, const std::vector<RowView>& rows,
                          const std::vector<CompiledView>& compiled) {
    nlohmann::json out = {{"program", options.program}};
    out["model"] = model.program.empty() ? nlohmann::json(nullptr)
                                         : nlohmann::json{{"llvm_mca", model.program},
                                                          {"processor", model.cpu},
                                                          {"known", model.known},
                                                          {"compared_with", model.compared_with},
                                                          {"scheduled_as", model.scheduled_as.empty()
                                                                               ? nlohmann::json(nullptr)
                                                                               : nlohmann::json(model.scheduled_as)}};
    out["processor_extensions"] = extensions_from.empty() ? nlohmann::json(nullptr) : nlohmann::json(extensions_from);
    if (!options.measured.empty()) {
        out["measured"] = {
            {"file", options.measured}, {"core_hz", measurement.core_hz}, {"levels_known", measurement.levels_known},
            {"subnormals", measurement.flushed ? "flush" : "keep"},
            {"partial", measurement.partial.empty() ? nlohmann::json(nullptr) : nlohmann::json(measurement.partial)}};
    }
    out["rows"] = nlohmann::json::array();
    for (const RowView& row : rows) {
        const bool measured = !options.measured.empty();
        nlohmann::json shown = {
            {"row", row.mnemonic},
            {"packed", loop_json(row.packed, model, row.measured, measured, per_block, row.packed.predicted)},
            {"scalar", row.form ? nlohmann::json(nullptr)
                                : loop_json(row.scalar, model, row.measured, measured, per_step,
                                            row.scalar.predicted)}};
        if (!row.note.empty()) {
            shown["note"] = row.note;
        }
        out["rows"].push_back(shown);
    }
    out["compiled"] = nlohmann::json::array();
    for (const CompiledView& form : compiled) {
        out["compiled"].push_back(compiled_json(form, !options.measured.empty(), model));
    }
    return out;
}

// `processor`: the one whose extensions the loop was checked against, as a person reads it.
void print_loop(const char* kind, const std::string& unit, const nlohmann::json& loop, const std::string& processor) {
    std::cout << "  " << kind << " loop, in " << loop.at("function").get<std::string>() << ":\n";
    for (const nlohmann::json& instruction : loop.at("code")) {
        std::cout << "      " << instruction.get<std::string>() << "\n";
    }
    const nlohmann::json& predicted = loop.at("predicted_cycles");
    const nlohmann::json& scheduled_as = loop.at("scheduled_as");
    const nlohmann::json& lacks = loop.at("processor_lacks");
    if (!lacks.is_null()) {
        const auto extension = std::find_if(std::begin(EXTENSIONS), std::end(EXTENSIONS), [&](const ExtensionInfo& info) {
            return lacks.get<std::string>() == info.name;
        });
        std::cout << "    not predicted: " << processor << " lacks " << display_name(extension->extension)
                  << ", which it needs\n";
    } else {
        std::cout << "    predicted: "
                  << (predicted.is_null() ? std::string("-") : fixed(predicted.get<double>()) + " cycles per " + unit)
                  << (scheduled_as.is_null() ? std::string() : ", by " + scheduled_as.get<std::string>() + "'s model")
                  << "\n";
    }
    if (loop.contains("measured_cycles") && !loop.at("measured_cycles").is_null()) {
        std::cout << "    measured:";
        for (const nlohmann::json& size : loop.at("measured_cycles")) {
            const nlohmann::json& level = size.at("level");
            std::cout << "  " << (level.is_null() ? std::string() : level.get<std::string>() + " ")
                      << size.at("elements").get<std::uint64_t>() << " elements "
                      << fixed(size.at("cycles").get<double>());
            if (size.contains("measured_over_predicted")) {
                std::cout << " (" << fixed(size.at("measured_over_predicted").get<double>()) << "x)";
            }
        }
        std::cout << "\n";
    }
}

// The text output, read from the document that --json writes, so that the two
// always show the same loops, predictions and measurements.
void print_text(const nlohmann::json& inspected) {
    std::cout << "program: " << inspected.at("program").get<std::string>() << "\n";
    const nlohmann::json& model = inspected.at("model");
    if (model.is_null()) {
        std::cout << "llvm-mca is not installed: no predictions (Debian: the llvm-19 package)\n";
    } else {
        const std::string program = model.at("llvm_mca").get<std::string>();
        const std::string cpu = model.at("processor").get<std::string>();
        std::cout << "model: " << program << ", processor " << cpu << "\n";
        // Only the host's processor can be unknown here: a --mcpu that is was refused.
        if (!model.at("known").get<bool>()) {
            std::cout << "  " << cpu << " is not known to " << program
                      << ": it predicts for a generic x86-64, not this processor (use a newer llvm-mca, or --mcpu "
                         "with a processor it knows: "
                      << processors_listed_by(program) << " lists them)\n";
        }
        if (!model.at("scheduled_as").is_null()) {
            const std::string kin = model.at("scheduled_as").get<std::string>();
            std::cout << "  " << std::filesystem::path(program).filename().string() << " has no model of " << cpu
                      << "'s own: it schedules it with " << kin
                      << "'s, its predictions the same for every loop (compared with";
            const char* separator = " ";
            for (const nlohmann::json& compared : model.at("compared_with")) {
                std::cout << separator << compared.get<std::string>();
                separator = ", ";
            }
            std::cout << ")\n";
        }
        if (inspected.at("processor_extensions").is_null()) {
            std::cout << "  " << cpu << " is not in simdspeed-inspect's table of processors' extensions: every loop "
                         "is predicted, whether it can run it or not\n";
        }
    }
    // The processor the loops were checked against: this machine's, or the one named.
    const std::string processor = inspected.at("processor_extensions") == "table"
                                      ? model.at("processor").get<std::string>()
                                      : std::string("this machine");
    std::string measured_in;
    if (inspected.contains("measured")) {
        const nlohmann::json& measured = inspected.at("measured");
        measured_in = measured.at("file").get<std::string>();
        std::cout << "measured: " << measured_in << ", core clock " << fixed(measured.at("core_hz").get<double>() / 1e9)
                  << " GHz" << (measured.at("subnormals") == "flush" ? ", subnormals flushed" : "") << "\n";
        if (!measured.at("partial").is_null()) {
            std::cout << "  " << measured_in << " is partial (" << measured.at("partial").get<std::string>()
                      << "): the benchmarks after those it holds are missing\n";
        }
        if (!measured.at("levels_known").get<bool>()) {
            std::cout << "  " << measured_in
                      << " holds no \"simdspeed\" object (an earlier simdspeed-stats wrote it): the cache levels of "
                         "its sizes are unknown\n";
        }
    }
    for (const nlohmann::json& row : inspected.at("rows")) {
        std::cout << "\n" << row.at("row").get<std::string>() << "\n";
        // A row the file lacks says so once, above its loops.
        if (row.at("packed").contains("measured_cycles") && row.at("packed").at("measured_cycles").is_null()) {
            std::cout << "  no measurement in " << measured_in << "\n";
        }
        if (row.contains("note")) {
            std::cout << "  " << row.at("note").get<std::string>() << "\n";
        }
        print_loop("packed", "block", row.at("packed"), processor);
        if (row.at("scalar").is_null()) {
            std::cout << "  scalar loop: the row's own, at 128 bits\n";
        } else {
            print_loop("scalar", "step", row.at("scalar"), processor);
        }
    }
#ifndef SIMDSPEED_NO_COMPILED
    for (const nlohmann::json& form : inspected.at("compiled")) {
        std::cout << "\n" << form.at("form").get<std::string>() << "\n";
        const nlohmann::json& loop = form.at("loop");
        if (loop.contains("measured_cycles") && loop.at("measured_cycles").is_null()) {
            std::cout << "  no measurement in " << measured_in << "\n";
        }
        std::string instructions;
        for (const nlohmann::json& instruction : form.at("instructions")) {
            instructions += (instructions.empty() ? "" : " ") + instruction.get<std::string>();
        }
        const nlohmann::json& said = form.at("compiler");
        const auto count = [&](const char* key) { return said.at(key).is_null() ? 0u : said.at(key).get<unsigned>(); };
        const std::string reason = said.is_null() || said.at("reason").is_null() ? "" : said.at("reason").get<std::string>();
        CompilerReport report = {false, false, 0, 0, 0, 0, reason.c_str()};
        if (!said.is_null()) {
            report = {true, said.at("vectorised").get<bool>(), count("vector_bytes"), count("vector_factor"),
                      count("interleave"), count("unroll"), reason.c_str()};
        }
        const CompiledRecord record = {"", form.at("vector_bits").get<unsigned>(), instructions.c_str(),
                                       form.at("vectors_stored").get<int>(), report};
        std::cout << "  " << described(&record) << "\n";
        if (form.contains("note")) {
            std::cout << "  " << form.at("note").get<std::string>() << "\n";
        }
        // Cycles per iteration, and per element where an iteration's elements are known.
        std::string unit = "iteration";
        if (!form.at("elements_per_iteration").is_null()) {
            unit += " of " + std::to_string(form.at("elements_per_iteration").get<std::uint64_t>()) + " elements";
            if (!form.at("predicted_cycles_per_element").is_null()) {
                unit += ", " + fixed(form.at("predicted_cycles_per_element").get<double>(), 3) + " per element";
            }
        }
        print_loop("compiled", unit, loop, processor);
        if (!form.at("far_from_prediction").is_null()) {
            std::cout << "    measured " << fixed(form.at("far_from_prediction").get<double>())
                      << " times the prediction: the recorded loop may not be the one that runs, or the model "
                         "misses a cost\n";
        }
    }
#endif
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string wrong;
    if (!parse(argc, argv, options, wrong)) {
        if (!wrong.empty()) {
            std::cerr << "simdspeed-inspect: " << wrong << "\n";
        }
        std::cerr << USAGE;
        return 2;
    }
    if (options.help || options.version) {
        std::cout << (options.help ? std::string(USAGE) + HELP : "simdspeed-inspect " SIMDSPEED_VERSION "\n");
        return finish_output();
    }
    if (const std::string why = not_a_file(options.program); !why.empty()) {
        return bad_input(options.program + ": " + why);
    }
    Measurement measurement;
    if (!options.measured.empty()) {
        if (const std::string why = not_a_file(options.measured); !why.empty()) {
            return bad_input(options.measured + ": " + why);
        }
        std::string what;
        if (!read_measurement(options.measured, measurement, what)) {
            return bad_input(options.measured + ": " + what);
        }
    }
    Model model = find_model(options.mcpu);
    if (!options.mcpu.empty() && !model.known) {
        return bad_input("--mcpu " + options.mcpu + ": " + std::filesystem::path(model.program).filename().string() +
                         " does not know that processor (" + processors_listed_by(model.program) +
                         " lists those it knows)");
    }
    const machine_code::Disassembly program = machine_code::Disassembly::of_executable(SIMDSPEED_OBJDUMP, options.program);
    if (program.functions().empty()) {
        return bad_input(options.program + ": not an executable that objdump can read");
    }

    std::vector<RowView> rows;
    for (const Group* group : companion_groups()) {
        for (const RowEntry& entry : *group) {
            const RowLoops loops = loops_of(program, kernel_name_of(entry));
            if (!loops.found) {
                continue;
            }
            RowView row{mnemonic_of(entry), {loops.packed, std::nullopt, std::nullopt},
                        {loops.scalar, std::nullopt, std::nullopt}, nullptr, false, "", entry.extension};
            const auto measured = measurement.rows.find(row.mnemonic);
            row.measured = measured != measurement.rows.end() ? &measured->second : nullptr;
            rows.push_back(row);
        }
    }
    if (rows.empty()) {
        return bad_input(options.program + ": not a simdspeed build (none of its rows' kernels is in it)");
    }
    // The wider forms, where the program holds them (simdspeed-stats does).
    for (const FormGroup* group : companion_form_groups()) {
        for (const FormEntry& entry : *group) {
            const RowLoops loops = loops_of(program, entry.kernel_name, 1);
            if (!loops.found) {
                continue;
            }
            RowView row{form_name(entry), {loops.packed, std::nullopt, std::nullopt}, {}, nullptr, true, entry.note,
                        entry.extension};
            const auto measured = measurement.rows.find(row.mnemonic);
            row.measured = measured != measurement.rows.end() ? &measured->second : nullptr;
            rows.push_back(row);
        }
    }

    // The compiled forms, where the program holds them (simdspeed-stats does).
    std::vector<CompiledView> compiled;
#ifndef SIMDSPEED_NO_COMPILED
    const bool beside_this_build = in_this_programs_folder(options.program);
    for (const CompiledEntry* entry : compiled_forms()) {
        const CompiledFormLoop loop = compiled_loop_of(program, entry->kernel_name);
        if (!loop.found) {
            continue;
        }
        CompiledView form{compiled_name(*entry),
                          {loop.loop, std::nullopt, std::nullopt},
                          loop.read,
                          std::nullopt,
                          std::vector<Extension>(entry->needs.begin(), entry->needs.end()),
                          nullptr,
                          entry->note};
        if (loop.bytes_per_iteration && *loop.bytes_per_iteration % entry->element_bytes == 0) {
            form.elements_per_iteration = *loop.bytes_per_iteration / entry->element_bytes;
        }
        const auto measured = measurement.compiled.find(form.name);
        form.measured = measured != measurement.compiled.end() ? &measured->second : nullptr;
        if (beside_this_build) {
            form.record = record_of_this_loop(entry->kernel_name, form.read);
        }
        // A loop whose addresses step by no constant (a scatter's vector of
        // indices): its elements from the compiler's counts where it gives them,
        // its width in steps times its interleaving and unrolling.
        if (!form.elements_per_iteration && form.record != nullptr && form.record->compiler.vector_factor != 0) {
            const CompilerReport& said = form.record->compiler;
            form.elements_per_iteration = std::uint64_t{said.vector_factor} * std::max(said.interleave, 1u) *
                                          std::max(said.unroll, 1u) * entry->step_elements;
        }
        compiled.push_back(form);
    }
#endif

    // A packed loop needs its row's or form's extension, which the processor may
    // lack: this machine's as CPUID and the system report them, a named one's
    // from the table. A scalar loop needs the baseline alone.
    const std::optional<CpuFeatures> extensions =
        options.mcpu.empty() ? std::optional<CpuFeatures>(detect_cpu_features()) : extensions_of(options.mcpu);
    std::vector<LoopView*> predicted;
    for (RowView& row : rows) {
        if (extensions && !offers(*extensions, row.extension)) {
            row.packed.lacks = row.extension;
        } else {
            predicted.push_back(&row.packed);
        }
        if (!row.form) {
            predicted.push_back(&row.scalar);
        }
    }
    for (CompiledView& form : compiled) {
        const auto lacked = std::find_if(form.needs.begin(), form.needs.end(), [&](Extension e) {
            return extensions && !offers(*extensions, e);
        });
        if (lacked != form.needs.end()) {
            form.loop.lacks = *lacked;
        } else {
            predicted.push_back(&form.loop);
        }
    }
    std::vector<std::string> loops;
    for (const LoopView* view : predicted) {
        loops.push_back(assembly_of(view->loop));
    }
    const std::vector<std::optional<double>> cycles = predict_with_kin(model, loops);
    for (std::size_t i = 0; i < predicted.size(); ++i) {
        predicted[i]->predicted = cycles[i];
    }

    const std::string extensions_from = !extensions ? "" : options.mcpu.empty() ? "cpuid" : "table";
    const nlohmann::json inspected = inspection(options, model, extensions_from, measurement, rows, compiled);
    if (options.json) {
        std::cout << inspected.dump(2) << "\n";
    } else {
        print_text(inspected);
    }
    return finish_output();
}

/*
 * Turns a g++ vectoriser dump or a clang++ optimization record into a map from demangled function
 * name to a verdict on that function's first loop. read_vectoriser_report takes in the whole text,
 * tells the two forms apart and hands a fresh stream to the matching reader. The g++ reader feeds
 * notes one by one into a GccFunction, a small state machine that depends on their order; the
 * clang++ reader parses the remarks first, groups them by function and then judges each group.
 * Both shorten the compiler's words with reason_of.
 */
#include "compiled_record/vectoriser_reports.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace simdspeed::compiled_record {

namespace {

// rfind from position 0 can match only at the start, so the rest of the text is not searched.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string trimmed(const std::string& text) {
    // Blank text must leave early: substr from npos would throw. Counting "\r" as blank drops the
    // end of a CRLF line.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Reads the digits after the label's first occurrence. strtoul skips blanks and stops at the first
// other character, so "Line: 60, Column: 5" gives 60 for "Line:"; a missing label or no digits
// gives 0.
unsigned number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) {
        return 0;
    }
    return static_cast<unsigned>(std::strtoul(text.c_str() + at + label.size(), nullptr, 10));
}

// A reason as the compiler gives it, without the statement or the advice
// after it: "no vectype for stmt: _23 = MEM[...];" is "no vectype for stmt",
// "unsafe dependent memory operations in loop. Use #pragma ..." the first
// sentence.
std::string reason_of(std::string text) {
    // Both cuts are tried, the colon first. The blank in each mark keeps a "." or ":" inside a
    // word from cutting; one left at the very end goes in the loop below.
    for (const char* end : {": ", ". "}) {
        const std::size_t at = text.find(end);
        if (at != std::string::npos) {
            text.erase(at);
        }
    }
    text = trimmed(text);
    while (!text.empty() && (text.back() == '.' || text.back() == ':')) {
        text.pop_back();
    }
    return text;
}

// ---- g++'s dump

// A line of the vectoriser's notes: "FILE:LINE:COLUMN: KIND: MESSAGE".
struct Note {
    std::string place;
    std::string kind;  // "note", "missed", "optimized"
    std::string message;
};

bool read_note(const std::string& line, Note& note) {
    for (const char* kind : {"note", "missed", "optimized"}) {
        const std::string marker = std::string(": ") + kind + ":";
        const std::size_t at = line.find(marker);
        // The place before the marker must not be empty. "x.h:60:5: missed: couldn't vectorize
        // loop" gives place "x.h:60:5", and the note is left untouched where no kind matches.
        if (at != std::string::npos && at > 0) {
            note = {line.substr(0, at), kind, trimmed(line.substr(at + marker.size()))};
            return true;
        }
    }
    return false;
}

// What one function's notes say of its first loop.
class GccFunction {
public:
    // Takes the notes in dump order: the first "analyze_loop_nest" note fixes the main loop's
    // place, then only notes with exactly that place count, until one of them settles the verdict.
    void add(const Note& note) {
        if (main_loop_.empty()) {
            if (note.kind == "note" && note.message.find("analyze_loop_nest") != std::string::npos) {
                main_loop_ = note.place;
            }
            return;
        }
        if (note.place != main_loop_ || settled_) {
            return;
        }
        const std::string vectorised = "loop vectorized using ";
        if (note.kind == "optimized" && starts_with(note.message, vectorised)) {
            verdict_.vectorised = true;
            verdict_.vector_bytes = number_after(note.message, vectorised);
            // An earlier failed attempt at the same loop may have left its reason.
            verdict_.reason.clear();
            settled_ = true;
        } else if (note.kind == "missed" && starts_with(note.message, "not vectorized: ")) {
            // 16 is the length of "not vectorized: ", which must go first because reason_of cuts
            // at ": ". The verdict stays open, so a later reason replaces this one.
            verdict_.reason = reason_of(note.message.substr(16));
        } else if (note.kind == "missed" && starts_with(note.message, "couldn't vectorize loop")) {
            settled_ = true;
        }
    }
    bool spoke_of_a_loop() const { return !main_loop_.empty(); }
    const VectoriserVerdict& verdict() const { return verdict_; }

private:
    std::string main_loop_;
    // Once true, later notes change nothing, so an epilogue's "loop vectorized" line cannot
    // overwrite the main loop's vector size.
    bool settled_ = false;
    VectoriserVerdict verdict_;
};

// ";; Function NAME (MANGLED, funcdef_no=...)": the demangled MANGLED.
std::string gcc_function_name(const std::string& header) {
    // For ";; Function f (_Z1fv, funcdef_no=0)" open is 13 and end is 20, so the 5 characters from
    // 15 are taken: "_Z1fv".
    const std::size_t open = header.find(" (_Z");
    if (open != std::string::npos) {
        const std::size_t end = header.find_first_of(",)", open);
        return demangled(header.substr(open + 2, end - open - 2));
    }
    // No mangled name in the header: the plain name runs from after the 12 characters of ";;
    // Function ", which the caller has checked, to the next blank.
    std::string name = header.substr(12);
    return name.substr(0, name.find(' '));
}

// ---- clang++'s optimization record

struct Remark {
    std::string kind;  // "Passed", "Missed", "Analysis"
    std::string pass;
    std::string name;
    std::string function;
    std::string place;  // "FILE:LINE:COLUMN"
    // Pairs in file order, not a map, because the key "String" can repeat and words() joins its
    // values in sequence.
    std::vector<std::pair<std::string, std::string>> args;

    std::string words() const {
        std::string text;
        for (const auto& arg : args) {
            if (arg.first == "String") {
                text += arg.second;
            }
        }
        return text;
    }
    // The first value under the key; the empty string for an absent key becomes 0 when a caller
    // passes it to strtoul.
    std::string arg(const std::string& key) const {
        for (const auto& each : args) {
            if (each.first == key) {
                return each.second;
            }
        }
        return "";
    }
};

// A YAML scalar as LLVM writes one: plain, or in single quotes (a quote
// within them doubled), or in double quotes.
std::string scalar(std::string text) {
    text = trimmed(text);
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        text = text.substr(1, text.size() - 2);
        // Drops one quote of a pair and searches on past the one kept, so "it''s" becomes "it's"
        // and four quotes become two.
        for (std::size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1)) {
            text.erase(at, 1);
        }
    } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

// "{ File: 'x.h', Line: 60, Column: 5 }" as "x.h:60:5".
std::string place_of(const std::string& location) {
    const std::size_t file = location.find("File:");
    const std::size_t line = location.find("Line:");
    std::string name = file == std::string::npos ? "" : location.substr(file + 5, line - file - 5);
    name = trimmed(name);
    // The comma has to go before scalar() sees the name, which strips quotes only where they are
    // the first and last characters.
    if (!name.empty() && name.back() == ',') {
        name.pop_back();
    }
    return scalar(name) + ":" + std::to_string(number_after(location, "Line:")) + ":" +
           std::to_string(number_after(location, "Column:"));
}

std::vector<Remark> read_remarks(std::istream& record) {
    std::vector<Remark> remarks;
    std::string line;
    std::string location;  // a DebugLoc that spans lines, until its '}'
    bool in_args = false;
    while (std::getline(record, line)) {
        if (starts_with(line, "--- !")) {
            remarks.push_back({});
            remarks.back().kind = trimmed(line.substr(5));
            in_args = false;
            continue;
        }
        if (remarks.empty() || line == "...") {
            in_args = false;
            continue;
        }
        Remark& remark = remarks.back();
        // Tested before the keys, so that a wrapped location's lines are gathered until the
        // closing brace and not read as fields.
        if (!location.empty()) {
            location += " " + trimmed(line);
            if (line.find('}') != std::string::npos) {
                remark.place = place_of(location);
                location.clear();
            }
        } else if (starts_with(line, "Pass:")) {
            remark.pass = scalar(line.substr(5));
        } else if (starts_with(line, "Name:")) {
            remark.name = scalar(line.substr(5));
        } else if (starts_with(line, "Function:")) {
            remark.function = scalar(line.substr(9));
        } else if (starts_with(line, "DebugLoc:")) {
            location = line.substr(9);
            if (line.find('}') != std::string::npos) {
                remark.place = place_of(location);
                location.clear();
            }
        } else if (starts_with(line, "Args:")) {
            in_args = true;
        } else if (in_args && starts_with(trimmed(line), "- ")) {
            // Only the first colon separates key from value, so a value may hold colons of its
            // own.
            const std::string item = trimmed(line).substr(2);
            const std::size_t colon = item.find(':');
            remark.args.emplace_back(item.substr(0, colon),
                                     colon == std::string::npos ? "" : scalar(item.substr(colon + 1)));
        } else if (in_args && !remark.args.empty() && starts_with(line, "   ")) {
            // A long value carried on to the next line.
            std::string& value = remark.args.back().second;
            // A quoted value split over lines has its closing quote only on the last one; scalar()
            // leaves it quoted until both ends are there.
            value = scalar(value + " " + trimmed(line));
        }
    }
    return remarks;
}

}  // namespace

std::string demangled(const std::string& name) {
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free, not
    // delete.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

Verdicts read_gcc_vectoriser_dump(std::istream& dump) {
    Verdicts verdicts;
    // Map entries do not move when others are inserted, so current stays valid. A function whose
    // header comes again carries on with its earlier state.
    std::map<std::string, GccFunction> functions;
    GccFunction* current = nullptr;
    std::string line;
    Note note;
    while (std::getline(dump, line)) {
        if (starts_with(line, ";; Function ")) {
            current = &functions[gcc_function_name(line)];
        } else if (current != nullptr && read_note(line, note)) {
            current->add(note);
        }
    }
    for (const auto& [name, function] : functions) {
        if (function.spoke_of_a_loop()) {
            verdicts[name] = function.verdict();
        }
    }
    return verdicts;
}

Verdicts read_clang_optimization_record(std::istream& record) {
    // Each function's remarks, in order; its main loop the place of the
    // first of the loop vectoriser's.
    std::map<std::string, std::vector<Remark>> by_function;
    for (Remark& remark : read_remarks(record)) {
        if (remark.pass == "loop-vectorize" || remark.pass == "loop-unroll") {
            by_function[demangled(remark.function)].push_back(std::move(remark));
        }
    }
    Verdicts verdicts;
    for (const auto& [function, remarks] : by_function) {
        std::string main_loop;
        for (const Remark& remark : remarks) {
            // Unroller remarks do not choose the main loop. If the vectoriser's first remark has
            // no place, the function gets no verdict.
            if (remark.pass == "loop-vectorize") {
                main_loop = remark.place;
                break;
            }
        }
        if (main_loop.empty()) {
            continue;
        }
        VectoriserVerdict verdict;
        std::string analysis;
        std::string missed;
        for (const Remark& remark : remarks) {
            if (remark.place != main_loop) {
                continue;
            }
            // Such a remark speaks of interleaving, so its words must not pass for the reason the
            // loop stayed scalar.
            const bool about_interleaving = remark.name == "InterleavingNotBeneficial";
            // The first non-zero count wins; a remark without one leaves 0 and lets the next try.
            if (remark.pass == "loop-unroll" && remark.kind == "Passed" && verdict.unroll == 0) {
                verdict.unroll = static_cast<unsigned>(std::strtoul(remark.arg("UnrollCount").c_str(), nullptr, 10));
            } else if (remark.pass != "loop-vectorize") {
                continue;
            } else if (remark.kind == "Passed" && remark.name == "Vectorized") {
                verdict.vectorised = true;
                verdict.vector_factor =
                    static_cast<unsigned>(std::strtoul(remark.arg("VectorizationFactor").c_str(), nullptr, 10));
                verdict.interleave =
                    static_cast<unsigned>(std::strtoul(remark.arg("InterleaveCount").c_str(), nullptr, 10));
            } else if (remark.kind == "Analysis" && !about_interleaving && analysis.empty()) {
                analysis = remark.words();
            } else if (remark.kind == "Missed" && !about_interleaving && remark.name != "MissedDetails" &&
                       missed.empty()) {
                missed = remark.words();
            }
        }
        if (!verdict.vectorised) {
            // The first analysis is preferred to the first missed remark. The prefix is removed
            // before reason_of, which would otherwise cut at its colon and leave just "loop not
            // vectorized".
            std::string words = analysis.empty() ? missed : analysis;
            const std::string prefix = "loop not vectorized: ";
            if (starts_with(words, prefix)) {
                words.erase(0, prefix.size());
            }
            verdict.reason = reason_of(words);
        }
        verdicts[function] = verdict;
    }
    return verdicts;
}

Verdicts read_vectoriser_report(std::istream& report) {
    std::stringstream text;
    // Telling the forms apart may take a search of the whole text, so it is copied and reread from
    // the start through a second stream.
    text << report.rdbuf();
    const std::string whole = text.str();
    std::istringstream again(whole);
    if (starts_with(whole, "--- !")) {
        return read_clang_optimization_record(again);
    }
    if (whole.find(";; Function ") != std::string::npos) {
        return read_gcc_vectoriser_dump(again);
    }
    return {};
}

}  // namespace simdspeed::compiled_record

/*
 * Reports on the catalogue's compiled forms: which of them the processor offers, what the build
 * recorded of each loop, and which measured ones were left scalar. companion_compiled_forms is the
 * single source the other listings walk, so their order follows the catalogue's. Where
 * SIMDSPEED_NO_COMPILED is defined that list is empty, and the listings come out empty without
 * special cases. compiled_form_measured cuts a benchmark's name down to the form's name, the kind
 * of key that not_vectorised_lines looks up in `measured`.
 */
#include "stats/measuring/compiled_rows.h"

#include <set>

#include <algorithm>

#include "stats/measuring/json_text.h"
#include "kernels/compiled/compiled_record.h"

#ifndef SIMDSPEED_NO_COMPILED
#include "kernels/compiled/compiled_forms.h"
#endif

namespace simdspeed {

std::vector<const CompiledEntry*> companion_compiled_forms() {
#ifndef SIMDSPEED_NO_COMPILED
    return compiled_forms();
#else
    return {};
#endif
}

std::vector<const CompiledEntry*> offered_compiled_forms_of(const std::string& row, const CpuFeatures& features) {
    std::vector<const CompiledEntry*> offered;
    for (const CompiledEntry* form : companion_compiled_forms()) {
        // A form that needs no extension passes for any processor, as all_of is true of an empty
        // list.
        if (form->row == row && std::all_of(form->needs.begin(), form->needs.end(),
                                            [&](Extension e) { return offers(features, e); })) {
            offered.push_back(form);
        }
    }
    return offered;
}

namespace {

bool offered(const CompiledEntry& form, const CpuFeatures& features) {
    return std::all_of(form.needs.begin(), form.needs.end(), [&](Extension e) { return offers(features, e); });
}

#ifndef SIMDSPEED_NO_COMPILED
const CompiledRecord* record_of_form(const CompiledEntry& form) { return record_of(form.kernel_name); }
#else
// Keeps the callers the same in both builds: they already treat a null record as nothing recorded.
const CompiledRecord* record_of_form(const CompiledEntry&) { return nullptr; }
#endif

// What the compiler's report says of the loop; null where the build kept none.
std::string compiler_json(const CompilerReport& said) {
    if (!said.reported) {
        return "null";
    }
    // Zero stands for a figure that is not known, so it is written as null and not as the number
    // 0.
    const auto count = [](unsigned value) { return value == 0 ? std::string("null") : std::to_string(value); };
    // An empty reason likewise becomes null, so that a reader can tell no reason from a text.
    return std::string("{\"vectorised\": ") + (said.vectorised ? "true" : "false") +
           ", \"vector_bytes\": " + count(said.vector_bytes) + ", \"vector_factor\": " + count(said.vector_factor) +
           ", \"interleave\": " + count(said.interleave) + ", \"unroll\": " + count(said.unroll) +
           ", \"reason\": " + (said.reason[0] == '\0' ? "null" : json_string(said.reason)) + "}";
}

}  // namespace

std::string compiled_json(const CpuFeatures& features, const std::string& indent) {
    std::string text = "[";
    bool first = true;
    for (const CompiledEntry* form : companion_compiled_forms()) {
        const CompiledRecord* record = record_of_form(*form);
        // The entry is left open here, since optional members follow; its closing brace is added
        // when it joins `text`.
        std::string entry = "{\"row\": " + json_string(form->row) + ", \"bits\": " + std::to_string(form->bits) +
                            ", \"offered\": " + (offered(*form, features) ? "true" : "false") +
                            ", \"recorded\": " + (record != nullptr ? "true" : "false");
        // Without a record these members are left out altogether, so a reader has to look at
        // "recorded" before using them.
        if (record != nullptr) {
            // Derived from the width in the record, apart from the compiler's own statement, which
            // is written under "compiler"; the two are separate sources.
            entry += ", \"vectorised\": " + std::string(record->vector_bits != 0 ? "true" : "false") +
                     ", \"vector_bits\": " + std::to_string(record->vector_bits) + ", \"instructions\": [";
            std::string words = record->instructions;
            bool first_word = true;
            for (std::size_t at = 0; at < words.size();) {
                // Splits at single blanks, and min turns a failed find into the end of the text.
                // In "addps movaps" the first word ends at 5 and the second runs from 6 to 12;
                // `at` then becomes 13 and the loop ends. An empty text gives an empty list.
                const std::size_t end = std::min(words.find(' ', at), words.size());
                entry += (first_word ? "" : ", ") + json_string(words.substr(at, end - at));
                first_word = false;
                at = end + 1;
            }
            // "unroll" is the count's name before schema 7, kept for the readers of those.
            entry += "], \"unroll\": " + std::to_string(record->vectors_stored) +
                     ", \"vectors_stored\": " + std::to_string(record->vectors_stored) +
                     ", \"compiler\": " + compiler_json(record->compiler);
        }
        if (form->note[0] != '\0') {
            entry += ", \"note\": " + json_string(form->note);
        }
        if (form->differs[0] != '\0') {
            entry += ", \"differs\": " + json_string(form->differs);
        }
        // The comma goes before each entry but the first, so none is left trailing.
        text += std::string(first ? "" : ",") + "\n" + indent + "  " + entry + "}";
        first = false;
    }
    // With no entries the brackets close on the same line, giving "[]".
    return text + (first ? "]" : "\n" + indent + "]");
}

std::vector<std::string> not_vectorised_lines(const CpuFeatures& features, const std::set<std::string>& measured) {
    // Each row's widths left scalar, those of one reason together, in order.
    struct Scalar {
        std::string row;
        std::vector<std::pair<std::string, std::vector<unsigned>>> by_reason;
    };
    std::vector<Scalar> rows;
    for (const CompiledEntry* form : companion_compiled_forms()) {
        const CompiledRecord* record = record_of_form(*form);
        // Only a form that has a record, was left scalar, is offered here and was measured in this
        // run goes on. The null test must come first, as the next one reads the record.
        if (record == nullptr || record->vector_bits != 0 || !offered(*form, features) ||
            measured.count(compiled_name(*form)) == 0) {
            continue;
        }
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Scalar& each) { return each.row == form->row; });
        if (row == rows.end()) {
            rows.push_back({form->row, {}});
            // push_back may move the elements and leave `row` dangling, so it is taken afresh from
            // the end. The same holds for `same` below.
            row = rows.end() - 1;
        }
        // Forms without a compiler report share the empty reason, so their widths are grouped
        // together and printed with no reason after them.
        const std::string reason = record->compiler.reported ? record->compiler.reason : "";
        auto same = std::find_if(row->by_reason.begin(), row->by_reason.end(),
                                 [&](const auto& each) { return each.first == reason; });
        if (same == row->by_reason.end()) {
            row->by_reason.push_back({reason, {}});
            same = row->by_reason.end() - 1;
        }
        same->second.push_back(form->bits);
    }
    std::vector<std::string> lines;
    for (const Scalar& row : rows) {
        std::string widths;
        for (std::size_t i = 0; i < row.by_reason.size(); ++i) {
            const auto& [reason, bits] = row.by_reason[i];
            std::string listed;
            for (std::size_t j = 0; j < bits.size(); ++j) {
                // Joins the widths as prose: 128, 256 and 512 become "128, 256 and 512", and two
                // widths are joined by "and" alone.
                listed += (j == 0 ? "" : j + 1 == bits.size() ? " and " : ", ") + std::to_string(bits[j]);
            }
            // Groups of different reasons are joined by "; at ", which carries on the "at" of the
            // sentence built below.
            widths += (i == 0 ? "" : "; at ") + listed + " bits" + (reason.empty() ? "" : " (\"" + reason + "\")");
        }
        lines.push_back(row.row + ": the compiler did not vectorise its compiled form at " + widths +
                        ": ROW/compiled/bits:W measures its scalar loop without barriers");
    }
    return lines;
}

std::string compiled_form_measured(const std::string& benchmark) {
    const std::size_t compiled = benchmark.find("/compiled/bits:");
    if (compiled == std::string::npos) {
        return "";
    }
    // Cuts at the first slash after the width. In "ADDPS/compiled/bits:256/elements:2000" the
    // marker starts at 5 and is 15 long, so the search starts at 20, finds the slash at 23 and
    // keeps the first 23 characters. With no further slash find gives npos, and substr keeps the
    // whole name.
    return benchmark.substr(0, benchmark.find('/', compiled + std::string("/compiled/bits:").size()));
}

}  // namespace simdspeed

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
const CompiledRecord* record_of_form(const CompiledEntry&) { return nullptr; }
#endif

}  // namespace

std::string compiled_json(const CpuFeatures& features, const std::string& indent) {
    std::string text = "[";
    bool first = true;
    for (const CompiledEntry* form : companion_compiled_forms()) {
        const CompiledRecord* record = record_of_form(*form);
        std::string entry = "{\"row\": " + json_string(form->row) + ", \"bits\": " + std::to_string(form->bits) +
                            ", \"offered\": " + (offered(*form, features) ? "true" : "false") +
                            ", \"recorded\": " + (record != nullptr ? "true" : "false");
        if (record != nullptr) {
            entry += ", \"vectorised\": " + std::string(record->vector_bits != 0 ? "true" : "false") +
                     ", \"vector_bits\": " + std::to_string(record->vector_bits) + ", \"instructions\": [";
            std::string words = record->instructions;
            bool first_word = true;
            for (std::size_t at = 0; at < words.size();) {
                const std::size_t end = std::min(words.find(' ', at), words.size());
                entry += (first_word ? "" : ", ") + json_string(words.substr(at, end - at));
                first_word = false;
                at = end + 1;
            }
            entry += "], \"unroll\": " + std::to_string(record->unroll);
        }
        if (form->note[0] != '\0') {
            entry += ", \"note\": " + json_string(form->note);
        }
        if (form->differs[0] != '\0') {
            entry += ", \"differs\": " + json_string(form->differs);
        }
        text += std::string(first ? "" : ",") + "\n" + indent + "  " + entry + "}";
        first = false;
    }
    return text + (first ? "]" : "\n" + indent + "]");
}

std::vector<std::string> not_vectorised_lines(const CpuFeatures& features, const std::set<std::string>& measured) {
    std::vector<std::string> lines;
    std::vector<std::string> rows;
    std::vector<std::string> widths;
    for (const CompiledEntry* form : companion_compiled_forms()) {
        const CompiledRecord* record = record_of_form(*form);
        if (record == nullptr || record->vector_bits != 0 || !offered(*form, features) ||
            measured.count(form->row) == 0) {
            continue;
        }
        const auto at = std::find(rows.begin(), rows.end(), form->row);
        if (at == rows.end()) {
            rows.push_back(form->row);
            widths.push_back(std::to_string(form->bits));
        } else {
            widths[static_cast<std::size_t>(at - rows.begin())] += ", " + std::to_string(form->bits);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        lines.push_back(rows[i] + ": the compiler did not vectorise its compiled form at " + widths[i] +
                        " bits: ROW/compiled/bits:W measures its scalar loop without barriers");
    }
    return lines;
}

}  // namespace simdspeed

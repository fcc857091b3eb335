/*
 * Turns the tables of rows and wider forms, with a machine's extension support and cache sizes,
 * into plain facts and then into the sentences made from them. A form finds its row by position:
 * its row_ref is compared with the extension and index that the row's address gives. Every
 * question about a width goes through offer_at, and the sentence functions work from the facts
 * instead of judging support or sizes again, so data and text agree. Nothing is kept between
 * calls.
 */
#include "catalogue/rows.h"

#include <algorithm>
#include <cctype>

#include "kernels/form_table.h"
#include "kernels/forms.h"

namespace simdspeed {

// The report's groups, so that the companions' benchmarks keep its order; the
// wider forms are companion_form_groups().
GroupList companion_groups() { return report_groups(); }

std::vector<const FormGroup*> companion_form_groups() {
    std::vector<const FormGroup*> groups;
#ifndef SIMDSPEED_NO_FORMS
    // One group for every extension of the VEX and EVEX encodings, in the
    // extension table's order (kernels/forms.h).
#define SIMDSPEED_FORM_GROUP_OF(name, ...)                                  \
    if constexpr (info_of(Extension::name).encoding != Encoding::legacy) { \
        groups.push_back(&name##_forms());                                  \
    }
    // Outside a template the discarded branch is still checked, so a legacy extension's
    // name##_forms must be declared too, though it needs no definition.
    SIMDSPEED_EXTENSIONS(SIMDSPEED_FORM_GROUP_OF)
#undef SIMDSPEED_FORM_GROUP_OF
#endif
    return groups;
}

namespace {

// Where a row is in the companions' groups.
RowRef ref_of(const RowEntry& row) {
    // The row is found by address, so callers must pass the table's own entry: a copy, even an
    // equal one, lies in no group and gets the index that matches no form.
    for (const Group* group : companion_groups()) {
        if (&row >= group->begin() && &row < group->end()) {
            return {group->extension, static_cast<std::size_t>(&row - group->begin())};
        }
    }
    return {Extension::sse, static_cast<std::size_t>(-1)};  // not a row of theirs: no form is of it
}

// The forms of a row, narrowest first: those of every group, or of the groups
// that the features offer.
std::vector<const FormEntry*> forms_of(const RowEntry& row, const CpuFeatures* features) {
    const RowRef ref = ref_of(row);
    std::vector<const FormEntry*> forms;
    for (const FormGroup* group : companion_form_groups()) {
        if (features != nullptr && !offers(*features, group->extension)) {
            continue;
        }
        for (const FormEntry& entry : *group) {
            if (entry.row_ref == ref) {
                forms.push_back(&entry);
            }
        }
    }
    // Stable, so that forms of equal width stay in the order of their groups.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const FormEntry* x, const FormEntry* y) { return x->width.bytes < y->width.bytes; });
    return forms;
}

unsigned bits_of(const WidthInfo& width) { return static_cast<unsigned>(width.bytes * 8); }

// The groups whose forms are of a width, in the order of their extensions.
std::vector<const FormGroup*> groups_at(unsigned bits) {
    std::vector<const FormGroup*> groups;
    for (const FormGroup* group : companion_form_groups()) {
        // Only the first form is looked at, so a group's forms must share one width. The count is
        // tested first because an empty group has no forms[0].
        if (group->form_count > 0 && bits_of(group->forms[0].width) == bits) {
            groups.push_back(group);
        }
    }
    return groups;
}

std::string upper(const char* text) {
    std::string result;
    for (; *text != '\0'; ++text) {
        // toupper is undefined for negative values other than EOF, which a plain char may hold,
        // hence the cast to unsigned char.
        result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*text))));
    }
    return result;
}

}  // namespace

std::string display_name(Extension extension) {
    std::string name = upper(info_of(extension).name);
    // Tested after upper-casing, so the case used in the table does not matter: AVX512BW becomes
    // AVX-512BW, while AVX2 lacks the prefix and stays as it is.
    if (name.rfind("AVX512", 0) == 0) {
        name.insert(3, "-");
    }
    return name;
}

namespace {

// An empty list gives an empty text, which is how offer_of leaves `why` empty when nothing is
// missing.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

bool offered_by(const SupportTable& support, Extension extension) {
    // The enumerator's value is the index, so Extension and the support table must keep the same
    // order.
    const ExtensionSupport& said = support[static_cast<std::size_t>(extension)];
    return said.reported && said.enabled;
}

// What a width has here: of the extensions of its groups, in their order, those
// that are offered, those that are not, and why not. The state an extension
// needs is named by the width's register.
WidthFacts offer_of(unsigned bits, const std::vector<Extension>& extensions, const char* register_name,
                    const SupportTable& support) {
    WidthFacts offer;
    offer.bits = bits;
    std::vector<std::string> unreported;
    bool state_withheld = false;
    for (const Extension extension : extensions) {
        if (offered_by(support, extension)) {
            offer.extensions.push_back(display_name(extension));
            continue;
        }
        offer.missing.push_back(display_name(extension));
        // One that builds on a missing extension of the same width is missing
        // for that one's reason (AVX-512BW without AVX-512F): said once.
        const Extension base = info_of(extension).builds_on;
        // An extension that names itself as its base has none to blame. A base outside this list
        // does not excuse the extension either: its reason would appear nowhere in this width's
        // text, so the extension gives its own.
        const bool base_missing = base != extension && !offered_by(support, base) &&
                                  std::find(extensions.begin(), extensions.end(), base) != extensions.end();
        if (base_missing) {
            continue;
        }
        // The processor is asked first, so an extension that lacks both its bit and its state
        // counts only as unreported. Reaching the other branch means the bit is set and the state
        // alone is withheld.
        if (!support[static_cast<std::size_t>(extension)].reported) {
            unreported.push_back(display_name(extension));
        } else {
            state_withheld = true;
        }
    }
    std::vector<std::string> reasons;
    if (!unreported.empty()) {
        reasons.push_back("the processor reports no " + joined(unreported, " or "));
    }
    if (state_withheld) {
        reasons.push_back("the operating system does not enable the " + upper(register_name) + " state (XGETBV)");
    }
    offer.why = joined(reasons, ", and ");
    // One offered extension is enough for the width, so `why` can be filled in while `offered` is
    // true.
    offer.offered = !offer.extensions.empty();
    return offer;
}

WidthFacts offer_at(unsigned bits, const SupportTable& support) {
    // The rows' own width, which every x86-64 processor has (SSE, SSE2).
    if (bits == bits_of(Xmm::info)) {
        std::vector<Extension> extensions;
        for (const Group* group : companion_groups()) {
            extensions.push_back(group->extension);
        }
        WidthFacts offer = offer_of(bits, extensions, Xmm::info.register_name, support);
        // Set whatever the support table says, even an all-default one. The missing extensions and
        // their reason stay in the result.
        offer.offered = true;
        return offer;
    }
    const std::vector<const FormGroup*> groups = groups_at(bits);
    // form_widths reads its widths from the form table, not from the groups, so a build with
    // SIMDSPEED_NO_FORMS still asks about the wider ones and ends here.
    if (groups.empty()) {
        WidthFacts offer;
        offer.bits = bits;
        offer.why = "this build holds no " + std::to_string(bits) + "-bit forms";
        return offer;
    }
    std::vector<Extension> extensions;
    for (const FormGroup* group : groups) {
        extensions.push_back(group->extension);
    }
    // groups_at returns only groups that hold a form, so forms[0] exists.
    return offer_of(bits, extensions, groups.front()->forms[0].width.register_name, support);
}

}  // namespace

std::string form_name(const FormEntry& form) {
    return std::string(form.row) + "/bits:" + std::to_string(bits_of(form.width));
}

// The name is resolved to the table's entry because forms_of needs its address. An unknown name
// gives the same empty list as a row with no offered form.
std::vector<const FormEntry*> offered_forms_of(const std::string& row, const CpuFeatures& features) {
    for (const Group* group : companion_groups()) {
        for (const RowEntry& entry : *group) {
            if (entry.name == row) {
                return forms_of(entry, &features);
            }
        }
    }
    return {};
}

std::vector<unsigned> form_widths() {
    // The rows' own width, and every width of a line of kernels/form_table.h.
    std::vector<unsigned> widths = {static_cast<unsigned>(Xmm::bytes * 8)};
#define SIMDSPEED_FORM_WIDTH(Row, reg, ...) widths.push_back(static_cast<unsigned>(SIMDSPEED_WIDTH_##reg::bytes * 8));
    SIMDSPEED_WIDER_FORMS(SIMDSPEED_FORM_WIDTH)
#undef SIMDSPEED_FORM_WIDTH
    std::sort(widths.begin(), widths.end());
    // unique drops only adjacent repeats, so the sort has to come first: 128, 256, 512, 256
    // becomes 128, 256, 256, 512 and then 128, 256, 512.
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    return widths;
}

// With 64 elements to a block, 100000 elements leave 32 over and do not fit; with 16 they make
// 6250 whole blocks. A form's elements_per_block must not be zero.
bool form_fits(const FormEntry& form, std::uint64_t element_count) {
    return element_count % form.elements_per_block == 0;
}

std::vector<WidthFacts> width_facts(const SupportTable& support) {
    std::vector<WidthFacts> widths;
    for (const unsigned bits : form_widths()) {
        widths.push_back(offer_at(bits, support));
    }
    return widths;
}

std::vector<RowFacts> row_facts() {
    std::vector<RowFacts> rows;
    for (const Group* group : companion_groups()) {
        for (const RowEntry& row : *group) {
            // The values are matched to RowFacts by position, so a change in the order of its
            // fields must be made here too.
            rows.push_back({row.name, row.element_bytes, row.elements_per_block, row.scalar_stride, row.buffer_count,
                            row.scalar_buffers_written});
        }
    }
    return rows;
}

std::vector<FormFacts> form_facts(const SupportTable& support) {
    std::vector<FormFacts> forms;
    for (const FormGroup* group : companion_form_groups()) {
        for (const FormEntry& form : *group) {
            forms.push_back({form.row, bits_of(form.width), upper(form.machine_code.packed_instruction),
                             display_name(form.extension), offered_by(support, form.extension),
                             form.elements_per_block, form.note});
        }
    }
    return forms;
}

std::vector<AbsentForm> absent_forms(const CacheSizes& caches) {
    std::vector<AbsentForm> absent;
    for (const unsigned bits : form_widths()) {
        // At this width the row itself runs, not a wider form; without the skip, rows would be
        // listed here as lacking one.
        if (bits == bits_of(Xmm::info)) {
            continue;
        }
        // Held back until all rows of the width are done, so that missing forms come before sizes
        // that do not fit.
        std::vector<AbsentForm> sizes_not_fitting;
        for (const Group* group : companion_groups()) {
            for (const RowEntry& row : *group) {
                // No features are passed, so forms of every group count and the answer does not
                // depend on what the processor offers.
                const std::vector<const FormEntry*> forms = forms_of(row, nullptr);
                const auto form = std::find_if(forms.begin(), forms.end(),
                                               [&](const FormEntry* f) { return bits_of(f->width) == bits; });
                if (form == forms.end()) {
                    // The element count 0 marks a form that is absent at any size; forms_absent
                    // tells the two kinds apart by it.
                    absent.push_back({row.name, bits, 0, "no " + std::to_string(bits) + "-bit form"});
                    continue;
                }
                for (const WorkingSet& set : working_sets(row, caches)) {
                    if (!form_fits(**form, set.element_count)) {
                        sizes_not_fitting.push_back({row.name, bits, set.element_count,
                                                     "not a whole number of " + std::to_string((*form)->width.bytes) +
                                                         "-byte blocks"});
                    }
                }
            }
        }
        absent.insert(absent.end(), sizes_not_fitting.begin(), sizes_not_fitting.end());
    }
    return absent;
}

std::vector<SizeFacts> size_facts(const CacheSizes& caches) {
    std::vector<SizeFacts> sizes;
    for (const Group* group : companion_groups()) {
        for (const RowEntry& row : *group) {
            for (const WorkingSet& set : working_sets(row, caches)) {
                // For example, 100000 elements of 4 bytes in 3 buffers give 1200000 bytes, and
                // 1000 passes make the 10^8 operations. One level name is given even where the
                // size serves several.
                sizes.push_back({row.name, set.element_count, set.pass_count,
                                 working_set_bytes(row, set.element_count), set.level});
            }
        }
    }
    return sizes;
}

std::string widths_offered(const SupportTable& support) {
    std::vector<std::string> widths;
    for (const WidthFacts& offer : width_facts(support)) {
        const std::string width = std::to_string(offer.bits) + ": ";
        // Must be tested first: this width may have missing extensions, and would otherwise fall
        // into the last branch and list them.
        if (offer.bits == bits_of(Xmm::info)) {
            widths.push_back(width + "offered");
        } else if (!offer.offered) {
            widths.push_back(width + "not offered: " + offer.why);
        } else if (offer.missing.empty()) {
            widths.push_back(width + "offered (" + joined(offer.extensions, ", ") + ")");
        } else {
            widths.push_back(width + "offered (" + joined(offer.extensions, ", ") + "), not " +
                             joined(offer.missing, ", ") + ": " + offer.why);
        }
    }
    return joined(widths, "; ");
}

std::string why_width_not_offered(unsigned bits, const SupportTable& support) {
    const WidthFacts offer = offer_at(bits, support);
    // The flag decides, not the text: a width with AVX-512F but without AVX-512BW has a reason and
    // is still offered.
    return offer.offered ? "" : offer.why;
}

std::string forms_absent(const CacheSizes& caches) {
    const std::vector<AbsentForm> absent = absent_forms(caches);
    std::vector<std::string> parts;
    for (const unsigned bits : form_widths()) {
        std::vector<std::string> without;
        // A row's sizes at the width, in order, with why they do not fit.
        std::vector<std::pair<const AbsentForm*, std::vector<std::string>>> sized;
        // The entries point into `absent`, which must therefore stay unchanged until the text is
        // built.
        for (const AbsentForm& form : absent) {
            if (form.bits != bits) {
                continue;
            }
            if (form.elements == 0) {
                without.push_back(form.row);
                continue;
            }
            // Comparing with the last entry alone is enough because absent_forms lists a row's
            // sizes at one width next to each other.
            if (sized.empty() || sized.back().first->row != form.row) {
                sized.push_back({&form, {}});
            }
            sized.back().second.push_back(std::to_string(form.elements));
        }
        if (!without.empty()) {
            parts.push_back(joined(without, ", ") + ": no " + std::to_string(bits) + "-bit form");
        }
        for (const auto& [form, sizes] : sized) {
            // The first size's reason speaks for all of them, since it depends only on the form's
            // block width.
            parts.push_back(form->row + " at " + std::to_string(bits) + " bits: not at " + joined(sizes, ", ") +
                            " elements (" + form->why + ")");
        }
    }
    return joined(parts, "; ");
}

std::string form_notes() {
    std::vector<std::string> notes;
    // Notes do not depend on support, so a blank table will do: it only marks the forms as not
    // offered.
    for (const FormFacts& form : form_facts(SupportTable{})) {
        // A search of what is already kept, rather than a sort, leaves the notes in the order of
        // their first forms.
        if (!form.note.empty() && std::find(notes.begin(), notes.end(), form.note) == notes.end()) {
            notes.push_back(form.note);
        }
    }
    return joined(notes, "; ");
}

}  // namespace simdspeed

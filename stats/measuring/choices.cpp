/*
 * Turns the comma lists given for sizes and widths into choices, and answers whether a working set
 * or a width is among them. Both lists go through one parser, which matches names without regard
 * to case and returns sorted indices into the list of known names; the callers map these back to
 * levels or widths. The two differ in how they hold "all": the levels are written out in full,
 * while the widths are left empty.
 */
#include "stats/measuring/choices.h"

#include <algorithm>
#include <cctype>

#include "catalogue/rows.h"

namespace simdspeed {

const std::vector<std::string>& size_levels() {
    static const std::vector<std::string> levels = {"L1d", "L2", "report", "L3", "memory"};
    return levels;
}

std::vector<std::string> quick_levels() { return {"L1d", "report"}; }

// One level in common is enough, so a set that stands for several levels is chosen by naming any
// of them. An empty `levels` chooses nothing, unlike an empty `widths`, which chooses every width.
bool Choices::chooses(const WorkingSet& set) const {
    return std::any_of(set.levels.begin(), set.levels.end(), [this](const std::string& level) {
        return std::find(levels.begin(), levels.end(), level) != levels.end();
    });
}

bool Choices::chooses_width(unsigned bits) const {
    return widths.empty() || std::find(widths.begin(), widths.end(), bits) != widths.end();
}

std::vector<unsigned> Choices::chosen_widths() const { return widths.empty() ? form_widths() : widths; }

namespace {

std::string lower(const std::string& text) {
    std::string result;
    for (const char c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char may hold.
        result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return result;
}

// Reads a comma list of names, each one of `names` (compared in lower case:
// `names` are the canonical spellings) or "all" alone: the indices of the
// names given, in the order of `names`. "all" gives every index.
bool parse_names(const std::string& flag, const std::string& text, const std::vector<std::string>& names,
                 const char* kind, std::vector<std::size_t>& chosen, std::string& error) {
    std::string known;
    for (const std::string& name : names) {
        // Each name brings its own trailing comma, so that the text reads "L1d, L2, report, L3,
        // memory, or all" once `expected` closes it.
        known += name + ", ";
    }
    const std::string prefix = flag + "=" + text + ": ";
    const std::string expected = " (" + known + "or all)";
    chosen.clear();
    if (text.empty()) {
        error = prefix + "an empty list" + expected;
        return false;
    }
    bool all = false;
    std::vector<std::string> items;
    // Empty pieces are kept so that the check below can refuse them: "L1d,,L2" gives three items,
    // and "L1d," gives "L1d" and an empty one.
    for (std::size_t begin = 0;;) {
        const std::size_t comma = text.find(',', begin);
        items.push_back(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    for (const std::string& item : items) {
        if (item.empty()) {
            error = prefix + "an empty name in the list" + expected;
            return false;
        }
        if (lower(item) == "all") {
            all = true;
            continue;
        }
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& name) { return lower(name) == lower(item); });
        if (found == names.end()) {
            error = prefix + item + " is not a " + kind + expected;
            return false;
        }
        const auto index = static_cast<std::size_t>(found - names.begin());
        // Compared by index, not by text, so "l1d,L1d" is refused as the same level twice.
        if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) {
            error = prefix + *found + " twice";
            return false;
        }
        chosen.push_back(index);
    }
    // Tested after the loop, so an unknown or empty name beside "all" is reported first. "all,all"
    // is refused here too, as it makes two items.
    if (all && items.size() > 1) {
        error = prefix + "all already names every " + kind + ": give it alone";
        return false;
    }
    if (all) {
        // `chosen` is still empty here, because "all" was the only item.
        for (std::size_t i = 0; i < names.size(); ++i) {
            chosen.push_back(i);
        }
    }
    // Puts the result in the order of `names`, however it was typed: "memory,L1d" gives L1d and
    // then memory.
    std::sort(chosen.begin(), chosen.end());
    return true;
}

}  // namespace

bool parse_size_levels(const std::string& text, std::vector<std::string>& levels, std::string& error) {
    std::vector<std::size_t> chosen;
    // On failure `levels` keeps what it held, since it is cleared only after the whole list has
    // been accepted.
    if (!parse_names("--simdspeed_sizes", text, size_levels(), "level", chosen, error)) {
        return false;
    }
    levels.clear();
    for (const std::size_t index : chosen) {
        levels.push_back(size_levels()[index]);
    }
    return true;
}

bool parse_widths(const std::string& text, std::vector<unsigned>& widths, std::string& error) {
    const std::vector<unsigned> all = form_widths();
    std::vector<std::string> names;
    for (const unsigned bits : all) {
        // `names` runs parallel to `all`, so an index chosen in one is valid in the other.
        names.push_back(std::to_string(bits));
    }
    std::vector<std::size_t> chosen;
    if (!parse_names("--simdspeed_widths", text, names, "width", chosen, error)) {
        return false;
    }
    // "all": every width, whatever this machine offers; named ones, each of them.
    widths.clear();
    // The whole text can be compared because parse_names has already refused "all" beside other
    // items. The list left empty here is what chooses_width and chosen_widths read as every width.
    if (lower(text) != "all") {
        for (const std::size_t index : chosen) {
            widths.push_back(all[index]);
        }
    }
    return true;
}

}  // namespace simdspeed

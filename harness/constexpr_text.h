#pragma once

// Text made and compared at compile time, for the rows' tables: a row's names
// come from its declared instruction, and a table that pairs a row with another
// row's name fails the build.

#include <cstddef>

namespace simdspeed {

constexpr bool same_text(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// A row's names, made from its instruction's mnemonic ("addps"): the mnemonic
// in capitals ("ADDPS"), and its label, the capitals followed by a colon and a
// blank (L"ADDPS: "). A mnemonic too long for them cannot be evaluated in a
// constant, and fails the build.
struct RowNames {
    static constexpr std::size_t LONGEST = 16;
    char name[LONGEST + 1] = {};
    wchar_t label[LONGEST + 3] = {};
};

constexpr RowNames names_of(const char* mnemonic) {
    RowNames names;
    std::size_t i = 0;
    for (; mnemonic[i] != '\0'; ++i) {
        if (i == RowNames::LONGEST) {
            throw "a mnemonic longer than a row's name can hold";
        }
        const char c = mnemonic[i];
        names.name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        names.label[i] = static_cast<wchar_t>(names.name[i]);
    }
    names.label[i] = L':';
    names.label[i + 1] = L' ';
    return names;
}

}  // namespace simdspeed

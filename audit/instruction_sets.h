#pragma once

// The instructions the machine-code audit knows, as one table: each mnemonic,
// as objdump writes it, with the set it belongs to at each width of its
// operands: an extension of the extension table (harness/extensions.h), whose
// names are its columns, or none. An instruction on vector registers that the
// table does not hold, or holds at no column for its width, is outside the
// table: of an extension that no row needs (SSSE3, SSE4, FMA, the AVX-512
// subsets but F, BW, DQ and VL, ...). One on general-purpose registers alone is of
// every x86-64 processor, general purpose, unless the table names it: it names
// the instructions of the extensions on those registers (BMI, LZCNT, POPCNT,
// ADX, MOVBE, CRC32, AVX-512's masks), which are outside (but the masks that
// the compiled forms use, KXNORW and KMOVD).
//
// The table holds what the built programs' own code and the audit's fixtures
// use, and nothing else: the audit's tests check that every entry is used, that
// each form's instruction is of its form's extension exactly, and, in a table
// of cases, one instruction of every set.

#include <string>
#include <vector>

#include "machine_code/disassembly.h"
#include "harness/extensions.h"

namespace simdspeed::audit {

// The set an instruction belongs to.
struct InstructionSet {
    enum Kind { general, in_table, outside } kind = outside;
    Extension extension = Extension::sse;  // of an instruction in_table
};

bool operator==(const InstructionSet& x, const InstructionSet& y);
bool operator!=(const InstructionSet& x, const InstructionSet& y);

// "general purpose", an extension's name ("avx512bw"), or "outside the table".
std::string name_of(const InstructionSet& set);

// Every set, in order: the general-purpose one, each extension of the table,
// and outside the table.
std::vector<InstructionSet> every_instruction_set();

struct InstructionEntry {
    const char* mnemonic;  // "j*": a family, every mnemonic that begins with "j"
    // Its set by the widest vector register among its operands: none (or only
    // general-purpose and mask registers), XMM, YMM or ZMM.
    InstructionSet without_vector, xmm, ymm, zmm;
};

const std::vector<InstructionEntry>& instruction_table();

// Whether an entry is the mnemonic's: the mnemonic itself, or its family.
bool entry_holds(const InstructionEntry& entry, const std::string& mnemonic);

// The set of an instruction: its entry's at the width of its operands. An EVEX
// form below 512 bits (a register above 15 or a mask beside XMM or YMM
// registers) is AVX-512VL's where its entry has a 512-bit form, AVX-512F's
// (DQ's for VPEXTRD and VPINSRD) where it has a 128-bit one alone, outside
// otherwise; an MMX register needs the MMX set, outside.
InstructionSet instruction_set_of(const machine_code::Instruction& instruction);

}  // namespace simdspeed::audit

/*
 * Turns a run of code units into text in one pass over instruction headers. instruction_positions
 * finds the headers by adding up instruction lengths, and both listings iterate over its result,
 * so they agree on where each instruction starts. disassemble then picks a format per instruction:
 * calls go through call_text, the others unit by unit through unit_text, guided by their
 * descriptor. No state is kept between calls, and the code is only read.
 */
#include "compiler/disassemble.h"

#include "compiler/instr_desc.h"

#include <string>

namespace tl {

namespace {

std::string operand_text(uint64_t operand) {
    if (operand == 0) return "-";
    return std::to_string(operand_segment(operand)) + ":" + std::to_string(operand_slot_index(operand));
}

// Before linking a unit's second half is empty unless it holds a name.
std::string unit_text(const code_unit& u, uint32_t opcode, bool operand_position) {
    // A non-zero second half marks a name. A first half above 32 bits is then taken as a pointer
    // to zero-terminated text, which must still be alive; a smaller non-zero one is printed as a
    // number.
    if (u.half[1] != 0 && opcode != OP_LINE) {
        std::string text;
        if (u.half[0] > 0xFFFFFFFFull)
            text = std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(u.half[0]))) + "/";
        else if (u.half[0] != 0)
            text = std::to_string(u.half[0]) + "/";
        return text + u.name();
    }
    // The position matters for an all-zero unit: it reads "-" as an operand but "#0" elsewhere.
    if (operand_position) return operand_text(u.operand());
    if (u.word[1] != 0) return operand_text(u.operand());
    return "#" + std::to_string(u.i32(0));
}

std::string call_text(const code_unit* h) {
    using namespace call_layout;
    const uint32_t op = h->opcode();
    const int32_t npos = h[counts_unit].i32(0);
    const int32_t nkw = h[counts_unit].i32(1);
    std::string text = " idx=" + std::to_string(h[routine_unit].routine_index());
    text += " (" + std::to_string(npos) + "," + std::to_string(nkw) + "," + std::to_string(h[counts_unit].i32(2)) +
            "," + std::to_string(h[counts_unit].i32(3)) + ")";
    // Keyword units are located from npos, so both counts must match the layout the call was built
    // with.
    for (int32_t i = 0; i < npos; ++i) text += " " + operand_text(h[argument_unit(i)].operand());
    for (int32_t k = 0; k < nkw; ++k) {
        text += " ";
        text += h[keyword_name_unit(npos, k)].name();
        text += "=" + operand_text(h[keyword_value_unit(npos, k)].operand());
    }
    if (instr_desc_of(op).results) text += " -> " + operand_text(h[h->length() - 1].operand());
    return text;
}

}  // namespace

std::vector<uint64_t> instruction_positions(const code_unit* code, uint64_t length) {
    std::vector<uint64_t> positions;
    // Lengths 3, 2 and 4 with length 9 give positions 0, 3 and 5. A length of zero or less ends
    // the walk, which could not advance otherwise; that header is still in the result.
    for (uint64_t p = 0; p < length;) {
        positions.push_back(p);
        const int32_t n = code[p].length();
        if (n <= 0) break;
        p += uint64_t(n);
    }
    return positions;
}

std::string opcode_sequence(const code_unit* code, uint64_t length) {
    std::string text;
    for (uint64_t p : instruction_positions(code, length)) {
        if (!text.empty()) text += ' ';
        text += std::to_string(code[p].opcode());
    }
    return text;
}

std::string disassemble(const code_unit* code, uint64_t length) {
    std::string text;
    for (uint64_t p : instruction_positions(code, length)) {
        const code_unit* h = code + p;
        const uint32_t op = h->opcode();
        const instr_desc& d = instr_desc_of(op);
        text += std::to_string(p) + ": " + std::to_string(op);
        if (h[1].word[0]) text += "!";
        // The range test relies on the call opcodes being numbered contiguously from OP_SYSFUNC to
        // OP_USERPRO.
        if (op >= OP_SYSFUNC && op <= OP_USERPRO) {
            text += call_text(h);
        } else {
            const int32_t n = h->length();
            // Operand units start at 2, and a result sits in the last unit. With two inputs, a
            // result and n = 6, units 2, 3 and 5 are operands and unit 4 is decoded by its
            // content.
            for (int32_t k = 2; k < n; ++k) {
                text += ' ';
                if (k == d.target_unit)
                    text += "@" + std::to_string(h[k].i32(0));
                else if (op == OP_LINE || op == OP_MARK)
                    text += "line " + std::to_string(uint32_t(h[k].half[0]));
                else
                    text += unit_text(h[k], op, k < 2 + d.inputs || (d.results && k == n - 1));
            }
        }
        text += '\n';
    }
    return text;
}

}  // namespace tl

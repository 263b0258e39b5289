/*
 * Checks how one unit of compiled code packs its fields into shared bytes: operand words, header,
 * pointers and signed numbers, and how an operand finds its cell through a segment table. The
 * tests clear a unit, write fields and read them back, in part through the raw words and halves,
 * so a moved field shows even where setter and getter still agree. Nothing is executed and no cell
 * is read: the cell tests use raw storage for its addresses alone.
 */
#include "compiler/code_unit.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace tl {
namespace {

// Lets code arrays be copied and grown as plain bytes.
static_assert(std::is_trivially_copyable_v<code_unit>);

struct s_operand_case {
    uint32_t segment, slot;
    uint64_t word;
};

// The word is segment * 2^32 + slot: segment 1, slot 23 gives 0x0000000100000017. The literals
// also fix the segment numbers: constants 1, temporaries 5, variables 7, and common blocks from
// 15, as 15 + 3 = 0x12.
constexpr s_operand_case operand_cases[] = {
    {SEG_CONSTANTS, 0, 0x0000000100000000ull},
    {SEG_CONSTANTS, 23, 0x0000000100000017ull},
    {SEG_TEMPS, 9, 0x0000000500000009ull},
    {SEG_VARIABLES, 0x12345678, 0x0000000712345678ull},
    {SEG_COMMON_BASE + 3, 1, 0x0000001200000001ull},
    {0, 0xffffffffu, 0x00000000ffffffffull},
    {0xffffffffu, 0xffffffffu, 0xffffffffffffffffull},
};

TEST(CodeUnit, OperandWordPacking) {
    for (const s_operand_case& c : operand_cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(make_operand(c.segment, c.slot), c.word);
        EXPECT_EQ(operand_segment(c.word), c.segment);
        EXPECT_EQ(operand_slot_index(c.word), c.slot);

        code_unit u;
        u.clear();
        u.set_operand(c.segment, c.slot);
        EXPECT_EQ(u.operand(), c.word);
        EXPECT_EQ(u.segment(), c.segment);
        EXPECT_EQ(u.slot(), c.slot);
        // The first half is words 0 (slot) and 1 (segment).
        EXPECT_EQ(u.word[0], c.slot);
        EXPECT_EQ(u.word[1], c.segment);
        EXPECT_EQ(u.half[1], 0u);
    }
}

TEST(CodeUnit, HeaderWords) {
    code_unit u;
    u.clear();
    u.set_header(139, 3);
    EXPECT_EQ(u.opcode(), 139u);
    EXPECT_EQ(u.length(), 3);
    // The flag shares word 0 with the opcode, so reading the opcode must mask it out and
    // set_opcode must leave it in place.
    u.word[0] |= code_flag_subscript;
    EXPECT_EQ(u.opcode(), 139u);
    EXPECT_EQ(u.header_flags(), code_flag_subscript);
    u.set_opcode(81);
    EXPECT_EQ(u.opcode(), 81u);
    EXPECT_EQ(u.header_flags(), code_flag_subscript);
    u.set_back_distance(-7);
    // The copied length has a place of its own: writing it disturbs neither the back distance,
    // kept in word 2 as two's complement, nor the length in the header.
    u.set_length_copy(3);
    EXPECT_EQ(u.back_distance(), -7);
    EXPECT_EQ(u.word[2], 0xfffffff9u);
    EXPECT_EQ(u.length_copy(), 3);
    EXPECT_EQ(u.length(), 3);
}

TEST(CodeUnit, PointerHalvesAndIntegerWords) {
    alignas(8) static char cells[4 * code_cell_bytes];
    c_data* cell = reinterpret_cast<c_data*>(cells + code_cell_bytes);
    code_unit u;
    u.clear();
    u.set_operand(make_operand(SEG_LITERALS, 2));
    u.set_cell(cell);
    EXPECT_EQ(u.cell(), cell);
    EXPECT_EQ(u.operand(), make_operand(SEG_LITERALS, 2));
    // An operand slot carries both halves, the operand word and the cell pointer, so copying it
    // into a cleared unit must reproduce the unit bit for bit.
    const operand_slot s = u.as_operand();
    EXPECT_EQ(s.address, u.operand());
    EXPECT_EQ(s.cell, cell);
    code_unit v;
    v.clear();
    v.set_operand_slot(s);
    EXPECT_EQ(v.half[0], u.half[0]);
    EXPECT_EQ(v.half[1], u.half[1]);

    static const char interned[] = "TOTAL";
    code_unit r;
    r.clear();
    r.set_routine_index(42);
    // Index, class and name live in one unit; a class index of -1 must not spill into its
    // neighbours.
    r.set_class_index(-1);
    r.set_name(interned);
    EXPECT_EQ(r.routine_index(), 42);
    EXPECT_EQ(r.class_index(), -1);
    EXPECT_EQ(r.name(), interned);
    EXPECT_EQ(r.pointer<const char>(), interned);

    code_unit t;
    t.clear();
    t.set_target(-12);
    EXPECT_EQ(t.target(), -12);
    EXPECT_EQ(t.i32(0), -12);
}

TEST(CodeUnit, SegmentValueAddsSlotCells) {
    alignas(8) static char seg_a[8 * code_cell_bytes];
    alignas(8) static char seg_b[8 * code_cell_bytes];
    // The table is indexed by segment number, and variables, segment 7, take its last entry. Slot
    // 5 lies 5 * code_cell_bytes after the segment's start.
    c_data* table[8] = {};
    table[SEG_CONSTANTS] = reinterpret_cast<c_data*>(seg_a);
    table[SEG_VARIABLES] = reinterpret_cast<c_data*>(seg_b);
    EXPECT_EQ(reinterpret_cast<char*>(segment_value(table, make_operand(SEG_CONSTANTS, 0))), seg_a);
    EXPECT_EQ(reinterpret_cast<char*>(segment_value(table, make_operand(SEG_CONSTANTS, 5))),
              seg_a + 5 * code_cell_bytes);
    EXPECT_EQ(reinterpret_cast<char*>(segment_value(table, make_operand(SEG_VARIABLES, 7))),
              seg_b + 7 * code_cell_bytes);
}

}  // namespace
}  // namespace tl

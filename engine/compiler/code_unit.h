// code_unit: the 16-byte unit of byte code, and the operand words that name value cells.
// An instruction is a header unit followed by its compiler unit and then operand, integer,
// target, name and routine units; which view applies depends on the opcode and the position.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tl {

class c_data;

// Storage segments named by the high half of an operand word.
enum e_segment : uint32_t {
    SEG_CONSTANTS = 1,     // the executor's read-only constants
    SEG_SCRATCH2 = 2,      // executor working cells
    SEG_SCRATCH3 = 3,
    SEG_LITERALS = 4,      // literal constants of the running unit
    SEG_TEMPS = 5,         // its temporaries
    SEG_HIDDEN_TEMPS = 6,  // FOR limits and steps, CASE and SWITCH selector copies
    SEG_VARIABLES = 7,     // its variables (a command's are those of its scope module)
    SEG_COMMON_BASE = 15,  // common block n lives in segment 15 + n
};

// Operand word: segment in the high 32 bits, slot in the low 32 bits.
constexpr uint64_t make_operand(uint32_t segment, uint32_t slot) {
    return (uint64_t(segment) << 32) | slot;
}
constexpr uint32_t operand_segment(uint64_t operand) { return uint32_t(operand >> 32); }
constexpr uint32_t operand_slot_index(uint64_t operand) { return uint32_t(operand); }

// Byte size of one value cell; the segment arithmetic below needs it while only the name of the
// cell class is known here.
inline constexpr size_t code_cell_bytes = 32;

// The cell an operand word names: the segment's base cell plus slot cells.
inline c_data* segment_value(c_data* const* segment_table, uint64_t operand) {
    char* base = reinterpret_cast<char*>(segment_table[operand_segment(operand)]);
    return reinterpret_cast<c_data*>(base + size_t(operand_slot_index(operand)) * code_cell_bytes);
}

// Header word 0 keeps the opcode in its low byte; bit 8 is read by the subscript reads.
inline constexpr uint32_t code_opcode_mask = 0xff;
inline constexpr uint32_t code_flag_subscript = 0x100;

// The plain view of an operand unit.
struct operand_slot {
    uint64_t address;  // operand word
    c_data* cell;      // filled by the link pass for the direct loop
};
static_assert(sizeof(operand_slot) == 16);

// Natural 8-byte alignment, so units can sit in any counted block.
struct code_unit {
    union {
        uint32_t word[4];
        uint64_t half[2];
    };

    int32_t i32(int k) const { return static_cast<int32_t>(word[k]); }
    void set_i32(int k, int32_t v) { word[k] = static_cast<uint32_t>(v); }

    // Header (unit 0 of every instruction).
    uint32_t opcode() const { return word[0] & code_opcode_mask; }
    uint32_t header_flags() const { return word[0] & ~code_opcode_mask; }
    int32_t length() const { return i32(1); }
    int32_t back_distance() const { return i32(2); }
    int32_t length_copy() const { return i32(3); }
    void set_header(uint32_t op, int32_t len) {
        word[0] = op & code_opcode_mask;
        set_i32(1, len);
        word[2] = 0;
        word[3] = 0;
    }
    void set_opcode(uint32_t op) { word[0] = (word[0] & ~code_opcode_mask) | (op & code_opcode_mask); }
    void set_length(int32_t len) { set_i32(1, len); }
    void set_back_distance(int32_t d) { set_i32(2, d); }
    void set_length_copy(int32_t len) { set_i32(3, len); }

    // Operand unit.
    uint64_t operand() const { return half[0]; }
    uint32_t segment() const { return operand_segment(half[0]); }
    uint32_t slot() const { return operand_slot_index(half[0]); }
    c_data* cell() const { return reinterpret_cast<c_data*>(static_cast<uintptr_t>(half[1])); }
    void set_operand(uint64_t address) { half[0] = address; }
    void set_operand(uint32_t seg, uint32_t slot_index) { half[0] = make_operand(seg, slot_index); }
    void set_cell(c_data* c) { half[1] = reinterpret_cast<uintptr_t>(c); }
    operand_slot as_operand() const { return {half[0], cell()}; }
    void set_operand_slot(const operand_slot& s) {
        half[0] = s.address;
        set_cell(s.cell);
    }

    // Target unit: an absolute unit index before linking, a signed offset from the header after.
    int32_t target() const { return i32(0); }
    void set_target(int32_t t) { set_i32(0, t); }

    // Name units and routine units keep a pointer in the second half (interned name, routine
    // object); routine units hold the routine index in word 0 and a cached class index in word 1.
    template <typename T>
    T* pointer() const {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(half[1]));
    }
    void set_pointer(const void* p) { half[1] = reinterpret_cast<uintptr_t>(p); }
    const char* name() const { return pointer<const char>(); }
    void set_name(const char* interned) { set_pointer(interned); }
    int32_t routine_index() const { return i32(0); }
    int32_t class_index() const { return i32(1); }
    void set_routine_index(int32_t idx) { set_i32(0, idx); }
    void set_class_index(int32_t idx) { set_i32(1, idx); }

    void clear() { half[0] = half[1] = 0; }
};

static_assert(sizeof(code_unit) == 16);
static_assert(sizeof(void*) == 8, "pointer units hold 64-bit addresses");

// segment_value of an operand unit, its slot and segment read as the two 32-bit words they are:
// two plain loads instead of one load split by shifts.
static_assert(std::endian::native == std::endian::little, "word 0 of an operand unit is its slot");
inline c_data* operand_cell(c_data* const* segment_table, const code_unit& unit) {
    char* base = reinterpret_cast<char*>(segment_table[unit.word[1]]);
    return reinterpret_cast<c_data*>(base + size_t(unit.word[0]) * code_cell_bytes);
}

}  // namespace tl

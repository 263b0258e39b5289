// Call frames and variable segments: one frame record per active code unit, and one run of cells
// on the executor's segmented cell stack for every recursive activation of a routine.
#pragma once

#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/seg_vector.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace tl {

class c_exec;
struct code_unit;

// Frame flags above the compile-option bits.
enum e_frame_flag : uint32_t {
    FRAME_OWNS_EXTRA = 0x10000,  // the frame owns extra keyword records
    FRAME_CATCH = 0x20000,
    FRAME_ON_ERROR = 0x40000,
    FRAME_ON_IOERROR = 0x80000,
    FRAME_HELD = 0x100000,  // a built-in call of the frame waits for language code, holding its cells
};

// Extra keyword records reserved at construction: a frame's records start at this index or later.
inline constexpr int32_t frame_vars_reserved = 32;
inline constexpr uint32_t frames_initial = 32;

struct s_call_frame {
    c_exec* unit;
    const code_unit* return_ip;  // where the caller continues
    int64_t line;
    uint32_t flags;
    int32_t positional_count;
    int32_t ioerror_target;
    int32_t on_error;
    int32_t catch_position;      // code units from the start of the unit's code
    int32_t segment;             // header index of the activation's variable segment; 0 first activation
    int32_t first_extra;
    int32_t extra_count;
    c_data* segment_head;        // the header cell at index segment, when the segment's maker noted it

    void clear() {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        first_extra = frame_vars_reserved;
    }
};
static_assert(sizeof(s_call_frame) == 64);

// One keyword passed on by reference: its interned name and the cell standing for it (a
// reference to the caller's variable, or a value of its own).
struct s_frame_var {
    const char* name;
    c_data cell;
};

// The cells of the executor's stacks: undefined when made, released when popped.
template <typename T>
struct stack_cell_traits;

template <>
struct stack_cell_traits<c_data> {
    static void construct(c_data* p) { new (p) c_data(); }
    static void assign(c_data& dst, const c_data& src) { dst.assign(src); }
    static void release(c_data& c) { c.undef(); }
};

template <>
struct stack_cell_traits<s_frame_var> {
    static void construct(s_frame_var* p) {
        p->name = nullptr;
        new (&p->cell) c_data();
        p->cell.set_storage_kind(STORAGE_FRAME);
    }
    static void assign(s_frame_var& dst, const s_frame_var& src) {
        dst.name = src.name;
        dst.cell.assign(src.cell);
    }
    static void release(s_frame_var& v) {
        v.name = nullptr;
        v.cell.undef();
    }
};

// c_data's release and copy_cell written inline for the call and return paths: the target's old
// value released, the source's words copied (the target keeps its place bits).
inline void copy_cell_words(c_data& to, const c_data& from) {
    to.release();
    to.flags = (from.flags & c_data::LOW_MASK) | (to.flags & c_data::PLACE_MASK);
    to.aux = from.aux;
    to.pointer_word = from.pointer_word;
    to.value = from.value;
}
// c_data::move inline: the words taken over, the source left undefined.
inline void move_cell(c_data& to, c_data& from) {
    if (&to == &from) return;
    copy_cell_words(to, from);
    from.forget();
}

using c_cell_stack = c_seg_vector<c_data, stack_cell_traits<c_data>>;
using c_frame_var_stack = c_seg_vector<s_frame_var, stack_cell_traits<s_frame_var>>;

// The header cell of a variable segment: a ULONG cell whose four payload words describe it.
struct s_segment_header {
    uint32_t var_count;
    uint32_t temp_counts;  // hidden temporaries in the low 16 bits, temporaries in the high 16
    uint32_t skipped;      // empty cells before the header
    uint32_t previous;     // header index of the segment below

    uint32_t hidden_count() const { return temp_counts & 0xffff; }
    uint32_t temp_count() const { return temp_counts >> 16; }
    uint32_t cell_count() const { return temp_count() + hidden_count() + var_count; }

    static s_segment_header read(const c_data& cell) {
        s_segment_header h;
        std::memcpy(&h, cell.value.bytes, sizeof h);
        return h;
    }
    // Header cells own nothing, so the inline setter serves.
    void write(c_data& cell) const {
        cell.put_ulong(0);
        std::memcpy(cell.value.bytes, this, sizeof *this);
    }
};
static_assert(sizeof(s_segment_header) == 16);

// Whether a flag word is that of a cell in its released state: undefined, no sub-kind. Such a
// cell (a consumed temporary, a variable never set) owns nothing and has empty words.
inline bool is_released_flags(uint32_t flags) {
    // The bits below the kind equal FLAGS_UNDEF; as a difference, the test keeps flags intact.
    constexpr uint32_t below_kind = (uint32_t(1) << c_data::SEGM_SHIFT) - 1;
    return ((flags - c_data::FLAGS_UNDEF) & below_kind) == 0;
}

// release_activation_cells from cell down to first once a cell owns data: out of line, so the
// common run needs no call.
void release_cells_down(c_data* first, c_data* cell);

// Whether releasing a cell with these flags releases owned data; a reference is only forgotten.
inline bool owns_data_flags(uint32_t flags) { return (flags & (c_data::DTOR | c_data::REF)) == c_data::DTOR; }

// Releases n cells, top first; released ones are left as they are. A cell that owns nothing is
// only forgotten.
inline void release_activation_cells(c_data* first, uint64_t n) {
    for (c_data* cell = first + n; cell != first;) {
        --cell;
        const uint32_t flags = cell->flags;
        if (is_released_flags(flags)) continue;
        if (owns_data_flags(flags)) [[unlikely]] {
            // A method's SELF: its object released as undef would, without the calls.
            if ((flags & (c_data::SCALAR | c_data::ARRAY | c_data::TEMPLATE)) == c_data::SCALAR &&
                cell->type() == OBJREF) {
                if (cell->value.handle.id) cell_hooks.heap_release_object(cell->value.handle);
                cell->forget();
                continue;
            }
            release_cells_down(first, cell);
            return;
        }
        cell->forget();
    }
}

// A header cell owns nothing: back to its released state without a release.
inline void forget_segment_header(c_data& head) {
    head.flags = c_data::FLAGS_UNDEF;
    head.aux = 0;
    head.pointer_word = nullptr;
    std::memset(head.value.bytes, 0, sizeof head.value);
}

// Releases a segment's cells, top first, and its header. The header is never in its released
// state, so it ends the walk over the released cells without a count.
inline void release_segment_cells(c_data* head, const s_segment_header& h) {
    for (c_data* cell = head + 1 + h.cell_count();;) {
        --cell;
        const uint32_t flags = cell->flags;
        if (is_released_flags(flags)) continue;
        if (cell == head) break;
        if (owns_data_flags(flags)) [[unlikely]] {
            release_cells_down(head + 1, cell);
            break;
        }
        cell->forget();
    }
    forget_segment_header(*head);
}

// Segment stack layout at construction: a header covering cells 1..1022, and the bottom header.
inline constexpr uint32_t segment_bottom = 1023;
inline constexpr uint32_t segment_stack_initial = 1024;
// Chunks of the segment stack that lie one after the other in one reserved range (2^19 - 1
// cells, 16 MiB of address space): a segment there may cross chunk ends, and the newest one grows
// in place when its routine gains variables, so cells that built-in code holds stay put.
inline constexpr uint32_t segment_stack_reserved_chunks = 19;

}  // namespace tl

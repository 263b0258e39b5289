/*
 * Creates arrays of a fixed element type with the shape given by the positional arguments. One
 * table lists the routines with their reported name, type and kind, and a macro turns its rows
 * into thin functions that all call make_fixed_type_array. The kind decides how keyword slot 0 is
 * read and what happens after the array exists: nothing more, a boolean mark, or a heap variable
 * for each element.
 */
#include "arrays/array_maker_routines.h"

#include "arrays/routine_frame.h"
#include "core/data_cell.h"
#include "core/type_table.h"
#include "objects/heap.h"

namespace tl {

// A name's place in these lists is its slot number, so slot 0 means NOZERO here but ALLOCATE_HEAP
// in the list below.
const char* const kw_array_maker[] = {"nozero", nullptr};
const char* const kw_ptrarr[] = {"allocate_heap", "nozero", nullptr};

namespace {

// What a maker does beyond making the array.
enum e_maker_kind : int32_t {
    MAKER_CLEARED,   // no keywords: always cleared
    MAKER_NOZERO,    // slot 0 is NOZERO
    MAKER_BOOLEAN,   // cleared, then marked boolean
    MAKER_POINTERS,  // slot 0 is ALLOCATE_HEAP; NOZERO is never read
};

// Every element a handle to a heap variable of its own, each held once by the array.
void allocate_heap_pointers(c_arg& arg, c_data& result) {
    c_heap& heap = frame_heap(arg);
    auto* handles = static_cast<s_heap_handle*>(result.address());
    const int64_t n = result.n_elements();
    // The handles must be filled in first, because the loop reads each slot from them to add the
    // array's reference.
    heap.new_pointers(uint64_t(n), handles);
    for (int64_t i = 0; i < n; ++i) heap.add_ref_slot(handles[i].slot);
}

void make_fixed_type_array(c_arg& arg, const char* name, int32_t type, e_maker_kind kind) {
    c_routine_name_scope guard(arg, name);
    // Arguments are checked before their values are read as dimensions.
    require_positionals_defined(arg, 0);
    c_dims& d = dims_from_positionals(arg, 0);
    // The kind is tested first, so slot 0 is read as NOZERO only where it has that meaning; PTRARR
    // with ALLOCATE_HEAP set still gets a cleared array.
    const bool no_fill = kind == MAKER_NOZERO && keyword_is_set(keyword_slot(arg, 0));
    c_data& result = *arg.result;
    result.make_array(type, d, no_fill);
    // Only the subkind bits are replaced and the other flags stay; the element type remains BYTE.
    // This follows make_array because it edits the flags of the finished result.
    if (kind == MAKER_BOOLEAN)
        result.flags = (result.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
    if (kind == MAKER_POINTERS) {
        // Allocation needs a positive value, so the starting -1 means not requested.
        int32_t allocate = -1;
        keyword_flag(keyword_slot(arg, 0), allocate);
        if (allocate > 0) allocate_heap_pointers(arg, result);
    }
}

}  // namespace

// name, routine name, element type, kind
#define TL_ARRAY_MAKERS(X)                                    \
    X(boolarr, "SF_BOOLARR", BYTE, MAKER_BOOLEAN)             \
    X(bytarr, "SF_BYTARR", BYTE, MAKER_NOZERO)                \
    X(complexarr, "SF_COMPLEXARR", COMPLEX, MAKER_NOZERO)     \
    X(dblarr, "SF_DBLARR", DOUBLE, MAKER_NOZERO)              \
    X(dcomplexarr, "SF_DCOMPLEXARR", DCOMPLEX, MAKER_NOZERO)  \
    X(fltarr, "SF_FLTARR", FLOAT, MAKER_NOZERO)               \
    X(intarr, "SF_INTARR", INT, MAKER_NOZERO)                 \
    X(lon64arr, "SF_LON64ARR", LONG64, MAKER_NOZERO)          \
    X(lonarr, "SF_LONARR", LONG, MAKER_NOZERO)                \
    X(objarr, "SF_OBJARR", OBJREF, MAKER_CLEARED)             \
    X(ptrarr, "SF_PTRARR", POINTER, MAKER_POINTERS)           \
    X(strarr, "SF_STRARR", STRING, MAKER_NOZERO)              \
    X(uintarr, "SF_UINTARR", UINT, MAKER_NOZERO)              \
    X(ulon64arr, "SF_ULON64ARR", ULONG64, MAKER_NOZERO)       \
    X(ulonarr, "SF_ULONARR", ULONG, MAKER_NOZERO)

// The row for fltarr, for example, becomes sf_fltarr(c_arg& arg), which passes "SF_FLTARR", FLOAT
// and MAKER_NOZERO on. A new row also needs its declaration in the header for callers elsewhere.
#define TL_DEFINE_MAKER(name, routine_name, type, kind) \
    void sf_##name(c_arg& arg) { make_fixed_type_array(arg, routine_name, type, kind); }
TL_ARRAY_MAKERS(TL_DEFINE_MAKER)
#undef TL_DEFINE_MAKER
#undef TL_ARRAY_MAKERS

}  // namespace tl

/*
 * Gathers the defined values of a list's live elements into one array. sf_list_toarray turns the
 * keywords into flags, a type and a dimension and hands them to c_list::to_array. That collects
 * pointers to the values, settles the result type, checks the shapes and picks a layout, and only
 * then allocates the result and fills it through s_filler. The pointers lead into heap cells, so
 * the list is emptied for NO_COPY only after the last value has been converted. A refused value
 * therefore raises its error with the list still whole.
 */
#include "objects/list_to_array.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/class_def.h"
#include "objects/container_list.h"
#include "objects/heap.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

// The order fixes the slot numbers that sf_list_toarray passes to keyword() and flag():
// "dimension" is 0, "type" is 5. A name inserted in the middle shifts those after it.
const char* const kw_list_toarray[] = {"dimension", "missing", "no_copy", "promote_type", "transpose", "type", nullptr};

namespace {

constexpr int32_t no_type = -1;
constexpr int32_t dimension_position = -1;  // the DIMENSION keyword, slot 0
constexpr const char* dimension_keyword = "DIMENSION";
constexpr int32_t impossible = -1;

// The promotion of PROMOTE_TYPE: row the type so far, column the next value's type, both the
// codes BYTE (0) to STRING (12) in code order. Deliberately not symmetric.
constexpr int32_t B = BYTE, SB = SBYTE, UI = UINT, I = INT, UL = ULONG, L = LONG, F = FLOAT, D = DOUBLE,
                  U64 = ULONG64, L64 = LONG64, C = COMPLEX, DC = DCOMPLEX, S = STRING;
constexpr int32_t promotable = 13;
// STRING comes out only when both sides are STRING: STRING met by LONG gives LONG, so text is then
// converted to numbers. LONG with ULONG gives ULONG, LONG64 with FLOAT gives FLOAT, and DOUBLE
// with COMPLEX gives DCOMPLEX, which keeps the double precision.
constexpr std::array<std::array<int32_t, promotable>, promotable> promotion = {{
    {B, B, UI, I, UL, L, F, D, U64, L64, C, DC, B},
    {B, SB, UI, I, UL, L, F, D, U64, L64, C, DC, SB},
    {UI, UI, UI, UI, UL, L, F, D, U64, L64, C, DC, UI},
    {I, I, UI, I, UL, L, F, D, U64, L64, C, DC, I},
    {UL, UL, UL, UL, UL, UL, F, D, U64, L64, C, DC, UL},
    {L, L, L, L, UL, L, F, D, U64, L64, C, DC, L},
    {F, F, F, F, F, F, F, D, F, F, C, DC, F},
    {D, D, D, D, D, D, D, D, D, D, DC, DC, D},
    {U64, U64, U64, U64, U64, U64, F, D, U64, U64, C, DC, U64},
    {L64, L64, L64, L64, L64, L64, F, D, U64, L64, C, DC, L64},
    {C, C, C, C, C, C, C, DC, C, C, C, DC, C},
    {DC, DC, DC, DC, DC, DC, DC, DC, DC, DC, DC, DC, DC},
    {B, SB, UI, I, UL, L, F, D, U64, L64, C, DC, S},
}};

// Types outside the table combine only with their own kind. An impossible result passed in again
// stays impossible. For STRUCT only the type code is compared here; to_array checks the layouts
// afterwards.
int32_t promote(int32_t so_far, int32_t next) {
    if (so_far >= 0 && so_far < promotable && next >= 0 && next < promotable) return promotion[size_t(so_far)][size_t(next)];
    if (so_far == next && (so_far == STRUCT || so_far == POINTER || so_far == OBJREF)) return so_far;
    return impossible;
}

// TYPE by name (the language's type names) or by language code 1 to 15.
int32_t requested_type(c_data& type, int32_t keyword_position) {
    if (type.type() == STRING) {
        // Of a string array only the first element is read.
        const c_string<32>* s = type.is_scalar() ? type.string_object() : static_cast<const c_string<32>*>(type.address());
        std::string name(s->text(), s->length());
        for (char& c : name) c = char(char_to_upper(static_cast<unsigned char>(c)));
        // Names outside this set, such as that of SBYTE, are refused although the promotion table
        // knows the type.
        static constexpr int32_t named[] = {BYTE, INT, LONG, FLOAT, DOUBLE, COMPLEX, STRING, DCOMPLEX,
                                            UINT, ULONG, LONG64, ULONG64, STRUCT, POINTER, OBJREF};
        for (int32_t t : named)
            if (name == type_table[t].name) return t;
        raise_error_arg(E_INVTYPE, keyword_position);
    }
    const int64_t code = naming_argument(keyword_position, [&] { return to_i8(type); });
    // Checked while still 64 bits wide: narrowed first, 4294967299 would pass as code 3.
    if (code < 1 || code > 15) raise_error_arg(E_INVTYPE, keyword_position);
    return type_from_code(int32_t(code));
}

uint32_t n_dims_of(const c_data& v) { return v.is_array() && v.dims ? v.dims->n_dims : 0; }
// A dimension the value lacks counts as extent 1, so a product of extents is unaffected by it.
int64_t extent_of(const c_data& v, uint32_t i) { return i < n_dims_of(v) ? v.dims->extent(i) : 1; }

// Element j of value v converted into element position p of the result.
struct s_filler {
    c_data& result;
    int32_t type;
    uint32_t subkind;
    c_struct_desc* desc;
    uint8_t* base;
    int64_t size;
    void put(c_data& v, int64_t j, int64_t p) {
        int32_t vt;
        uint32_t vsub;
        c_struct_desc* vdesc;
        int64_t vsize;
        describe(v, vt, vsub, vdesc, vsize);
        const auto* source = static_cast<const uint8_t*>(v.address()) + j * vsize;
        // j and p count elements, not bytes, and each is scaled by its own side's size: with vsize
        // 2 and size 4, j = 3 reads at byte 6 and p = 5 writes at byte 20.
        convert_element_typed(vt, vsub, vdesc, type, subkind, desc, source, base + p * size);
    }
    // count elements of v from j on, contiguous from position p.
    void put_run(c_data& v, int64_t j, int64_t count, int64_t p) {
        int32_t vt;
        uint32_t vsub;
        c_struct_desc* vdesc;
        int64_t vsize;
        describe(v, vt, vsub, vdesc, vsize);
        const auto* source = static_cast<const uint8_t*>(v.address()) + j * vsize;
        convert_elements_typed(count, vt, vsub, vdesc, type, subkind, desc, source, base + p * size);
    }
};

}  // namespace

// A dimension of 0 stacks the values along a new dimension; 1 or more joins them along that
// existing one. A type other than no_type takes precedence over the promotion flag.
void c_list::to_array(c_data& result, uint32_t flags, int32_t dimension, int32_t type) {
    // The values that count: live elements that are not !NULL.
    c_heap* heap = global_heap;
    const auto counted = [&](int64_t i) -> c_data* {
        const s_heap_handle h = slot_at(i);
        if (!heap || !heap->is_valid(h.slot, h.id)) return nullptr;
        c_data& v = heap->cell(h.slot);
        return v.is_defined() ? &v : nullptr;
    };
    std::vector<c_data*> values;
    values.reserve(size_t(count));
    bool any_scalar = false;
    const uint64_t stamp = changes;
    for (int64_t i = 0; i < count; ++i) {
        // The pointers gathered so far are good only for an unchanged list, so a change ends the
        // call.
        if (changes != stamp) raise_error(E_CHANGED);
        c_data* v = counted(i);
        if (!v) continue;
        values.push_back(v);
        any_scalar = any_scalar || !v->is_array();
    }
    const int64_t m = int64_t(values.size());
    const bool no_copy = (flags & LIST_TOARRAY_NO_COPY) != 0;
    // With no values left the list may still hold stale or !NULL elements, which no_copy clears as
    // well.
    if (m == 0) {
        result.set_null();
        if (no_copy) clear();
        return;
    }
    // A lone value is handed over as it is, before type, dimension, promotion or transposition are
    // looked at: a single LONG stays a LONG scalar.
    if (m == 1) {
        s_scoped_cell only;
        // Taken into a cell of its own before clear() lets go of the elements, and before result
        // is written.
        if (no_copy) only.cell.move(*values[0]);
        else only.cell.assign(*values[0]);
        if (no_copy) clear();
        result.move(only.cell);
        return;
    }
    // A refused value is no argument: the message names its place in the list, found by counting
    // the values again (nothing has changed the list since they were gathered).
    const auto raise_for_value = [&](int32_t code, size_t l) {
        int64_t i = 0;
        // seen advances only on counted elements, while i is the place in the list. For the list
        // !NULL, 5, "a" and l = 1, element 0 is skipped, 5 raises seen to 1, and the loop stops at
        // i = 2. It ends because l is always an index into values.
        for (size_t seen = 0;; ++i)
            if (counted(i) && seen++ == l) break;
        const std::string name = "list element " + std::to_string(i);
        raise_error_text(code, name.c_str());
    };
    c_data& first = *values[0];
    int32_t first_type;
    uint32_t first_sub;
    c_struct_desc* first_desc;
    int64_t first_size;
    describe(first, first_type, first_sub, first_desc, first_size);
    int32_t t = first_type;
    uint32_t subkind = 0;
    if (type != no_type) {
        t = type;
        // The structure layout of the result comes from the first value, so a requested STRUCT
        // needs one there.
        if (t == STRUCT && first_type != STRUCT) raise_for_value(E_INVTYPE, 0);
    } else if (flags & LIST_TOARRAY_PROMOTE) {
        // Folded from left to right: INT, LONG, FLOAT goes from INT to LONG to FLOAT.
        for (int64_t l = 1; l < m && t != impossible; ++l) t = promote(t, values[size_t(l)]->type());
        if (t == impossible) raise_error_arg(E_UNDEF, 1);
    } else {
        // Without a request the first value decides: INT followed by DOUBLE gives an INT array.
        subkind = first_sub;
    }
    c_struct_desc* desc = nullptr;
    if (t == STRUCT) {
        desc = first_desc;
        for (size_t l = 0; l < values.size(); ++l)
            if (values[l]->type() != STRUCT || !values[l]->desc()->same_layout(*desc)) raise_for_value(E_INVTYPE, l);
    }
    // The shape, and where each value's elements go.
    std::vector<int64_t> extents;
    const bool transpose = (flags & LIST_TOARRAY_TRANSPOSE) != 0;
    enum class e_layout { sequential, interleaved, blocks } layout;
    uint32_t d = uint32_t(dimension);
    if (dimension == 0) {
        // Only the element counts must agree, not the shapes: a 6-element vector stacks with a
        // first value of [2, 3], whose dimensions then shape the result.
        const int64_t e = first.n_elements();
        for (c_data* v : values)
            if (v->n_elements() != e) raise_error(E_SIZE);
        if (!first.is_array()) {
            extents = {m};
            layout = e_layout::sequential;
        } else {
            const uint32_t k = n_dims_of(first);
            // Three values of [2, 4] give [3, 2, 4], or [2, 4, 3] when transposed. The first
            // dimension varies fastest in memory, so only the transposed form keeps each value
            // contiguous.
            if (!transpose) extents.push_back(m);
            for (uint32_t i = 0; i < k; ++i) extents.push_back(first.dims->extent(i));
            if (transpose) extents.push_back(m);
            layout = transpose ? e_layout::sequential : e_layout::interleaved;
        }
    } else if (any_scalar) {
        // A scalar joins as one element, so just a one-dimensional result is possible: 5 and a
        // 3-element vector give 4 elements.
        if (d != 1) raise_error_text(E_INVDIM, dimension_keyword);
        int64_t total = 0;
        for (size_t l = 0; l < values.size(); ++l) {
            if (n_dims_of(*values[l]) > 1) raise_for_value(E_DIMMANY, l);
            total += values[l]->n_elements();
        }
        extents = {total};
        layout = e_layout::sequential;
    } else {
        const uint32_t k = n_dims_of(first);
        if (k < d) raise_error_text(E_INVDIM, dimension_keyword);
        int64_t sum = 0;
        for (size_t l = 0; l < values.size(); ++l) {
            const c_data* v = values[l];
            const uint32_t vk = n_dims_of(*v);
            if (vk < k) raise_for_value(E_DIMFEW, l);
            if (vk > k) raise_for_value(E_DIMMANY, l);
            // Extents may differ only along the joined dimension: [2, 3] and [2, 5] along
            // dimension 2 give [2, 8].
            for (uint32_t i = 0; i < k; ++i)
                if (i != d - 1 && v->dims->extent(i) != first.dims->extent(i)) raise_for_value(E_INVDIM, l);
            sum += v->dims->extent(d - 1);
        }
        for (uint32_t i = 0; i < k; ++i) extents.push_back(i == d - 1 ? sum : first.dims->extent(i));
        // Along the last dimension whole values follow each other; along an earlier one their
        // pieces alternate.
        layout = d == k ? e_layout::sequential : e_layout::blocks;
    }
    s_scoped_cell out;
    out.cell.make_array_extents_typed(t, subkind, desc, uint32_t(extents.size()), extents.data(), false);
    s_filler fill{out.cell, t, subkind, desc, static_cast<uint8_t*>(out.cell.address()), element_size(out.cell)};
    if (layout == e_layout::sequential) {
        int64_t p = 0;
        for (c_data* v : values) {
            const int64_t n = v->n_elements();
            fill.put_run(*v, 0, n, p);
            p += n;
        }
    } else if (layout == e_layout::interleaved) {
        // The first dimension runs over the values.
        const int64_t e = first.n_elements();
        // With m = 3, element 2 of value 1 lands at 1 + 2 * 3 = 7.
        for (int64_t l = 0; l < m; ++l)
            for (int64_t i = 0; i < e; ++i) fill.put(*values[size_t(l)], i, l + i * m);
    } else {
        // below is the product of the extents before the joined dimension, above of those after
        // it. Joining [2, 3] and [4, 3] along dimension 1 gives below = 1 and above = 3: three
        // rounds, each writing a run of 2 and then one of 4, fill the 18 elements of [6, 3].
        int64_t below = 1, above = 1;
        for (uint32_t i = 0; i < d - 1; ++i) below *= first.dims->extent(i);
        for (uint32_t i = d; i < n_dims_of(first); ++i) above *= first.dims->extent(i);
        int64_t p = 0;
        for (int64_t o = 0; o < above; ++o)
            for (c_data* v : values) {
                const int64_t run = below * extent_of(*v, d - 1);
                fill.put_run(*v, o * run, run, p);
                p += run;
            }
    }
    // Not earlier: the filler reads the values out of the heap cells that the list's handles name.
    if (no_copy) clear();
    result.move(out.cell);
}

void sf_list_toarray(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LIST::TOARRAY");
    c_list& l = *static_cast<c_list*>(list_self(routine_args::follow(arg.args[0]), false));
    uint32_t flags = 0;
    if (routine_args::flag(arg, 2)) flags |= LIST_TOARRAY_NO_COPY;
    if (routine_args::flag(arg, 4)) flags |= LIST_TOARRAY_TRANSPOSE;
    int32_t type = no_type;
    // Keyword positions are the slot negated, less one: slot 5 is -6, as slot 0 is
    // dimension_position. A defined TYPE makes PROMOTE_TYPE ignored.
    if (c_data* t = routine_args::keyword(arg, 5); t && t->is_defined()) type = requested_type(*t, -6);
    else if (routine_args::flag(arg, 3)) flags |= LIST_TOARRAY_PROMOTE;
    int32_t dimension = 0;
    if (c_data* d = routine_args::keyword(arg, 0); d && d->is_defined()) {
        dimension = int32_t(naming_argument(dimension_position, [&] { return to_i8(*d); }));
        // 0 is refused here because to_array takes it to mean that no dimension was given.
        if (dimension < 1) raise_error_arg(E_RANGE, dimension_position);
    }
    s_scoped_cell made;
    l.to_array(made.cell, flags, dimension, type);
    arg.result->move(made.cell);
}

}  // namespace tl

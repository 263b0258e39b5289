/*
 * Builds an array in stages that share one s_request. The keywords are read into it first, then
 * the shape is worked out, which may also fix the type, and settle_type closes a type still open.
 * Only then can the fill value be converted to that type. The result cell is remade after its
 * inputs have been secured, since it may be the same cell as VALUE, START or INCREMENT, and is
 * filled last.
 */
#include "arrays/make_array_routines.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/index_fill.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "subscript/element_mover.h"

#include <initializer_list>

namespace tl {

const char* const kw_make_array[] = {"boolean", "byte",  "complex", "dcomplex", "dimension", "double",
                                     "float",   "increment", "index", "integer", "l64",     "long",
                                     "nozero",  "obj",   "ptr",     "size",     "start",     "string",
                                     "type",    "uint",  "ul64",    "ulong",    "value",     nullptr};

namespace {

// Each number is the position of the name in kw_make_array, so a keyword added there shifts the
// ones after it here as well.
enum : int32_t {
    KW_BOOLEAN = 0,
    KW_BYTE = 1,
    KW_COMPLEX = 2,
    KW_DCOMPLEX = 3,
    KW_DIMENSION = 4,
    KW_DOUBLE = 5,
    KW_FLOAT = 6,
    KW_INCREMENT = 7,
    KW_INDEX = 8,
    KW_INTEGER = 9,
    KW_L64 = 10,
    KW_LONG = 11,
    KW_NOZERO = 12,
    KW_OBJ = 13,
    KW_PTR = 14,
    KW_SIZE = 15,
    KW_START = 16,
    KW_STRING = 17,
    KW_TYPE = 18,
    KW_UINT = 19,
    KW_UL64 = 20,
    KW_ULONG = 21,
    KW_VALUE = 22,
};

// The type keywords in the order they are scanned; BOOLEAN is a BYTE with the boolean mark.
constexpr s_type_keyword type_keywords[] = {
    {KW_BYTE, BYTE},         {KW_UINT, UINT},       {KW_INTEGER, INT},       {KW_LONG, LONG},
    {KW_ULONG, ULONG},       {KW_L64, LONG64},      {KW_UL64, ULONG64},      {KW_FLOAT, FLOAT},
    {KW_DOUBLE, DOUBLE},     {KW_COMPLEX, COMPLEX}, {KW_DCOMPLEX, DCOMPLEX}, {KW_STRING, STRING},
    {KW_PTR, POINTER},       {KW_OBJ, OBJREF},      {KW_BOOLEAN, BYTE},
};
// Negative, so that it cannot be mistaken for a language type code, which runs from 0 to 15.
constexpr int32_t type_open = -1;

enum class e_fill { none, value, index };
enum class e_shape { none, positional, dimension, size };

// The request as the keywords make it.
struct s_request {
    int32_t type = type_open;
    uint32_t subkind = 0;
    c_struct_desc* desc = nullptr;
    int32_t type_slot = -1;  // the keyword that gave the type, to name it in a clash
    bool boolean = false;
    bool no_fill = false;
    e_fill fill = e_fill::none;
    e_shape shape = e_shape::none;
    c_data* value = nullptr;
    c_data* dimension = nullptr;
    c_data* size = nullptr;  // SIZE when defined, whatever gives the shape
    c_data* start = nullptr;
    c_data* increment = nullptr;
};

c_data* defined_keyword(const c_arg& arg, int32_t slot) {
    c_data* v = keyword_slot(arg, slot);
    return is_defined(v) ? v : nullptr;
}

// Leaves the type open when no type keyword is chosen, so that TYPE, SIZE or VALUE can still
// supply it.
void read_type_keyword(const c_arg& arg, s_request& r) {
    const s_type_keyword* chosen = chosen_type_keyword(arg, type_keywords);
    if (!chosen) return;
    r.type = chosen->type;
    r.type_slot = chosen->slot;
    r.boolean = chosen->slot == KW_BOOLEAN;
}

// The order of the tests sets the precedence. VALUE is read after INDEX and replaces it as the
// fill. For the shape, positional arguments come before SIZE, and SIZE before DIMENSION. A nonzero
// TYPE overrides a type keyword other than BOOLEAN.
void read_keywords(const c_arg& arg, s_request& r) {
    if (!arg.keywords) {
        if (arg.n_args > 0) r.shape = e_shape::positional;
        return;
    }
    read_type_keyword(arg, r);
    r.no_fill = keyword_is_set(keyword_slot(arg, KW_NOZERO));
    if (keyword_is_set(keyword_slot(arg, KW_INDEX))) {
        if (r.boolean) routine_args::raise_keyword_clash(arg, KW_BOOLEAN, KW_INDEX);
        r.fill = e_fill::index;
    }
    if ((r.value = defined_keyword(arg, KW_VALUE))) {
        check_scalar(*r.value, keyword_position(KW_VALUE));
        r.fill = e_fill::value;
    }
    // Kept even when positional arguments give the shape, because settle_type may still take the
    // type code from it.
    r.size = defined_keyword(arg, KW_SIZE);
    if (arg.n_args > 0) {
        r.shape = e_shape::positional;
    } else if (r.size) {
        check_array(*r.size, keyword_position(KW_SIZE));
        check_numeric(*r.size, keyword_position(KW_SIZE));
        r.shape = e_shape::size;
    } else if ((r.dimension = defined_keyword(arg, KW_DIMENSION))) {
        r.shape = e_shape::dimension;
    }
    if (c_data* code_value = defined_keyword(arg, KW_TYPE); code_value && !r.boolean) {
        const int32_t position = keyword_position(KW_TYPE);
        const int32_t code = to_i4_strict(*code_value, position);
        // Code 8 is the structure type, which a bare code cannot describe. Code 0 is accepted but
        // changes nothing, so a type keyword or the later defaults still apply.
        if (code < 0 || code > 15 || code == 8) raise_error_arg(E_RANGE, position);
        if (code != 0) {
            r.type = type_from_code(code);
            r.type_slot = KW_TYPE;
        }
    }
    // Both are checked whether or not an index fill was asked for, but sf_make_array uses them
    // only with INDEX.
    for (int32_t slot : {KW_START, KW_INCREMENT}) {
        c_data* v = defined_keyword(arg, slot);
        if (!v) continue;
        check_num_or_string(*v, keyword_position(slot));
        check_scalar(*v, keyword_position(slot));
        (slot == KW_START ? r.start : r.increment) = v;
    }
}

// Element i of a numeric SIZE vector, converted.
int64_t size_element_i8(c_data& size, int64_t i) {
    int64_t v = 0;
    const auto* p = static_cast<const uint8_t*>(size.address()) + i * type_size(size.type());
    convert_element(size.type(), p, LONG64, &v);
    return v;
}
int32_t size_element_long(c_data& size, int64_t i) {
    int32_t v = 0;
    const auto* p = static_cast<const uint8_t*>(size.address()) + i * type_size(size.type());
    convert_element(size.type(), p, LONG, &v);
    return v;
}

// A language type code taken from a SIZE vector: 1 to 15, and no structures.
int32_t type_of_size_code(int32_t code) {
    const int32_t position = keyword_position(KW_SIZE);
    if (code < 1 || code > 15) raise_error_arg(E_INVTYPE, position);
    if (code == 8) raise_error_arg(E_NOSTRUCT, position);
    return type_from_code(code);
}

// Besides the shape, the SIZE case fills in a type that is still open, so this must run before
// settle_type. The returned dims may be the scratch dims of the call.
const c_dims& read_shape(c_arg& arg, s_request& r) {
    switch (r.shape) {
    case e_shape::positional:
        require_positionals_defined(arg, 0);
        return dims_from_positionals(arg, 0);
    case e_shape::dimension: return dims_from_values(arg, 1, &r.dimension, keyword_position(KW_DIMENSION));
    case e_shape::size: {
        c_data& size = *r.size;
        c_dims& d = scratch_dims(arg);
        const int32_t code = dims_from_size_vector(
            d, size.n_elements(), [&](int64_t i) { return size_element_i8(size, i); },
            [&](int64_t i) { return size_element_long(size, i); }, keyword_position(KW_SIZE));
        // The range is checked even if a keyword already gave the type. Code 8 passes here and is
        // refused only when the type must come from SIZE, so the shape of a structure array can be
        // reused with another type.
        if (code < 1 || code > 15) raise_error_arg(E_INVTYPE, keyword_position(KW_SIZE));
        if (r.type == type_open) r.type = type_of_size_code(code);
        return d;
    }
    case e_shape::none: break;
    }
    raise_error(E_ARGFEW);
}

// A type still open after the keywords and the shape: SIZE's type code, VALUE's type, or FLOAT.
void settle_type(s_request& r) {
    if (r.type != type_open) return;
    if (r.size) {
        c_data& size = *r.size;
        const int32_t n = size_element_long(size, 0);
        if (n < 0) raise_error_arg(E_RANGE, keyword_position(KW_SIZE));
        // SIZE holds the dimension count, the extents and then the type code. For 2, 3, 4, 5, 12
        // the count is 2, so the code is element 3, which is 5. A vector too short to reach that
        // element gives FLOAT. The sum is taken in 64 bits so that a huge count cannot overflow.
        r.type = int64_t(n) + 1 < size.n_elements() ? type_of_size_code(size_element_long(size, int64_t(n) + 1)) : FLOAT;
        r.type_slot = KW_SIZE;
        return;
    }
    if (r.fill == e_fill::value) {
        // The subkind and descriptor are taken along with the type, so a structure in VALUE gives
        // an array of that same structure.
        c_data& v = *r.value;
        int64_t element_size;
        describe(v, r.type, r.subkind, r.desc, element_size);
        return;
    }
    r.type = FLOAT;
}

// The one value VALUE stores, in T: VALUE itself when it already has T and is not the result
// cell, else a converted copy in `own`.
const void* fill_value(const c_arg& arg, const s_request& r, c_data& own) {
    c_data& v = *r.value;
    if (r.boolean) {
        if (!type_has(v.type(), TYPE_NUMERIC) && v.type() != STRING) raise_error_arg(E_INVTYPE, keyword_position(KW_VALUE));
        uint8_t b = 0;
        convert_element(v.type(), v.address(), BYTE, &b);
        // Any nonzero byte becomes 1, so a VALUE of 7 is stored as 1.
        own.set_byte(b != 0 ? 1 : 0);
        return own.address();
    }
    if (v.type() == r.type) {
        // The address is borrowed from the caller's cell without a copy. The result cell is the
        // exception: it is remade before the fill, which would destroy the value.
        if (&v != arg.result) return v.address();
        own.assign(v);
        return own.address();
    }
    int32_t from;
    uint32_t from_sub;
    c_struct_desc* from_desc;
    type_info(v, from, from_sub, from_desc);
    own.make_scalar(r.type, r.subkind, r.desc);
    convert_element_typed(from, from_sub, from_desc, r.type, r.subkind, r.desc, v.address(), own.address());
    return own.address();
}

// START or INCREMENT, readable while the result is remade.
c_data& ramp_value(c_data* given, const c_data* result, uint8_t fallback, c_data& own) {
    // The reference may be to `own`, so that cell must outlive the use of the ramp.
    if (!given) {
        own.set_byte(fallback);
        return own;
    }
    if (given == result) {
        own.assign(*given);
        return own;
    }
    return *given;
}

}  // namespace

void sf_make_array(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_MAKE_ARRAY");
    s_request r;
    read_keywords(arg, r);
    if (r.shape == e_shape::none) raise_error(E_ARGFEW);
    const c_dims& d = read_shape(arg, r);
    settle_type(r);
    // Tested only now because the type may have come from TYPE, SIZE or VALUE as well as from a
    // type keyword.
    if (r.fill == e_fill::index && (r.type == POINTER || r.type == OBJREF))
        routine_args::raise_keyword_clash(arg, r.type_slot, KW_INDEX);

    // Declared at this level because value_at, start and increment may point into these cells
    // until the fill is done.
    s_scoped_cell own_value, own_start, own_increment;
    const void* value_at = r.fill == e_fill::value ? fill_value(arg, r, own_value.cell) : nullptr;
    c_data* start = nullptr;
    c_data* increment = nullptr;
    // One of the two is enough to take this path, and the other gets its default, 0 or 1: START of
    // 5 alone counts 5, 6, 7. With neither, the plain index fill is used.
    if (r.fill == e_fill::index && (r.start || r.increment)) {
        start = &ramp_value(r.start, arg.result, 0, own_start.cell);
        increment = &ramp_value(r.increment, arg.result, 1, own_increment.cell);
    }

    c_data& result = *arg.result;
    // Zeroing is skipped for NOZERO and also when a fill follows, since that writes the elements
    // anyway.
    result.make_array_typed(r.type, r.subkind, r.desc, d, r.no_fill || r.fill != e_fill::none);
    if (r.fill == e_fill::index) {
        if (start) fill_indices_start_step(result, *start, *increment);
        else fill_indices(result);
    } else if (r.fill == e_fill::value) {
        gather_args g{};
        g.type = r.type;
        g.desc = r.type == STRUCT ? result.desc() : nullptr;
        g.elem_size = r.type == STRUCT ? (g.desc ? g.desc->length() : 0) : type_size(r.type);
        // Strings are not plain, and a structure is plain only if its descriptor says so; the
        // other types are.
        g.plain = r.type == STRUCT ? (g.desc && (g.desc->flags & STRUCT_PLAIN) ? 1 : 0) : (r.type != STRING ? 1 : 0);
        g.target_at = result.address();
        g.values_at = const_cast<void*>(value_at);
        g.count1 = result.n_elements();
        fill_elements(g);
    }
    // The array was made as an ordinary BYTE with subkind 0, so the boolean mark is put on
    // afterwards, leaving the other flags as they were.
    if (r.boolean)
        result.flags = (result.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
}

}  // namespace tl

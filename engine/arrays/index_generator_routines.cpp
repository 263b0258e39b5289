#include "arrays/index_generator_routines.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/index_fill.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"

namespace tl {

const char* const kw_index_generator[] = {"increment", "start", nullptr};
const char* const kw_indgen[] = {"byte",  "complex", "dcomplex", "double", "float", "increment", "l64",
                                 "long",  "start",   "string",   "type",   "uint",  "ul64",      "ulong",
                                 nullptr};

namespace {

// Slots of the fixed-type generators.
enum : int32_t { GEN_INCREMENT = 0, GEN_START = 1 };

// Slots of INDGEN.
enum : int32_t {
    INDGEN_BYTE = 0,
    INDGEN_COMPLEX = 1,
    INDGEN_DCOMPLEX = 2,
    INDGEN_DOUBLE = 3,
    INDGEN_FLOAT = 4,
    INDGEN_INCREMENT = 5,
    INDGEN_L64 = 6,
    INDGEN_LONG = 7,
    INDGEN_START = 8,
    INDGEN_STRING = 9,
    INDGEN_TYPE = 10,
    INDGEN_UINT = 11,
    INDGEN_UL64 = 12,
    INDGEN_ULONG = 13,
};

// INDGEN's type keywords in the order they are scanned, and the type each gives.
constexpr s_type_keyword indgen_type_keywords[] = {
    {INDGEN_BYTE, BYTE},     {INDGEN_UINT, UINT},       {INDGEN_LONG, LONG},         {INDGEN_ULONG, ULONG},
    {INDGEN_L64, LONG64},    {INDGEN_UL64, ULONG64},    {INDGEN_FLOAT, FLOAT},       {INDGEN_DOUBLE, DOUBLE},
    {INDGEN_COMPLEX, COMPLEX}, {INDGEN_DCOMPLEX, DCOMPLEX}, {INDGEN_STRING, STRING},
};

// START and INCREMENT as read from the frame: null when not given (an undefined value counts as
// not given).
struct s_ramp_keywords {
    c_data* start = nullptr;
    c_data* increment = nullptr;
};

c_data* defined_keyword(const c_arg& arg, int32_t slot) {
    c_data* v = keyword_slot(arg, slot);
    return is_defined(v) ? v : nullptr;
}

// Numeric or STRING, and a single value.
void check_ramp_value(c_data& value, int32_t position) {
    check_num_or_string(value, position);
    check_scalar(value, position);
}

s_ramp_keywords read_ramp_keywords(const c_arg& arg, int32_t start_slot, int32_t increment_slot) {
    s_ramp_keywords ramp;
    ramp.start = defined_keyword(arg, start_slot);
    if (ramp.start) check_ramp_value(*ramp.start, keyword_position(start_slot));
    ramp.increment = defined_keyword(arg, increment_slot);
    if (ramp.increment) check_ramp_value(*ramp.increment, keyword_position(increment_slot));
    return ramp;
}

// A ramp value the generator can keep reading while it overwrites the result cell: a missing one
// becomes its BYTE default, the result cell itself a copy.
c_data& ramp_value(c_data* given, const c_data* result, uint8_t fallback, c_data& own) {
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

// The shared tail of every generator once its arguments are checked: shape, array, values.
void generate(c_arg& arg, int32_t type, const s_ramp_keywords& ramp) {
    c_dims& d = dims_from_positionals(arg, 0);
    c_data& result = *arg.result;
    if (!ramp.start && !ramp.increment) {
        result.make_array(type, d, true);  // every element is written next
        fill_indices(result);
        return;
    }
    s_scoped_cell own_start, own_increment;
    c_data& start = ramp_value(ramp.start, &result, 0, own_start.cell);
    c_data& increment = ramp_value(ramp.increment, &result, 1, own_increment.cell);
    result.make_array(type, d, true);
    fill_indices_start_step(result, start, increment);
}

void generate_fixed_type(c_arg& arg, const char* name, int32_t type) {
    c_routine_name_scope guard(arg, name);
    require_positionals_defined(arg, 0);
    generate(arg, type, read_ramp_keywords(arg, GEN_START, GEN_INCREMENT));
}

// TYPE, when defined, decides alone; else at most one type keyword; else INT.
int32_t indgen_type(const c_arg& arg) {
    if (c_data* code_value = defined_keyword(arg, INDGEN_TYPE)) {
        const int32_t position = keyword_position(INDGEN_TYPE);
        const int32_t code = to_i4_strict(*code_value, position);
        if (code < 0 || code > 15) raise_error_arg(E_RANGE, position);
        if (code == 0) return INT;
        const int32_t type = type_from_code(code);
        if (type == STRUCT || type == POINTER || type == OBJREF) raise_error_arg(E_INVTYPE, position);
        return type;
    }
    const s_type_keyword* chosen = chosen_type_keyword(arg, indgen_type_keywords);
    return chosen ? chosen->type : INT;
}

}  // namespace

// name, routine name, element type
#define TL_INDEX_GENERATORS(X)                      \
    X(bindgen, "SF_BINDGEN", BYTE)                  \
    X(cindgen, "SF_CINDGEN", COMPLEX)               \
    X(dcindgen, "SF_DCINDGEN", DCOMPLEX)            \
    X(dindgen, "SF_DINDGEN", DOUBLE)                \
    X(findgen, "SF_FINDGEN", FLOAT)                 \
    X(l64indgen, "SF_L64INDGEN", LONG64)            \
    X(lindgen, "SF_LINDGEN", LONG)                  \
    X(sindgen, "SF_SINDGEN", STRING)                \
    X(uindgen, "SF_UINDGEN", UINT)                  \
    X(ul64indgen, "SF_UL64INDGEN", ULONG64)         \
    X(ulindgen, "SF_ULINDGEN", ULONG)

#define TL_DEFINE_GENERATOR(name, routine_name, type) \
    void sf_##name(c_arg& arg) { generate_fixed_type(arg, routine_name, type); }
TL_INDEX_GENERATORS(TL_DEFINE_GENERATOR)
#undef TL_DEFINE_GENERATOR
#undef TL_INDEX_GENERATORS

// INDGEN settles its type and reads START and INCREMENT before it looks at its positional
// arguments.
void sf_indgen(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_INDGEN");
    const int32_t type = indgen_type(arg);
    const s_ramp_keywords ramp = read_ramp_keywords(arg, INDGEN_START, INDGEN_INCREMENT);
    require_positionals_defined(arg, 0);
    generate(arg, type, ramp);
}

}  // namespace tl

/*
 * Converts values to a chosen type in one of two forms: element by element with a single argument,
 * or by reading raw bytes at an offset when more are given. The fixed-type functions are generated
 * from one macro list and share fixed_type_conversion, sf_fix picks its type at run time and
 * branches for text, handles and bytes, and the complex functions use their two-argument call for
 * real and imaginary parts instead. Values built here go into a scoped cell that is moved into the
 * result as the last step, so the inputs are fully read before the result changes. The last block
 * publishes a table of conversions for fused statements during static initialization.
 */
#include "arrays/conversions.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/conv_table.h"
#include "convert/convert_drivers.h"
#include "convert/truth_values.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "core/type_table.h"
#include "exec/fused_conversions.h"
#include "objects/heap.h"
#include "ops/driver_helpers.h"
#include "toplevel/builtin_table.h"

#include <cctype>
#include <cstring>

namespace tl {

const char* const kw_fix[] = {"implied_print", "print", "type", nullptr};
const char* const kw_complex[] = {"double", nullptr};

namespace {

// Positions in kw_fix, to be kept in the same order as that list.
enum : int32_t { FIX_IMPLIED_PRINT = 0, FIX_PRINT = 1, FIX_TYPE = 2 };
enum : int32_t { COMPLEX_DOUBLE = 0 };

// Every positional argument defined and numeric or text.
void check_conversion_args(const c_arg& arg) {
    // Offsets and dimensions are checked here as well as the value. Errors count arguments from 1,
    // hence i + 1.
    for (int32_t i = 0; i < arg.n_args; ++i) {
        require_defined(arg.args[i]->flags, i + 1);
        check_num_or_string(*arg.args[i], i + 1);
    }
}

// A long numeric array converted into a result that is not cleared first (every element is
// written), in parts over the worker pool.
void convert_numbers(c_arg& arg, const c_data& value, int32_t type, c_data& target) {
    const int32_t from = value.type();
    const int64_t n = value.n_elements();
    target.make_array(type, *value.dims, true);
    int32_t parts = 1;
    int64_t chunk = n;
    // Up to the direct limit no plan is asked for, and the defaults of one part and one chunk of n
    // elements lead to the plain call below.
    if (n > conversion_direct_limit) tpool_plan(TPOOL_PLAN_UNARY + type, n, &parts, &chunk);
    c_tpool* pool = parts > 1 ? &frame_pool(arg) : nullptr;
    // There are never more parts than workers, so a pool with one worker also ends in the direct
    // conversion.
    if (pool && parts > pool->worker_count()) parts = pool->worker_count();
    if (parts <= 1) {
        convert_elements(n, from, value.address(), type, target.address());
        return;
    }
    // The step describes a conversion as two operands, the source as a and the target as b, with
    // strides in bytes. The cast is there because the step's base field is not const.
    s_kernel_step step{};
    step.base_a = const_cast<void*>(value.address());
    step.base_b = target.address();
    step.stride_a = type_size(from);
    step.stride_b = type_size(type);
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    // The kernel is chosen by source type, target type and the variant for adjacent elements,
    // which fits because both strides equal the element sizes.
    step.kernel = conv_table[from][type][conv_contiguous];
    s_worker_job job{};
    job.count = n;
    job.chunk = chunk;
    job.element_size = 16;
    job.step_count = 1;
    job.parts = parts;
    job.steps = &step;
    // The job points to a step on this stack frame, so the pool must be done with it before this
    // function returns.
    tpool_submit(*pool, job);
}

// Depends on the internal type codes from BYTE to DCOMPLEX being numeric without a gap. These are
// not the codes a user gives to TYPE, which sf_fix maps first.
bool is_number_type(int32_t type) { return type >= BYTE && type <= DCOMPLEX; }

// The conversion form: the value's elements converted, its shape kept.
void convert_whole(c_arg& arg, c_data& value, int32_t type, c_data& target) {
    // Text to BYTE has its own routine and is not parsed as a number here; that happens in
    // bytes_from_texts. The pooled path takes only numeric arrays whose type really changes, and
    // scalars, text and equal types go to convert_to_type.
    if (type == BYTE && value.type() == STRING)
        string_to_bytes(value, target);
    else if (value.is_array() && value.type() != type && is_number_type(value.type()) && is_number_type(type))
        convert_numbers(arg, value, type, target);
    else
        convert_to_type(value, type, target);
}

// The byte-offset form from argument 2 on: a scalar with two arguments, else an array shaped
// by arguments 3 onward.
void byte_offset_form(c_arg& arg, int32_t type, c_data& target) {
    c_data& value = *arg.args[0];
    // Raw bytes make sense only for numbers: a text element is stored as a c_string object, not as
    // its characters alone.
    check_numeric(value, 1);
    // The range checks know no arguments: what they refuse is the offset.
    const int64_t offset = naming_argument(2, [&] { return to_i8(*arg.args[1]); });
    if (arg.n_args == 2) {
        naming_argument(2, [&] { read_at_byte_offset(value, offset, type, true, 1, nullptr, target); });
        return;
    }
    // The dimensions start at the third argument. LONG(v, 4, 2, 3) reads 6 elements, 24 bytes from
    // byte 4 on, into a [2, 3] array.
    const c_dims& d = dims_from_positionals(arg, 2);
    naming_argument(2, [&] { read_at_byte_offset(value, offset, type, false, d.count, &d, target); });
}

// Either form, into a cell of the routine's own, moved into the result at the end.
void convert_or_read(c_arg& arg, int32_t type) {
    s_scoped_cell own;
    if (arg.n_args == 1)
        convert_whole(arg, *arg.args[0], type, own.cell);
    else
        byte_offset_form(arg, type, own.cell);
    arg.result->move(own.cell);
}

void fixed_type_conversion(c_arg& arg, const char* name, int32_t type) {
    c_routine_name_scope guard(arg, name);
    check_conversion_args(arg);
    convert_or_read(arg, type);
}

// FIX TYPE=10 or 11 with an offset: LONG heap ids become handles of the matching kind.
void handles_from_ids(c_arg& arg, int32_t type) {
    s_scoped_cell ids;
    // The ids are read with the range checks of the offset form, so three handles take 12 bytes of
    // the value. They are then treated as unsigned.
    byte_offset_form(arg, LONG, ids.cell);
    c_heap& heap = frame_heap(arg);
    const int64_t n = ids.cell.n_elements();
    const auto* id = static_cast<const uint32_t*>(ids.cell.address());
    s_scoped_cell own;
    // The handles must start out null, because the loop skips id 0 and assigns over what is
    // already in the cell for the others.
    if (ids.cell.is_array())
        own.cell.make_array(type, *ids.cell.dims, false);
    else if (type == POINTER)
        own.cell.set_pointer(0, 0);
    else
        own.cell.set_objref(0, 0);
    auto* out = static_cast<s_heap_handle*>(own.cell.address());
    for (int64_t i = 0; i < n; ++i) {
        if (id[i] == 0) continue;
        const uint32_t slot = type == POINTER ? heap.find_pointer_by_id(id[i]) : heap.find_object_by_id(id[i]);
        // No match stays (slot 0, id): stale for every consumer and holding no reference.
        heap.assign_object(s_heap_handle{slot, id[i]}, out[i]);
    }
    arg.result->move(own.cell);
}

// FIX TYPE=7: STRING with the same arguments and the print keywords that are set.
void fix_to_string(c_arg& arg) {
    // Text has no byte-offset form, so a second argument is refused.
    if (arg.n_args > 1) raise_error_arg(E_ARGMANY, 2);
    routine_impl string_routine = nullptr;
    // The routine is found by its name in the table at run time. Renaming it there would still
    // compile and show up here as E_NOTIMP.
    for (const routine_record& r : builtin_routine_list())
        if (std::strcmp(r.name, "sf_string") == 0) string_routine = r.implementation;
    if (!string_routine) raise_error_text(E_NOTIMP, "STRING");
    // The positions follow STRING's keyword list, not kw_fix, so the two print keywords move up by
    // one.
    c_data* keywords[3] = {nullptr, nullptr, nullptr};  // FORMAT, IMPLIED_PRINT, PRINT
    if (keyword_is_set(keyword_slot(arg, FIX_IMPLIED_PRINT))) keywords[1] = arg.keywords[FIX_IMPLIED_PRINT];
    if (keyword_is_set(keyword_slot(arg, FIX_PRINT))) keywords[2] = arg.keywords[FIX_PRINT];
    c_arg frame;
    frame.init();
    frame.n_args = arg.n_args;
    frame.args = arg.args;
    frame.n_keywords = 3;
    frame.keywords = keywords;
    frame.result = arg.result;
    frame.heap = arg.heap;
    frame.session = arg.session;
    frame.machine = arg.machine;
    string_routine(frame);
}

// FIX TYPE=1 of text with PRINT or IMPLIED_PRINT: texts read as numbers, kept modulo 256.
void bytes_from_texts(c_data& value, c_data& target) {
    const int64_t n = value.n_elements();
    const auto* texts = static_cast<const c_string<32>*>(value.address());
    s_scoped_cell own;
    if (value.is_array())
        own.cell.make_array(BYTE, *value.dims, false);
    else
        own.cell.set_byte(0);
    auto* out = static_cast<uint8_t*>(own.cell.address());
    for (int64_t i = 0; i < n; ++i) {
        const c_string<32>& s = texts[i];
        uint32_t number = 0;
        bool overflow = false;
        const bool found = read_text_u32(s.text(), s.length(), number, overflow);
        // Arrays are strict: each element needs a digit and a number within 32 bits. A scalar may
        // be blank, which gives 0, or too large, which saturates to 2^32 - 1 and so gives 255.
        if (value.is_array()) {
            if (!found || overflow) raise_error_arg(E_INVCONV, 1);
        } else if (!found) {
            bool blank = true;
            for (uint32_t k = 0; k < s.length(); ++k)
                if (!std::isspace(static_cast<unsigned char>(s.text()[k]))) blank = false;
            if (!blank) raise_error_arg(E_INVCONV, 1);
        }
        // The cast keeps the low eight bits: "300" gives 300 - 256 = 44, and "-1" wraps to 2^32 -
        // 1 and gives 255.
        out[i] = uint8_t(number);
    }
    target.move(own.cell);
}

void complex_conversion(c_arg& arg, const char* name, int32_t type);

}  // namespace

bool read_text_u32(const char* text, uint32_t length, uint32_t& value, bool& overflow) {
    uint32_t i = 0;
    while (i < length && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // At most one sign is consumed, so a second one stops the scan before any digit and counts as
    // no number.
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t number = 0;
    overflow = false;
    const uint32_t digits_from = i;
    // Saturation holds once reached, since any further digit makes the number too large again. The
    // 64-bit product cannot wrap because the number is at most 2^32 - 1 before each step.
    // Characters after the digits are ignored, so "12abc" reads as 12.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + uint64_t(text[i] - '0');
        if (number > 0xffffffffull) {
            overflow = true;
            number = 0xffffffffull;
        }
    }
    if (i == digits_from) {
        value = 0;
        return false;
    }
    // Overflow wins over the sign: "-5000000000" gives 2^32 - 1, not a wrapped value.
    value = overflow ? 0xffffffffu : (negative ? uint32_t(0u - uint32_t(number)) : uint32_t(number));
    return true;
}

void read_at_byte_offset(const c_data& value, int64_t offset, int32_t type, bool scalar, int64_t m,
                         const c_dims* dims, c_data& target) {
    const int64_t size = type_size(type);
    // Everything is measured in bytes. Three LONG elements give 12: a LONG at offset 8 just fits,
    // while at offset 9 only 3 bytes remain and the read is refused. The error carries position 0,
    // which byte_offset_form turns into argument 2.
    const int64_t available = value.n_elements() * type_size(value.type());
    int64_t wanted = 0;
    // o >= 0 and size x m <= available - o, without a product or a difference that can wrap.
    if (offset < 0 || offset > available || __builtin_mul_overflow(size, m, &wanted) || wanted > available - offset)
        raise_error_arg(E_RANGE, 0);
    // The offset need not be a multiple of the element size, so the bytes are copied and never
    // read through a typed pointer.
    const auto* from = static_cast<const uint8_t*>(value.address()) + offset;
    if (scalar) {
        u_cell_payload number{};
        std::memcpy(number.bytes, from, size_t(size));
        target.put_number(type, 0, number);
    } else {
        // The array is not cleared because the copy fills it. This holds only if dims describes
        // exactly m elements.
        target.make_array(type, *dims, true);
        std::memcpy(target.address(), from, size_t(wanted));
    }
}

// One row per function: the suffix of its name, the routine name used in errors and the target
// type. A new row also needs a declaration in the header.
#define TL_FIXED_CONVERSIONS(X)          \
    X(byte, "SF_BYTE", BYTE)             \
    X(double, "SF_DOUBLE", DOUBLE)       \
    X(float, "SF_FLOAT", FLOAT)          \
    X(long64, "SF_LONG64", LONG64)       \
    X(long, "SF_LONG", LONG)             \
    X(uint, "SF_UINT", UINT)             \
    X(ulong64, "SF_ULONG64", ULONG64)    \
    X(ulong, "SF_ULONG", ULONG)

#define TL_DEFINE_CONVERSION(name, routine_name, type) \
    void sf_##name(c_arg& arg) { fixed_type_conversion(arg, routine_name, type); }
TL_FIXED_CONVERSIONS(TL_DEFINE_CONVERSION)
#undef TL_DEFINE_CONVERSION
#undef TL_FIXED_CONVERSIONS

void sf_fix(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_FIX");
    check_conversion_args(arg);
    // This comes before TYPE is looked at, so text with an offset is refused as argument 1
    // whatever the target type.
    if (arg.n_args >= 2) check_numeric(*arg.args[0], 1);
    int32_t type = INT;
    c_data* type_keyword = keyword_slot(arg, FIX_TYPE);
    // An undefined TYPE variable counts as absent. A code outside 1 to 15, such as 0 or 16, leaves
    // the type at INT without an error.
    if (type_keyword && is_defined(type_keyword)) {
        const int32_t code = to_i4_strict(*type_keyword, keyword_position(FIX_TYPE));
        if (code >= 1 && code <= 15) type = lang_code_types.v[code];
    }
    // The STRUCT case has no break and relies on raise_error_arg not returning, or it would run
    // into the handle cases.
    switch (type) {
        case STRUCT: raise_error_arg(E_RANGE, keyword_position(FIX_TYPE));
        case POINTER:
        case OBJREF:
            // Handles can only be read from stored ids, so without an offset there is nothing to
            // make them from.
            if (arg.n_args == 1) raise_error_arg(E_RANGE, keyword_position(FIX_TYPE));
            handles_from_ids(arg, type);
            return;
        case STRING: fix_to_string(arg); return;
        case BYTE: {
            // Either print keyword makes BYTE parse text as numbers. It matters only for a single
            // text argument; other calls behave exactly as BYTE does.
            const bool print = keyword_is_set(keyword_slot(arg, FIX_PRINT)) ||
                               keyword_is_set(keyword_slot(arg, FIX_IMPLIED_PRINT));
            if (arg.n_args == 1 && arg.args[0]->type() == STRING && print) {
                s_scoped_cell own;
                bytes_from_texts(*arg.args[0], own.cell);
                arg.result->move(own.cell);
            } else {
                sf_byte(arg);
            }
            return;
        }
        default: convert_or_read(arg, type);
    }
}

namespace {

// Argument i as DOUBLE parts: a scalar's value (its real part), an array's elements converted.
struct s_real_parts {
    // Owns the storage that values points into, so the pointer is good only as long as this object
    // lives.
    s_scoped_cell converted;
    const double* values = nullptr;
    double scalar = 0;
    int64_t count = 1;
    bool is_array = false;

    explicit s_real_parts(c_data& value) {
        if (value.is_array()) {
            is_array = true;
            count = value.n_elements();
            converted.cell.make_vector(DOUBLE, count, true);
            convert_elements(count, value.type(), value.address(), DOUBLE, converted.cell.address());
            values = static_cast<const double*>(converted.cell.address());
        } else {
            scalar = to_f8(value, 0);
        }
    }
    double at(int64_t i) const { return is_array ? values[i] : scalar; }
};

// COMPLEX(R, I) and DCOMPLEX(R, I): parts paired by index, the shorter array's shape.
void complex_from_parts(c_arg& arg, int32_t type, c_data& target) {
    // Both parts pass through DOUBLE even for a COMPLEX result and are narrowed when stored.
    const s_real_parts re(*arg.args[0]);
    const s_real_parts im(*arg.args[1]);
    if (!re.is_array && !im.is_array) {
        if (type == COMPLEX)
            target.set_complex(float(re.scalar), float(im.scalar));
        else
            target.set_dcomplex(re.scalar, im.scalar);
        return;
    }
    const c_data* shape = arg.args[0];
    // A lone array gives the shape. Of two arrays the shorter does, the first on a tie: 5 real and
    // 3 imaginary parts give the 3-element shape. So n never exceeds either array's count and at()
    // stays in bounds, while a scalar is repeated for each element.
    if (!re.is_array || (im.is_array && im.count < re.count)) shape = arg.args[1];
    const int64_t n = shape->n_elements();
    target.make_array(type, *shape->dims, true);
    if (type == COMPLEX) {
        // A complex element is stored as two adjacent numbers, the real part at 2i and the
        // imaginary part at 2i + 1.
        auto* out = static_cast<float*>(target.address());
        for (int64_t i = 0; i < n; ++i) {
            out[2 * i] = float(re.at(i));
            out[2 * i + 1] = float(im.at(i));
        }
    } else {
        auto* out = static_cast<double*>(target.address());
        for (int64_t i = 0; i < n; ++i) {
            out[2 * i] = re.at(i);
            out[2 * i + 1] = im.at(i);
        }
    }
}

void complex_conversion(c_arg& arg, const char* name, int32_t type) {
    c_routine_name_scope guard(arg, name);
    check_conversion_args(arg);
    s_scoped_cell own;
    // Two arguments always mean parts here, never a value and an offset, so the offset form needs
    // at least one dimension and does not produce a scalar.
    if (arg.n_args == 1) {
        convert_whole(arg, *arg.args[0], type, own.cell);
    } else if (arg.n_args == 2) {
        complex_from_parts(arg, type, own.cell);
    } else {
        byte_offset_form(arg, type, own.cell);
    }
    arg.result->move(own.cell);
}

}  // namespace

void sf_complex(c_arg& arg) {
    if (keyword_is_set(keyword_slot(arg, COMPLEX_DOUBLE))) {
        c_routine_name_scope guard(arg, "SF_COMPLEX");
        sf_dcomplex(arg);
        return;
    }
    complex_conversion(arg, "SF_COMPLEX", COMPLEX);
}

void sf_dcomplex(c_arg& arg) { complex_conversion(arg, "SF_DCOMPLEX", DCOMPLEX); }

void sf_boolean(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_BOOLEAN");
    c_data& value = *arg.args[0];
    require_defined(value.flags, 1);
    // Only structures are refused. Unlike in the other conversions, no test for numeric or text
    // follows.
    if (value.type() == STRUCT) raise_error_arg(E_NOSTRUCT, 1);
    s_scoped_cell own;
    if (value.is_array())
        own.cell.make_array(BYTE, *value.dims, false);
    else
        own.cell.set_byte(0);
    elements_to_boolean(value.n_elements(), uint32_t(value.type()), value.address(),
                        static_cast<uint8_t*>(own.cell.address()));
    // A boolean is a BYTE cell with a subkind mark in its flags. It is set after the cell is made
    // and before the move, and the old subkind bits are cleared first so that they do not mix.
    own.cell.flags = (own.cell.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
    arg.result->move(own.cell);
}

namespace {

// The one-argument conversions the fused statements run as steps: FIX without TYPE gives INT.
constexpr s_fused_function fused_conversion_routines[] = {
    {&sf_float, {FUSED_FN_CONVERT, nullptr, nullptr, nullptr, FLOAT}},
    {&sf_double, {FUSED_FN_CONVERT, nullptr, nullptr, nullptr, DOUBLE}},
    {&sf_fix, {FUSED_FN_CONVERT, nullptr, nullptr, nullptr, INT}},
};

// The comma expression runs once during static initialization and sets the pointer and count, the
// bool being just its carrier. Initializers in other translation units should not count on the
// table being set already.
[[maybe_unused]] const bool fused_conversions_known =
    (fused_conversions = fused_conversion_routines,
     fused_conversion_count = int32_t(sizeof(fused_conversion_routines) / sizeof(fused_conversion_routines[0])), true);

}  // namespace

}  // namespace tl

#include "system/vuv_variable_methods.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/container_list.h"
#include "objects/heap.h"
#include "ops/bin_op_driver.h"
#include "ops/op_context.h"
#include "session/routine_registry.h"
#include "system/builtin_call.h"
#include "system/method_text.h"
#include "system/system_args.h"
#include "system/value_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;
using routine_args::machine_of;
using namespace system_args;

const char* const kw_vuv_variable_convert[] = {"byte", "complex", "dcomplex", "double", "float", "int", "l64",
                                               "long", "string", "type", "uint", "ul64", "ulong", nullptr};
const char* const kw_vuv_variable_diff[] = {"added", "nadded", "nremoved", "removed", nullptr};
const char* const kw_vuv_variable_vector[] = {"vector", nullptr};
const char* const kw_vuv_variable_reduce[] = {"cumulative", "value", nullptr};
const char* const kw_vuv_variable_sort[] = {"compare_function", "count", "indices", "reverse", nullptr};
const char* const kw_vuv_variable_tointeger[] = {"ceil", "floor", "round", nullptr};
const char* const kw_vuv_variable_tolist[] = {"no_copy", nullptr};
const char* const kw_vuv_variable_uniq[] = {"no_sort", nullptr};

namespace {

c_data& the_value(c_arg& arg) { return follow(arg.args[0]); }

bool is_floating(int32_t type) { return type == FLOAT || type == DOUBLE || type == COMPLEX || type == DCOMPLEX; }

// Element i of a value as a scalar (a scalar's only element is itself).
void element_of(c_data& value, int64_t i, c_data& out) {
    if (value.is_array()) get_element(value, i, out);
    else out.assign(value);
}

// A new value of the value's type holding the elements at the subscripts, as a vector (or in the
// value's shape when keep_shape and every element is taken).
void gather(c_data& value, const std::vector<int64_t>& subscripts, bool keep_shape, c_data& out) {
    int32_t type;
    uint32_t subkind;
    c_struct_desc* desc;
    type_info(value, type, subkind, desc);
    const int64_t n = int64_t(subscripts.size());
    if (keep_shape && value.is_array()) out.make_array_typed(type, subkind, desc, *value.dims, false);
    else out.make_vector_typed(type, subkind, desc, n, false);
    if (type_has(type, TYPE_PLAIN)) {
        // Raw elements move as bytes.
        const size_t size = size_t(type_size(type));
        const auto* from = static_cast<const uint8_t*>(value.address());
        auto* to = static_cast<uint8_t*>(out.address());
        for (int64_t i = 0; i < n; ++i) std::memcpy(to + size_t(i) * size, from + size_t(subscripts[size_t(i)]) * size, size);
        return;
    }
    s_scoped_cell element;
    for (int64_t i = 0; i < n; ++i) {
        element_of(value, subscripts[size_t(i)], element.cell);
        set_element(out, i, element.cell);
        element.cell.release();
    }
}

// The subscripts a built-in answered (any integer type), as 64-bit numbers.
std::vector<int64_t> subscripts_of(c_data& cell) {
    std::vector<int64_t> out;
    const int64_t n = cell.n_elements();
    const auto* base = static_cast<const uint8_t*>(cell.address());
    const int32_t size = type_size(cell.type());
    for (int64_t i = 0; i < n; ++i) out.push_back(element_to_i8_checked(cell.type(), base + i * size));
    return out;
}

// The LONG count, LONG64 past the LONG range.
void set_count(c_data& out, int64_t n) {
    if (n > 2147483647) out.set_long64(n);
    else out.set_long(int32_t(n));
}

// ---- finite and NaN tests ------------------------------------------------------------------------

// Per element of a FLOAT, DOUBLE, COMPLEX or DCOMPLEX value: finite (both parts) or NaN (either).
std::vector<uint8_t> element_tests(c_data& value, bool nan_test) {
    const int32_t type = value.type();
    const int64_t n = value.n_elements();
    const void* p = value.address();
    std::vector<uint8_t> out(static_cast<size_t>(n), 0);
    for (int64_t i = 0; i < n; ++i) {
        double re = 0, im = 0;
        switch (type) {
            case FLOAT: re = static_cast<const float*>(p)[i]; break;
            case DOUBLE: re = static_cast<const double*>(p)[i]; break;
            case COMPLEX:
                re = static_cast<const float*>(p)[2 * i];
                im = static_cast<const float*>(p)[2 * i + 1];
                break;
            default:
                re = static_cast<const double*>(p)[2 * i];
                im = static_cast<const double*>(p)[2 * i + 1];
                break;
        }
        out[size_t(i)] = nan_test ? (std::isnan(re) || std::isnan(im)) : (std::isfinite(re) && std::isfinite(im));
    }
    return out;
}

void set_byte_result(c_arg& arg, bool v) {
    s_scoped_cell out;
    out.cell.set_byte(v ? 1 : 0);
    arg.result->move(out.cell);
}

// ---- exact element equality under one comparison type --------------------------------------------

// Both values converted to the comparison type of DIFF and HASVALUE.
struct s_compared {
    s_scoped_cell left, right;
    int32_t type = UNDEFINED;
};

void compared_pair(c_data& value, c_data& other, int32_t other_position, s_compared& c) {
    if (!other.is_defined()) raise_error_arg(E_UNDEF, other_position);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    const int32_t type = promote_types(value.type(), other.type());
    if (type == STRUCT || type == OBJREF || type == UNDEFINED) raise_error_arg(E_INVTYPE, other_position);
    c.type = type;
    if (value.type() == type) c.left.cell.assign(value);
    else convert_to_type(value, type, c.left.cell);
    if (other.type() == type) c.right.cell.assign(other);
    else convert_to_type(other, type, c.right.cell);
}

bool elements_equal(int32_t type, const void* a, const void* b) {
    switch (type) {
        case FLOAT: return *static_cast<const float*>(a) == *static_cast<const float*>(b);
        case DOUBLE: return *static_cast<const double*>(a) == *static_cast<const double*>(b);
        case COMPLEX: {
            const auto* x = static_cast<const float*>(a);
            const auto* y = static_cast<const float*>(b);
            return x[0] == y[0] && x[1] == y[1];
        }
        case DCOMPLEX: {
            const auto* x = static_cast<const double*>(a);
            const auto* y = static_cast<const double*>(b);
            return x[0] == y[0] && x[1] == y[1];
        }
        case STRING: {
            const auto* x = static_cast<const c_string<32>*>(a);
            const auto* y = static_cast<const c_string<32>*>(b);
            return x->length() == y->length() && std::memcmp(x->text(), y->text(), x->length()) == 0;
        }
        default:  // integers and handles: by their bits
            return std::memcmp(a, b, size_t(type_size(type))) == 0;
    }
}

// For each element of `of`, whether some element of `in` equals it.
std::vector<bool> found_in(c_data& of, c_data& in, int32_t type) {
    const int32_t size = type_size(type);
    const auto* a = static_cast<const uint8_t*>(of.address());
    const auto* b = static_cast<const uint8_t*>(in.address());
    const int64_t n = of.n_elements(), m = in.n_elements();
    std::vector<bool> out(size_t(n), false);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < m && !out[size_t(i)]; ++j)
            out[size_t(i)] = elements_equal(type, a + i * size, b + j * size);
    return out;
}

std::vector<int64_t> positions_missing(const std::vector<bool>& found) {
    std::vector<int64_t> out;
    for (size_t i = 0; i < found.size(); ++i)
        if (!found[i]) out.push_back(int64_t(i));
    return out;
}

// ---- calling the user's function ------------------------------------------------------------------

int32_t named_function(c_arg& arg, int32_t k) {
    c_session& s = session_of(arg);
    const c_string<32>* text = string_arg_strict(follow(arg.args[k]), k + 1);
    const std::string upper = upper_text(std::string(text->text(), text->length()));
    const char* name = global_symbols->intern_cstr(upper.c_str(), true);
    const int32_t index = find_routine(s, name, routine_kind_function);
    if (index > 0) return index;
    return resolve_routine(s, name, routine_kind_function, 0, false);
}

// The function's arguments for element i: the leading values, then each extra argument (an
// array's element i, any other value whole). An array is walked as it was passed, from a copy of
// its own: the function may reassign the variable that holds it, and drop the only other
// references to what the copy holds and run HEAP_GC: the copies are roots until the method returns.
class c_call_values {
public:
    c_call_values(c_arg& arg, int32_t first_extra) : first_extra_(first_extra) {
        const int32_t n = arg.n_args > first_extra ? arg.n_args - first_extra : 0;
        cells_ = std::vector<s_scoped_cell>(size_t(n));
        held_ = std::vector<s_scoped_cell>(size_t(n));
        for (int32_t k = first_extra; k < arg.n_args; ++k) {
            c_data& extra = follow(arg.args[k]);
            if (!extra.is_array()) {
                extras_.push_back(&extra);
                continue;
            }
            c_data& copy = held_[size_t(k - first_extra)].cell;
            copy.assign(extra);
            roots_.add(&copy);
            extras_.push_back(&copy);
        }
    }

    void call(c_machine& m, int32_t function, std::initializer_list<c_data*> leading, int64_t i, bool whole,
              c_data& result) {
        std::vector<c_data*> values(leading);
        for (size_t e = 0; e < extras_.size(); ++e) {
            c_data& extra = *extras_[e];
            if (whole || !extra.is_array()) {
                values.push_back(&extra);
                continue;
            }
            if (i >= extra.n_elements()) raise_error_arg(E_RANGE, first_extra_ + int32_t(e) + 1);
            cells_[e].cell.release();
            get_element(extra, i, cells_[e].cell);
            values.push_back(&cells_[e].cell);
        }
        result.release();
        m.call_function(function, int32_t(values.size()), values.data(), result);
    }

private:
    int32_t first_extra_;
    std::vector<c_data*> extras_;
    std::vector<s_scoped_cell> cells_;
    std::vector<s_scoped_cell> held_;
    c_heap_roots roots_{global_heap};
};

// The function's result is no argument of the method: the message names it by a phrase.
constexpr const char* function_result = function_result_text;

}  // namespace

// ---- tests -------------------------------------------------------------------------------------

void sf_vuv_variable_isfinite(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::ISFINITE");
    c_data& value = the_value(arg);
    if (!is_floating(value.type())) return set_byte_result(arg, true);
    const std::vector<uint8_t> t = element_tests(value, false);
    set_byte_result(arg, std::all_of(t.begin(), t.end(), [](uint8_t b) { return b != 0; }));
}

void sf_vuv_variable_isnan(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::ISNAN");
    c_data& value = the_value(arg);
    if (!is_floating(value.type())) return set_byte_result(arg, false);
    const std::vector<uint8_t> t = element_tests(value, true);
    set_byte_result(arg, std::all_of(t.begin(), t.end(), [](uint8_t b) { return b != 0; }));
}

void sf_vuv_variable_isreal(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::ISREAL");
    c_data& value = the_value(arg);
    const int32_t type = value.type();
    if (type != COMPLEX && type != DCOMPLEX) return set_byte_result(arg, true);
    const int64_t n = value.n_elements();
    const void* p = value.address();
    for (int64_t i = 0; i < n; ++i) {
        const double im = type == COMPLEX ? double(static_cast<const float*>(p)[2 * i + 1])
                                          : static_cast<const double*>(p)[2 * i + 1];
        // A NaN imaginary part is not 0.
        if (!(im == 0)) return set_byte_result(arg, false);
    }
    set_byte_result(arg, true);
}

void sf_vuv_variable_finite(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::FINITE");
    c_data& value = the_value(arg);
    s_scoped_cell out;
    if (!is_floating(value.type())) {
        out.cell.assign(value);
        arg.result->move(out.cell);
        return;
    }
    const std::vector<uint8_t> t = element_tests(value, false);
    std::vector<int64_t> kept;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i]) kept.push_back(int64_t(i));
    if (kept.size() == t.size()) out.cell.assign(value);
    else if (kept.empty()) out.cell.set_null();
    else if (kept.size() == 1) element_of(value, kept[0], out.cell);
    else gather(value, kept, false, out.cell);
    arg.result->move(out.cell);
}

void sf_vuv_variable_compare(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::COMPARE");
    c_data& value = the_value(arg);
    if (value.type() == POINTER) raise_error_arg(E_NOPTR, 1);
    s_scoped_cell out;
    bin_compare(op_context(&machine_of(arg)), value, follow(arg.args[1]), out.cell);
    arg.result->move(out.cell);
}

// ---- conversions ---------------------------------------------------------------------------------

void sf_vuv_variable_convert(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::CONVERT");
    c_data& value = the_value(arg);
    if (value.type() == POINTER) raise_error_arg(E_NOPTR, 1);
    // Keyword slot -> language type code; TYPE (slot 9) is accepted and has no effect.
    static constexpr int32_t codes[] = {1, 6, 9, 5, 4, 2, 14, 3, 7, 0, 12, 15, 13};
    int32_t code = 2;
    int32_t chosen = -1;
    for (int32_t slot = 0; slot < int32_t(std::size(codes)); ++slot) {
        if (codes[slot] == 0 || !flag(arg, slot)) continue;
        if (chosen >= 0) routine_args::raise_keyword_clash(arg, chosen, slot);
        chosen = slot;
        code = codes[slot];
    }
    s_scoped_cell type, out;
    type.cell.set_long(code);
    call_builtin_function(arg, "FIX", {&value}, {{"TYPE", &type.cell}}, out.cell);
    arg.result->move(out.cell);
}

void sf_vuv_variable_tointeger(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::TOINTEGER");
    c_data& value = the_value(arg);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    check_num_or_string(value, 1);
    s_scoped_cell out;
    if (type_has(value.type(), TYPE_INTEGER)) {
        out.cell.assign(value);
        arg.result->move(out.cell);
        return;
    }
    const int32_t rounding = routine_args::exclusive_keyword_slot(arg, {0, 1, 2});
    static const char* const targets[] = {"CEIL", "FLOOR", "ROUND"};
    call_builtin_function(arg, rounding >= 0 ? targets[rounding] : "LONG", {&value}, {}, out.cell);
    arg.result->move(out.cell);
}

void sf_vuv_variable_tostring(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::TOSTRING");
    c_data& value = the_value(arg);
    c_data* format = arg.n_args > 1 && arg.args[1] ? &follow(arg.args[1]) : nullptr;
    s_scoped_cell out;
    formatted_string_with(arg, value, format, true, out.cell);
    strip_leading_blanks(out.cell);
    arg.result->move(out.cell);
}

void sf_vuv_variable_tolist(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::TOLIST");
    c_data& value = the_value(arg);
    const bool move = flag(arg, 0);
    s_scoped_cell out;
    make_list(out.cell, [&](c_list& list) {
        if (!value.is_array()) {
            s_scoped_cell element;
            element.cell.assign(value);
            list.insert(element.cell, list_end_marker, LIST_NO_COPY);
            return;
        }
        for (int64_t i = 0; i < value.n_elements(); ++i) {
            s_scoped_cell element;
            get_element(value, i, element.cell);
            list.insert(element.cell, list_end_marker, LIST_NO_COPY);
        }
    });
    // NO_COPY: the elements now live in the list only.
    if (move && arg_is_variable(&value)) value.release();
    arg.result->move(out.cell);
}

// ---- set comparisons ---------------------------------------------------------------------------

void sf_vuv_variable_diff(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::DIFF");
    enum { ADDED, NADDED, NREMOVED, REMOVED };
    for (int32_t slot : {ADDED, NADDED, NREMOVED, REMOVED}) {
        c_data* given = keyword(arg, slot);
        if (given && !arg_is_variable(given)) raise_error_arg(E_NAMED, keyword_position(slot));
    }
    c_data& value = the_value(arg);
    c_data& other = follow(arg.args[1]);
    s_compared c;
    compared_pair(value, other, 2, c);
    const std::vector<int64_t> removed = positions_missing(found_in(c.left.cell, c.right.cell, c.type));
    const std::vector<int64_t> added = positions_missing(found_in(c.right.cell, c.left.cell, c.type));
    if (c_data* v = output_keyword(arg, NADDED)) set_count(*v, int64_t(added.size()));
    if (c_data* v = output_keyword(arg, NREMOVED)) set_count(*v, int64_t(removed.size()));
    if (c_data* v = output_keyword(arg, ADDED)) {
        s_scoped_cell list;
        if (!added.empty()) gather(other, added, false, list.cell);
        v->release();
        v->move(list.cell);
    }
    if (c_data* v = output_keyword(arg, REMOVED)) {
        s_scoped_cell list;
        if (!removed.empty()) gather(value, removed, false, list.cell);
        v->release();
        v->move(list.cell);
    }
    s_scoped_cell out;
    set_count(out.cell, int64_t(added.size() + removed.size()));
    arg.result->move(out.cell);
}

void sf_vuv_variable_hasvalue(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::HASVALUE");
    s_compared c;
    compared_pair(the_value(arg), follow(arg.args[1]), 2, c);
    const std::vector<bool> found = found_in(c.right.cell, c.left.cell, c.type);
    set_byte_result(arg, std::all_of(found.begin(), found.end(), [](bool b) { return b; }));
}

// ---- SORT and UNIQ -----------------------------------------------------------------------------

void sf_vuv_variable_sort(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::SORT");
    enum { COMPARE_FUNCTION, COUNT, INDICES, REVERSE };
    c_data& value = the_value(arg);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    const int64_t n = value.n_elements();
    int64_t k = n;
    if (c_data* count = defined_keyword(arg, COUNT)) {
        k = to_i8_strict(*count, keyword_position(COUNT));
        if (k <= 0 || k >= n) k = n;
    }
    const bool reverse = flag(arg, REVERSE);
    c_data* indices = output_keyword(arg, INDICES);
    if (indices == arg.result) indices = nullptr;
    s_scoped_cell out;
    if (n == 1 || k == 1) {
        if (n == 1) out.cell.assign(value);
        else gather(value, {0}, false, out.cell);
        if (indices) {
            indices->release();
            if (n == 1) indices->set_long(0);
            else indices->make_vector(LONG, 1, false);
        }
        arg.result->move(out.cell);
        return;
    }
    c_data* compare = keyword(arg, COMPARE_FUNCTION);
    if (is_plain_sortable(value.type()) && !indices && !compare) {
        out.cell.assign(value);
        sort_plain_prefix(out.cell, k, reverse);
        arg.result->move(out.cell);
        return;
    }
    s_scoped_cell function_name, subscripts, sorted;
    // The compare function may change or free the variable sorted: the elements are gathered
    // from the value as it was passed, a copy of its own kept from HEAP_GC.
    c_heap_roots keep(compare ? global_heap : nullptr);
    c_data* from = &value;
    if (compare) {
        sorted.cell.assign(value);
        keep.add(&sorted.cell);
        from = &sorted.cell;
        const c_string<32>* text = string_arg_strict(*compare, keyword_position(COMPARE_FUNCTION));
        const std::string upper = upper_text(std::string(text->text(), text->length()));
        c_session& s = session_of(arg);
        const char* interned = global_symbols->intern_cstr(upper.c_str(), true);
        if (find_routine(s, interned, routine_kind_function) <= 0) resolve_routine(s, interned, routine_kind_function, 0, false);
        function_name.cell.set_string(upper.data(), uint32_t(upper.size()));
    }
    call_builtin_function(arg, "SORT", {from},
                          {{"COMPARE_FUNCTION", compare ? &function_name.cell : nullptr},
                           {"COUNT", keyword(arg, COUNT)},
                           {"REVERSE", keyword(arg, REVERSE)}},
                          subscripts.cell);
    std::vector<int64_t> order = subscripts_of(subscripts.cell);
    if (int64_t(order.size()) > k) order.resize(size_t(k));
    gather(*from, order, k == n, out.cell);
    if (indices) {
        indices->release();
        indices->move(subscripts.cell);
    }
    arg.result->move(out.cell);
}

void sf_vuv_variable_uniq(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::UNIQ");
    c_data& value = the_value(arg);
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 1);
    const bool no_sort = flag(arg, 0);
    s_scoped_cell out;
    if (value.n_elements() <= 1) {
        out.cell.assign(value);
        arg.result->move(out.cell);
        return;
    }
    if (is_plain_sortable(value.type())) {
        // A sorted copy (NaN last) keeps one of each run of equal neighbours.
        s_scoped_cell work;
        if (value.is_array()) work.cell.assign(value);
        if (!no_sort) sort_plain_prefix(work.cell, work.cell.n_elements(), false);
        distinct_values(work.cell, out.cell);
        arg.result->move(out.cell);
        return;
    }
    s_scoped_cell order, subscripts;
    if (no_sort) {
        call_builtin_function(arg, "UNIQ", {&value}, {}, subscripts.cell);
    } else {
        call_builtin_function(arg, "SORT", {&value}, {}, order.cell);
        call_builtin_function(arg, "UNIQ", {&value, &order.cell}, {}, subscripts.cell);
    }
    gather(value, subscripts_of(subscripts.cell), false, out.cell);
    arg.result->move(out.cell);
}

// ---- REDUCE, MAP, FILTER -------------------------------------------------------------------------

void sf_vuv_variable_reduce(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::REDUCE");
    enum { CUMULATIVE, VALUE };
    if (flag(arg, CUMULATIVE)) raise_error_text(E_NOTIMP, "cumulative");
    c_machine& m = machine_of(arg);
    s_scoped_cell value;
    value.cell.assign(the_value(arg));
    const int32_t function = named_function(arg, 1);
    c_data* start = defined_keyword(arg, VALUE);
    s_scoped_cell initial;
    if (start) initial.cell.assign(*start);
    c_call_values calls(arg, 2);
    s_scoped_cell acc, next, element;
    // What the calls are given and what they answered are kept from HEAP_GC while they run.
    c_heap_roots keep(global_heap);
    for (c_data* cell : {&value.cell, &initial.cell, &acc.cell}) keep.add(cell);
    if (!value.cell.is_array()) {
        if (start) calls.call(m, function, {&initial.cell, &value.cell}, 0, false, acc.cell);
        else acc.cell.assign(value.cell);
    } else {
        const int64_t n = value.cell.n_elements();
        int64_t i = 0;
        if (start) {
            acc.cell.move(initial.cell);
        } else if (n == 1) {
            acc.cell.assign(value.cell);
            i = n;
        } else {
            get_element(value.cell, 0, acc.cell);
            i = 1;
        }
        for (; i < n; ++i) {
            element.cell.release();
            get_element(value.cell, i, element.cell);
            calls.call(m, function, {&acc.cell, &element.cell}, i, false, next.cell);
            acc.cell.release();
            acc.cell.move(next.cell);
        }
    }
    arg.result->move(acc.cell);
}

void sf_vuv_variable_map(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::MAP");
    c_machine& m = machine_of(arg);
    s_scoped_cell value;
    value.cell.assign(the_value(arg));
    const int32_t function = named_function(arg, 1);
    c_call_values calls(arg, 2);
    s_scoped_cell out;
    // The elements walked and the answers gathered are kept from HEAP_GC while the calls run.
    c_heap_roots keep(global_heap);
    keep.add(&value.cell);
    keep.add(&out.cell);
    if (!value.cell.is_array() || flag(arg, 0)) {
        calls.call(m, function, {&value.cell}, 0, true, out.cell);
        arg.result->move(out.cell);
        return;
    }
    const int64_t n = value.cell.n_elements();
    s_scoped_cell element, answer, converted, piece;
    int64_t slot = 1;
    for (int64_t i = 0; i < n; ++i) {
        element.cell.release();
        get_element(value.cell, i, element.cell);
        calls.call(m, function, {&element.cell}, i, false, answer.cell);
        c_data& r = follow(&answer.cell);
        if (!r.is_defined()) raise_error_text(E_UNDEF, function_result);
        if (r.type() == OBJREF) raise_error_text(E_NOOBJ, function_result);
        if (i == 0) {
            // The first answer fixes the type and the layout.
            int32_t type;
            uint32_t subkind;
            c_struct_desc* desc;
            type_info(r, type, subkind, desc);
            slot = r.n_elements();
            if (r.is_array()) {
                std::vector<int64_t> extents(r.dims->n_dims + 1);
                for (uint32_t d = 0; d < r.dims->n_dims; ++d) extents[d] = r.dims->extent(d);
                extents.back() = n;
                out.cell.make_array_extents_typed(type, subkind, desc, uint32_t(extents.size()), extents.data(), false);
            } else {
                out.cell.make_vector_typed(type, subkind, desc, n, false);
            }
        }
        c_data* source = &r;
        if (r.type() != out.cell.type() && out.cell.type() != STRUCT) {
            converted.cell.release();
            convert_to_type(r, out.cell.type(), converted.cell);
            source = &converted.cell;
        }
        const int64_t count = std::min(slot, source->n_elements());
        for (int64_t j = 0; j < count; ++j) {
            piece.cell.release();
            element_of(*source, j, piece.cell);
            set_element(out.cell, i * slot + j, piece.cell);
        }
    }
    arg.result->move(out.cell);
}

void sf_vuv_variable_filter(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_VARIABLE::FILTER");
    c_machine& m = machine_of(arg);
    s_scoped_cell value;
    value.cell.assign(the_value(arg));
    const int32_t function = named_function(arg, 1);
    c_call_values calls(arg, 2);
    s_scoped_cell out, answer;
    // A call given the whole value gets a copy: what the function stores into its argument must
    // not reach the elements kept.
    s_scoped_cell handed;
    // The elements kept are gathered from the copy: it is kept from HEAP_GC while the calls run.
    c_heap_roots keep(global_heap);
    keep.add(&value.cell);
    if (!value.cell.is_array()) {
        handed.cell.assign(value.cell);
        calls.call(m, function, {&handed.cell}, 0, true, answer.cell);
        if (follow(&answer.cell).is_zero()) out.cell.set_null();
        else out.cell.assign(value.cell);
        arg.result->move(out.cell);
        return;
    }
    const int64_t n = value.cell.n_elements();
    std::vector<int64_t> kept;
    if (flag(arg, 0)) {
        handed.cell.assign(value.cell);
        calls.call(m, function, {&handed.cell}, 0, true, answer.cell);
        c_data& r = follow(&answer.cell);
        if (!r.is_defined()) raise_error_text(E_UNDEF, function_result);
        if (r.n_elements() < n) raise_error(E_SIZE);
        s_scoped_cell zero, marks;
        zero.cell.set_byte(0);
        bin_ne(op_context(&m), r, zero.cell, marks.cell, 1);
        const auto* mark = static_cast<const uint8_t*>(marks.cell.address());
        for (int64_t i = 0; i < n; ++i)
            if (mark[i]) kept.push_back(i);
    } else {
        s_scoped_cell element;
        for (int64_t i = 0; i < n; ++i) {
            element.cell.release();
            get_element(value.cell, i, element.cell);
            calls.call(m, function, {&element.cell}, i, false, answer.cell);
            c_data& r = follow(&answer.cell);
            if (!r.is_defined()) raise_error_text(E_UNDEF, function_result);
            if (r.type() == OBJREF) raise_error_text(E_NOOBJ, function_result);
            if (r.type() == STRUCT) raise_error_text(E_NOSTRUCT, function_result);
            if (!r.is_zero()) kept.push_back(i);
        }
    }
    if (kept.empty()) out.cell.set_null();
    else if (kept.size() == 1) get_element(value.cell, kept[0], out.cell);
    else gather(value.cell, kept, false, out.cell);
    arg.result->move(out.cell);
}

}  // namespace tl

#include "arrays/replicate_routines.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/truth_values.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"
#include "subscript/element_mover.h"

namespace tl {

namespace {

// The broadcast record for one value of the given type stored into elements from `target`.
gather_args fill_record(int32_t type, c_struct_desc* desc, int64_t size, void* target, const void* value) {
    gather_args g{};
    g.type = type;
    g.desc = type == STRUCT ? desc : nullptr;
    g.elem_size = size;
    g.plain = type == STRUCT ? (desc && (desc->flags & STRUCT_PLAIN) ? 1 : 0) : (type != STRING ? 1 : 0);
    g.target_at = target;
    g.values_at = const_cast<void*>(value);
    return g;
}

// The elements of an index argument as LONG64, in scratch owned by the caller (a LONG64 array
// is read where it lies).
const int64_t* as_long64(c_data& value, c_extent_scratch& scratch) {
    if (value.type() == LONG64) return static_cast<const int64_t*>(value.address());
    convert_elements(value.n_elements(), value.type(), value.address(), LONG64, scratch.data());
    return scratch.data();
}

bool inside(int64_t i, int64_t extent) { return i >= 0 && i < extent; }

// Every entry of a point but the skipped dimensions lies inside X (else E_RANGE naming the
// point's argument); the movers themselves check nothing.
void check_point(const c_dims& d, const int64_t* point, uint32_t skip1, uint32_t skip2, int32_t position) {
    for (uint32_t i = 0; i < d.n_dims; ++i)
        if (i != skip1 && i != skip2 && !inside(point[i], d.extent(i))) raise_error_arg(E_RANGE, position);
}

// D1 or D2 as a 0-based dimension of X (E_RANGE outside).
uint32_t dimension_arg(c_data& value, int32_t position, uint32_t n_dims) {
    const uint32_t d = to_u4_strict(value, position) - 1u;  // 0 wraps above every dimension
    if (d >= n_dims) raise_error_arg(E_RANGE, position);
    return d;
}

// X, Value, D1, Loc1 [, D2, Range]: the value along dimension d1 through Loc1, for each listed
// position along d2 when given.
void replicate_along_lines(c_arg& arg, c_data& x, const void* value) {
    const c_dims& d = *x.dims;
    const uint32_t n = d.n_dims;
    const uint32_t d1 = dimension_arg(*arg.args[2], 3, n);
    c_data& loc = *arg.args[3];
    require_defined(loc.flags, 4);
    check_n_elements(loc, n, 4);
    c_extent_scratch point_scratch(n);
    int64_t* point = point_scratch.data();
    convert_elements(n, loc.type(), loc.address(), LONG64, point);
    point[d1] = 0;
    const int32_t type = x.type();
    const int64_t size = type_size(type);
    gather_args g = fill_record(type, nullptr, size, nullptr, value);
    g.count1 = d.extent(d1);
    g.step1 = d.stride(d1);
    if (arg.n_args == 4) {
        check_point(d, point, d1, d1, 4);
        g.target_at = element_at(x, n, point, size);
        fill_elements_strided(g);
        return;
    }
    const uint32_t d2 = dimension_arg(*arg.args[4], 5, n);
    if (d2 == d1) raise_error_arg(E_RANGE, 5);
    c_data& range = *arg.args[5];
    check_array(range, 6);
    const int64_t n_range = range.n_elements();
    c_extent_scratch range_scratch(range.type() == LONG64 ? 0 : size_t(n_range));
    const int64_t* listed = as_long64(range, range_scratch);
    point[d2] = 0;
    check_point(d, point, d1, d2, 4);
    for (int64_t i = 0; i < n_range; ++i)
        if (!inside(listed[i], d.extent(d2))) raise_error_arg(E_RANGE, 6);
    g.target_at = element_at(x, n, point, size);
    if (d1 < d2) {
        // The line along d1 first, the listed positions along d2 second.
        g.count2 = n_range;
        g.indices2 = listed;
        g.scale2 = d.stride(d2);
        broadcast_kernel<RUN_STRIDED, RUN_LIST_LATER>(g);
        return;
    }
    g.count2 = g.count1;
    g.step2 = g.step1;
    g.count1 = n_range;
    g.step1 = 1;
    g.indices1 = listed;
    g.scale1 = d.stride(d2);
    if (d2 == 0) broadcast_kernel<RUN_LIST_FIRST, RUN_STRIDED>(g);
    else broadcast_kernel<RUN_LIST_LATER, RUN_STRIDED>(g);
}

}  // namespace

void sf_replicate(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_REPLICATE");
    require_positionals_defined(arg, 0);
    c_data& value = *arg.args[0];
    check_scalar(value, 1);
    s_scoped_cell own;
    c_data& result = arg.result == &value ? own.cell : *arg.result;
    int32_t type;
    uint32_t sub;
    c_struct_desc* desc;
    int64_t size;
    describe(value, type, sub, desc, size);
    const c_dims& d = dims_from_positionals(arg, 1);
    result.make_array_typed(type, sub, desc, d, true);
    gather_args g = fill_record(type, desc, size, result.address(), value.address());
    g.count1 = result.n_elements();
    fill_elements(g);
    if (value.is_boolean())
        result.flags = (result.flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_BOOLEAN << c_data::SUBKIND_SHIFT);
    if (&result != arg.result) arg.result->move(result);
}

void sp_replicate_inplace(c_arg& arg) {
    c_routine_name_scope guard(arg, "SP_REPLICATE_INPLACE");
    c_data& x = *arg.args[0];
    require_defined(x.flags, 1);
    check_num_or_string(x, 1);
    c_data& value = *arg.args[1];
    require_defined(value.flags, 2);
    check_scalar(value, 2);
    if (arg.n_args == 3 || arg.n_args == 5) raise_error(E_ARGFEW);

    const int32_t type = x.type();
    s_scoped_cell fill;
    fill.cell.make_scalar(type, 0, nullptr);
    void* fill_value = fill.cell.address();
    // A boolean array keeps only 0 and 1, whatever it is given.
    if (x.is_array() && x.is_boolean())
        elements_to_boolean(1, uint32_t(value.type()), value.address(), static_cast<uint8_t*>(fill_value));
    else
        convert_element(value.type(), value.address(), type, fill_value);

    if (x.is_scalar()) {
        x.move(fill.cell);
        return;
    }
    if (arg.n_args == 2) {
        gather_args g = fill_record(type, nullptr, type_size(type), x.address(), fill_value);
        g.count1 = x.n_elements();
        fill_elements(g);
        return;
    }
    replicate_along_lines(arg, x, fill_value);
}

}  // namespace tl

/*
 * Turns flat element indices into one subscript per dimension. The shape comes first, as strides
 * and an element count, taken either from an array's own dimensions or from a list of extents.
 * Each index is then converted to LONG64, checked against the count and divided down through the
 * strides. One-dimensional shapes skip the division, since there the index already is the
 * subscript. The output is built in a separate cell when the result shares one with an argument.
 */
#include "arrays/array_indices.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"

#include <limits>
#include <vector>

namespace tl {

const char* const kw_array_indices[] = {"dimensions", nullptr};

namespace {

// The shape indices refer to: its strides and its element count (0 when an extent is below 1).
struct s_shape {
    std::vector<int64_t> strides;
    int64_t count = 0;
};

// A scalar is one dimension of stride 1: its value is the extent when extents are given, otherwise
// it stands for a single element. An array supplies its own strides, or with given_extents its
// values are the extents.
s_shape shape_of(c_arg& arg, c_data& array, bool given_extents) {
    s_shape shape;
    if (!array.is_array()) {
        shape.strides = {1};
        shape.count = given_extents ? to_i8(array) : 1;
        if (shape.count < 1) shape.count = 0;
        return shape;
    }
    if (!given_extents) {
        const c_dims& d = *array.dims;
        for (uint32_t i = 0; i < d.n_dims; ++i) shape.strides.push_back(d.stride(i));
        shape.count = d.count;
        return shape;
    }
    const int64_t k = array.n_elements();
    std::vector<int64_t> extents(static_cast<size_t>(k));
    convert_elements(k, array.type(), array.address(), LONG64, extents.data());
    int64_t count = 1;
    bool empty = false;
    for (int64_t e : extents) {
        // The stride is the product of the extents before this one: extents {4, 3, 2} give strides
        // 1, 4, 12 and a count of 24.
        shape.strides.push_back(count);
        // The loop goes on after an extent below 1, so there is still one stride per extent; the
        // count ends as 0 and check_index then refuses every index.
        if (e < 1) {
            empty = true;
            continue;
        }
        // Dividing the limit by e, at least 1 here, detects overflow before the multiplication
        // could cause it.
        if (!empty && count > std::numeric_limits<int64_t>::max() / e) raise_error_arg(E_INVDIM, keyword_position(0));
        if (!empty) count *= e;
    }
    shape.count = empty ? 0 : count;
    return shape;
}

void check_index(int64_t v, int64_t count) {
    // As unsigned, a negative index becomes larger than any count, so one comparison covers both
    // ends.
    if (uint64_t(v) >= uint64_t(count)) raise_error_arg(E_RANGE, 2);  // the index argument
}

template <typename I>
void write_subscripts(c_data& result, c_data& indices, const s_shape& shape) {
    const uint32_t k = uint32_t(shape.strides.size());
    I* out = static_cast<I*>(result.address());
    const int32_t type = indices.type();
    const int64_t size = type_size(type);
    const uint8_t* in = static_cast<const uint8_t*>(indices.address());
    for (int64_t j = 0; j < indices.n_elements(); ++j) {
        int64_t v = 0;
        convert_element(type, in + j * size, LONG64, &v);
        check_index(v, shape.count);
        // Each index fills k consecutive elements. With strides 1, 4, 12, index 18 gives 18 / 12 =
        // 1, then 6 / 4 = 1, then 2: subscripts {2, 1, 1}.
        unravel_index(out + j * k, k, v, shape.strides.data());
    }
}

}  // namespace

void sf_array_indices(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_ARRAY_INDICES");
    c_data& array = *arg.args[0];
    c_data& indices = *arg.args[1];
    require_defined(array.flags, 1);
    require_defined(indices.flags, 2);
    check_pod(indices, 2);
    const s_shape shape = shape_of(arg, array, keyword_is_set(keyword_slot(arg, 0)));
    const uint32_t k = uint32_t(shape.strides.size());
    if (k == 1) {
        const int64_t n = indices.n_elements();
        // The LONG64 copy serves the range check only; the indices themselves become the result.
        std::vector<int64_t> values(static_cast<size_t>(n));
        convert_elements(n, indices.type(), indices.address(), LONG64, values.data());
        for (int64_t v : values) check_index(v, shape.count);
        if (arg.result != &indices) arg.result->assign_or_take(indices);
        return;
    }
    // Each subscript is smaller than the count, so LONG holds them all whenever the count fits.
    const int32_t type = shape.count <= std::numeric_limits<int32_t>::max() ? LONG : LONG64;
    s_scoped_cell own;
    // Making the result in an argument's cell would replace data still to be read, so that case
    // builds in own and moves it at the end.
    c_data& result = arg.result == &array || arg.result == &indices ? own.cell : *arg.result;
    if (indices.is_array()) result.make_matrix(type, k, indices.n_elements(), true);
    else {
        // A scalar index is checked before the result is made; array indices are checked as their
        // subscripts are written.
        check_index(to_i8(indices), shape.count);
        result.make_vector(type, k, true);
    }
    if (type == LONG) write_subscripts<int32_t>(result, indices, shape);
    else write_subscripts<int64_t>(result, indices, shape);
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl

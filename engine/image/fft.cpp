/*
 * sf_fft settles direction, precision and dimension, then brings the input as complex numbers into
 * a target cell, where transform_cell works in place. The target is the result cell, or the
 * input's own cell when that is the result or may be overwritten. With CENTER, the shift must come
 * before an inverse transform but after a forward one.
 */
#include "image/fft.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/tpool_plan.h"
#include "image/fft_transform.h"
#include "system/builtin_call.h"

namespace tl {

// The KW_ values below are positions in this list, so a name added here must shift them too.
const char* const kw_fft[] = {"center", "dimension", "double", "inverse", "overwrite", nullptr};

namespace {

enum : int32_t { KW_CENTER = 0, KW_DIMENSION = 1, KW_DOUBLE = 2, KW_INVERSE = 3, KW_OVERWRITE = 4 };

// Shifts the array in `data` by half of each transformed extent: sign +1 moves the zero
// frequency back to index 0 (before an inverse transform), -1 to the centre (after a forward one).
void fft_center_shift(c_arg& arg, c_data& data, uint32_t dimension, int64_t sign) {
    const c_dims& d = *data.dims;
    s_scoped_cell shifts;
    // Dimensions that are not transformed are not assigned below and rely on the vector starting
    // at zero.
    shifts.cell.make_vector(LONG64, d.n_dims, false);
    auto* s = static_cast<int64_t*>(shifts.cell.address());
    // Division truncates toward zero, so the two signs undo each other on odd extents too: extent
    // 5 gives 2 for sign -1 and -2 for sign +1.
    for (uint32_t k = 0; k < d.n_dims; ++k)
        if (dimension == 0 || k == dimension - 1) s[k] = (-sign * d.extent(k)) / 2;
    call_builtin_function(arg, "SHIFT", {&data, &shifts.cell}, {}, data);
}

template <class R>
void transform_cell(c_data& work, uint32_t dimension, bool forward) {
    // The cell must already hold complex numbers made of R; the address is cast without a check.
    const c_dims& d = *work.dims;
    constexpr ptrdiff_t size = ptrdiff_t(2 * sizeof(R));
    s_fft_layout layout;
    size_t threads = 1;
    R scale = 1;
    // The number of points in one transform: a 4 x 3 array counts 12 over all dimensions, but 4
    // with dimension 1.
    const int64_t count = d.n_dims == 1 ? work.n_elements() : (dimension ? d.extent(dimension - 1) : d.count);
    if (d.n_dims == 1) {
        layout.shape = {size_t(work.n_elements())};
        layout.stride = {size};
        layout.axes = {0};
    } else {
        for (uint32_t k = 0; k < d.n_dims; ++k) {
            layout.shape.push_back(size_t(d.extent(k)));
            layout.stride.push_back(ptrdiff_t(d.stride(k)) * size);
            if (dimension == 0) layout.axes.push_back(k);
        }
        if (dimension) layout.axes.push_back(dimension - 1);
        else threads = size_t(tpool_threads_in_use());
    }
    // Only the forward direction is scaled, so forward and then inverse gives the input back, up
    // to rounding.
    if (forward) scale = R(1) / R(count);
    fft_in_place(layout, forward, static_cast<R*>(work.address()), scale, threads);
}

}  // namespace

void sf_fft(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_FFT");
    c_data& input = *arg.args[0];
    check_array(input, 1);
    check_num_or_string(input, 1);
    // A string array is read as FLOAT in a copy of our own; the caller's variable is never written.
    s_scoped_cell text_copy;
    c_data* data = &input;
    if (input.type() == STRING) {
        convert_value_into(STRING, input, FLOAT, text_copy.cell);
        data = &text_copy.cell;
    }
    bool inverse = arg.n_args == 2 && to_i4_strict(*arg.args[1], 2) > 0;
    int32_t work = data->type() == DOUBLE || data->type() == DCOMPLEX ? DCOMPLEX : COMPLEX;
    uint32_t dimension = 0;
    bool overwrite = false, center = false;
    if (arg.keywords) {
        if (c_data* k = keyword_slot(arg, KW_DIMENSION); is_defined(k)) {
            dimension = uint32_t(to_i4_strict(*k, keyword_position(KW_DIMENSION)));
            // A negative value has become a huge unsigned one and fails here as well; 0 stands for
            // all dimensions.
            if (dimension > data->dims->n_dims) raise_error_arg(E_RANGE, keyword_position(KW_DIMENSION));
            if (data->dims->n_dims == 1) dimension = 0;
        }
        // A defined DOUBLE decides either way: cleared, it brings even double input down to
        // COMPLEX.
        if (c_data* k = keyword_slot(arg, KW_DOUBLE); is_defined(k)) work = keyword_is_set(k) ? DCOMPLEX : COMPLEX;
        if (keyword_is_set(keyword_slot(arg, KW_INVERSE))) inverse = true;
        // OVERWRITE counts only for a variable or a temporary; on other input it is ignored.
        if (keyword_is_set(keyword_slot(arg, KW_OVERWRITE)))
            overwrite = storage_is_var(data->flags) || data->is_temp();
        center = keyword_is_set(keyword_slot(arg, KW_CENTER));
    }
    const bool in_place = data == arg.result || overwrite;
    c_data* target = arg.result;
    if (in_place) {
        if (data->type() != work) {
            s_scoped_cell converted;
            convert_value_into(data->type(), *data, work, converted.cell);
            data->move(converted.cell);
        }
        target = data;
    } else if (data->type() == work && data->is_temp()) {
        arg.result->move(*data);
    } else {
        s_scoped_cell converted;
        // Also taken when the type already matches but the input is no temporary: the transform
        // then runs on a copy and the caller's values survive.
        convert_value_into(data->type(), *data, work, converted.cell);
        arg.result->move(converted.cell);
    }
    if (center && inverse) fft_center_shift(arg, *target, dimension, +1);
    if (work == DCOMPLEX) transform_cell<double>(*target, dimension, !inverse);
    else transform_cell<float>(*target, dimension, !inverse);
    if (center && !inverse) fft_center_shift(arg, *target, dimension, -1);
    if (target != arg.result) {
        // An overwritten variable must keep its transform, so the result gets a copy; storage
        // nobody else needs is moved.
        if (target == &text_copy.cell || target->is_temp()) arg.result->move(*target);
        else arg.result->assign(*target);
    }
}

}  // namespace tl

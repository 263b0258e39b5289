/*
 * Validates the arguments of POLY_2D, fills a poly_2d_params block and runs a warping worker over
 * the output rows through the thread pool. The worker comes from one of two tables, chosen by
 * coefficient kind and indexed by the array's type. The block, the MISSING element and any
 * converted coefficients live in this call's frame, so the job must be finished before the
 * function leaves.
 */
#include "image/poly_2d.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/tpool.h"
#include "image/poly_2d_worker.h"
#include "image/scoped_scratch.h"

#include <cmath>

namespace tl {

const char* const kw_poly_2d[] = {"cubic", "missing", nullptr};

void sf_poly_2d(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_POLY_2D");
    c_data& array = *arg.args[0];
    c_data& p = *arg.args[1];
    c_data& q = *arg.args[2];
    for (int32_t k = 0; k < 3; ++k) {
        check_array(*arg.args[k], k + 1);
        check_numeric(*arg.args[k], k + 1);
    }
    array.dims->require_ndims(2, 1);
    const int64_t nx_in = array.dims->extent(0), ny_in = array.dims->extent(1);
    const int64_t count = p.n_elements();
    // n is the number of powers per axis, so the count must be a square of at least 4: 9
    // coefficients give n = 3, while 8 give n = 2 and raise because 2 * 2 != 8.
    const int64_t n = int64_t(std::sqrt(double(count)));
    if (count <= 3 || n * n != count) raise_error_number(E_INVSIZE, count);
    check_n_elements(q, count, 3);
    int32_t interp = 0;
    int64_t nx = nx_in, ny = ny_in;
    if (arg.n_args >= 4) {
        interp = to_i4_strict(*arg.args[3], 4);
        if (interp < 0 || interp > 2) raise_error_arg(E_RANGE, 4);
    }
    if (arg.n_args >= 5) {
        nx = to_i8(*arg.args[4]);
        if (nx < 1) raise_error_arg(E_RANGE, 5);
    }
    if (arg.n_args >= 6) {
        ny = to_i8(*arg.args[5]);
        if (ny < 1) raise_error_arg(E_RANGE, 6);
    }
    const int32_t type = array.type();
    alignas(16) unsigned char missing[16];
    bool has_missing = false;
    if (c_data* m = keyword_slot(arg, POLY_2D_KW_MISSING); is_defined(m)) {
        check_scalar(*m, keyword_position(POLY_2D_KW_MISSING));
        check_numeric(*m, keyword_position(POLY_2D_KW_MISSING));
        convert_element(m->type(), m->address(), type, missing);
        has_missing = true;
    }
    double cubic = 1.0;
    if (c_data* c = keyword_slot(arg, POLY_2D_KW_CUBIC); is_defined(c)) {
        cubic = to_f8(*c, keyword_position(POLY_2D_KW_CUBIC));
        // An out-of-range value is replaced rather than refused: 0.5 becomes -1.
        if (cubic < -1 || cubic > 0) cubic = -1;
    }
    auto is_complex = [](int32_t t) { return t == COMPLEX || t == DCOMPLEX; };
    // One complex operand, the array included, moves both coefficient sets to DCOMPLEX, so a
    // worker handles a single kind.
    const int32_t kind = is_complex(type) || is_complex(p.type()) || is_complex(q.type()) ? DCOMPLEX : DOUBLE;
    s_scoped_scratch<2> scratch;
    const auto* pc = static_cast<const double*>(data_as_type(p, kind, scratch[0], 0));
    const auto* qc = static_cast<const double*>(data_as_type(q, kind, scratch[1], 0));
    // Coefficients read in place must outlive the result's creation.
    const bool into_own = arg.result == &array || (p.type() == kind && arg.result == &p) ||
                          (q.type() == kind && arg.result == &q);
    s_scoped_cell own;
    // When the result cell is also an input, make_matrix would discard data the workers still have
    // to read, so the image is built in a separate cell and moved afterwards.
    c_data& result = into_own ? own.cell : *arg.result;
    result.make_matrix(type, nx, ny, false);
    poly_2d_params params{array.address(), result.address(), pc, qc, nx_in, ny_in, nx, ny, n,
                          has_missing ? missing : nullptr, cubic, interp};
    s_kernel_step step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = (kind == DCOMPLEX ? poly_2d_dcomplex_workers : poly_2d_double_workers)[size_t(type)];
    step.extra = reinterpret_cast<uint64_t>(&params);
    s_worker_job job{};
    // The pool divides output rows, not pixels.
    job.count = ny;
    job.element_size = 8;
    job.step_count = 1;
    job.steps = &step;
    tpool_submit(frame_pool(arg), job);
    if (into_own) arg.result->move(own.cell);
}

}  // namespace tl

// What the three refinement routines (?GERFS, ?PORFS, ?GTRFS) share: the solution to refine,
// converted into the result temporary, the right-hand sides, both in LAPACK's order, the error
// bounds and the two workspaces.
#pragma once

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "numerics/lapack_convention.h"

namespace tl {

template <typename T>
class c_refinement {
public:
    using R = real_of<T>;

    // WORK of work_per_row x n elements; IWORK of n integers, or RWORK of n reals for complex work.
    c_refinement(c_data& b, T* rhs, c_data& x0, int64_t n, int64_t nrhs, int64_t work_per_row) {
        make_bounds(forward_.cell, type_code_of<R>, nrhs);
        make_bounds(backward_.cell, type_code_of<R>, nrhs);
        work_ = work_scratch_.take<T>(work_per_row * n);
        second_ = second_scratch_.reserve(n * int64_t(is_complex_work<T> ? sizeof(R) : sizeof(int32_t)));
        solution.bring(static_cast<T*>(convert_value_into(x0.type(), x0, type_code_of<T>, x_.cell)), nrhs, n,
                       x_scratch_);
        right.bring_input(b, rhs, nrhs, n, b_scratch_);
    }

    R* forward() { return static_cast<R*>(forward_.cell.address()); }
    R* backward() { return static_cast<R*>(backward_.cell.address()); }
    T* work() { return work_; }
    // IWORK for real work, RWORK for complex work.
    auto second_work() {
        if constexpr (is_complex_work<T>) return static_cast<R*>(second_);
        else return static_cast<int32_t*>(second_);
    }

    // The bounds into the keywords given, the refined solution into the result.
    void finish(c_arg& arg, int32_t backward_slot, int32_t forward_slot) {
        if (c_data* out = keyword_slot(arg, backward_slot)) out->move(backward_.cell);
        if (c_data* out = keyword_slot(arg, forward_slot)) out->move(forward_.cell);
        solution.back();
        arg.result->move(x_.cell);
    }

    s_lapack_order<T> solution, right;

private:
    c_scratch_of<1984> work_scratch_, second_scratch_, x_scratch_, b_scratch_;
    s_scoped_cell x_, forward_, backward_;
    T* work_ = nullptr;
    void* second_ = nullptr;
};

}  // namespace tl

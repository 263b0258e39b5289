#include "objects/list_sort.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/class_def.h"
#include "objects/container_list.h"
#include "objects/container_walks.h"
#include "objects/heap.h"
#include "ops/bin_op_driver.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tl {

const char* const kw_list_sort[] = {"compare_function", "count", "indices", "overwrite", "reverse", nullptr};

namespace {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

bool is_true(c_data& answer) {
    const bool truth = !answer.is_false(c_data::TRUTH_NONZERO);
    answer.undef();
    return truth;
}

// Merge sort: it needs nothing of the comparison (a compare function may be inconsistent), and
// it never reads outside the range.
template <typename Before>
void merge_sort(std::vector<int64_t>& v, int64_t lo, int64_t hi, std::vector<int64_t>& tmp, Before& before) {
    if (hi - lo < 2) return;
    const int64_t mid = lo + (hi - lo) / 2;
    merge_sort(v, lo, mid, tmp, before);
    merge_sort(v, mid, hi, tmp, before);
    int64_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) tmp[size_t(k++)] = before(v[size_t(j)], v[size_t(i)]) ? v[size_t(j++)] : v[size_t(i++)];
    while (i < mid) tmp[size_t(k++)] = v[size_t(i++)];
    while (j < hi) tmp[size_t(k++)] = v[size_t(j++)];
    for (k = lo; k < hi; ++k) v[size_t(k)] = tmp[size_t(k)];
}

void index_array(c_data& out, const std::vector<int64_t>& order) {
    s_scoped_cell v;
    const int64_t n = int64_t(order.size());
    if (n < (int64_t(1) << 31)) {
        v.cell.make_vector(LONG, n, true);
        auto* p = static_cast<int32_t*>(v.cell.address());
        for (int64_t i = 0; i < n; ++i) p[i] = int32_t(order[size_t(i)]);
    } else {
        v.cell.make_vector(LONG64, n, true);
        std::memcpy(v.cell.address(), order.data(), size_t(n) * sizeof(int64_t));
    }
    out.move(v.cell);
}

}  // namespace

void sf_list_sort(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LIST::SORT");
    c_data& self = follow(arg.args[0]);
    c_list& l = *static_cast<c_list*>(list_self(self, false));
    c_machine& m = routine_args::machine_of(arg);
    c_data& result = *arg.result;
    c_data* compare = keyword(arg, 0);
    c_data* count = keyword(arg, 1);
    c_data* indices = keyword(arg, 2);
    const bool overwrite = flag(arg, 3), reverse = flag(arg, 4);
    int32_t function = 0;
    if (compare && compare->is_defined()) function = container_callback_function(arg, *compare, -1);
    const int64_t n = l.count;
    int64_t k = n;
    if (count && count->is_defined()) {
        const int64_t c = to_i8(*count);
        if (c >= 1 && c <= n) k = c;
    }
    // The values are collected before sorting: code run by the comparisons may change the list.
    std::unique_ptr<s_scoped_cell[]> values(new s_scoped_cell[size_t(k)]);
    for (int64_t i = 0; i < k; ++i) {
        c_data& e = l.element_value(i);
        if (e.is_defined()) values[size_t(i)].cell.assign(e);
        else values[size_t(i)].cell.set_null();
    }
    s_op_context& cx = op_context(&m);
    s_scoped_cell answer, zero;
    zero.cell.set_long(0);
    auto before = [&](int64_t a, int64_t b) {
        c_data& x = values[size_t(a)].cell;
        c_data& y = values[size_t(b)].cell;
        if (function) {
            s_scoped_cell called;
            c_data* pair[] = {&x, &y};
            m.call_function(function, 2, pair, called.cell);
            bin_op(cx, reverse ? OPID_GT : OPID_LT, called.cell, zero.cell, answer.cell, 0);
        } else {
            bin_op(cx, reverse ? OPID_GT : OPID_LT, x, y, answer.cell, 0);
        }
        return is_true(answer.cell);
    };
    std::vector<int64_t> order(static_cast<size_t>(n)), tmp(static_cast<size_t>(k));
    for (int64_t i = 0; i < n; ++i) order[size_t(i)] = i;
    merge_sort(order, 0, k, tmp, before);
    if (arg_is_variable(indices)) index_array(*indices, order);
    if (overwrite) {
        // Looked up again: a comparison may have run code that destroyed the list.
        // The compare function may have destroyed self: named by its argument.
        static_cast<c_list*>(naming_argument(1, [&] { return list_self(self, false); }))->permute(k, order.data());
        result.assign(self);
        return;
    }
    s_scoped_cell out;
    make_list(out.cell, [&](c_list& made) {
        for (int64_t i = 0; i < k; ++i) made.append(values[size_t(order[size_t(i)])].cell, 0);
    });
    result.move(out.cell);
}

}  // namespace tl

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
#include "objects/container_copies.h"
#include "objects/container_list.h"
#include "objects/container_walks.h"
#include "objects/heap.h"
#include "objects/walked_container.h"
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

// Self is the method's first argument: a destroyed object is named by it.
c_list& list_of_self(c_data& self) {
    return *static_cast<c_list*>(naming_argument(1, [&] { return list_self(self, false); }));
}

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

// The value a comparison hands to language code (a compare function, or an overloaded LT or GT
// of element objects): a copy of its own, so that what the code stores into its arguments never
// reaches the values sorted.
c_data& handed_copy(s_scoped_cell& to, c_data& from) {
    to.cell.undef();
    copy_into_empty(to.cell, from);
    return to.cell;
}

}  // namespace

void sf_list_sort(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_LIST::SORT");
    // Self kept by a reference of our own while the comparisons run: code they call may reassign
    // the variable that held the list, destroy the list or change its elements.
    s_scoped_cell self;
    self.cell.assign(follow(arg.args[0]));
    c_heap_roots keep(global_heap);
    keep.add(&self.cell);
    c_list& l = list_of_self(self.cell);
    c_machine& m = routine_args::machine_of(arg);
    c_data& result = *arg.result;
    c_data* compare = keyword(arg, 0);
    c_data* count = keyword(arg, 1);
    c_data* indices = keyword(arg, 2);
    const bool overwrite = flag(arg, 3), reverse = flag(arg, 4);
    int32_t function = 0;
    if (compare && compare->is_defined()) function = container_callback_function(arg, *compare, -1);
    const int64_t n = l.count;
    const uint64_t stamp = l.changes;
    int64_t k = n;
    if (count && count->is_defined()) {
        const int64_t c = to_i8(*count);
        if (c >= 1 && c <= n) k = c;
    }
    // The values are collected before sorting: the result is made of them, whatever the
    // comparisons do to the list.
    std::unique_ptr<s_scoped_cell[]> values(new s_scoped_cell[size_t(k)]);
    for (int64_t i = 0; i < k; ++i) {
        copy_into_empty(values[size_t(i)].cell, l.element_value(i));
        keep.add(&values[size_t(i)].cell);
    }
    s_op_context& cx = op_context(&m);
    s_scoped_cell answer, zero, first, second;
    zero.cell.set_long(0);
    auto before = [&](int64_t a, int64_t b) {
        c_data& x = values[size_t(a)].cell;
        c_data& y = values[size_t(b)].cell;
        if (function) {
            s_scoped_cell called;
            c_data* pair[] = {&handed_copy(first, x), &handed_copy(second, y)};
            m.call_function(function, 2, pair, called.cell);
            first.cell.undef();
            second.cell.undef();
            // The function's answer is no argument of the method: the message names it.
            if (!called.cell.is_defined()) raise_error_text(E_UNDEF, function_result_text);
            naming_text(function_result_text,
                        [&] { bin_op(cx, reverse ? OPID_GT : OPID_LT, called.cell, zero.cell, answer.cell, 0); });
        } else if (may_run_language_code(x) || may_run_language_code(y)) {
            bin_op(cx, reverse ? OPID_GT : OPID_LT, handed_copy(first, x), handed_copy(second, y), answer.cell, 0);
            first.cell.undef();
            second.cell.undef();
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
        // Looked up again: a comparison may have destroyed the list (named by its argument) or
        // changed it, when the order found no longer fits its elements.
        c_list& now = list_of_self(self.cell);
        if (now.changes != stamp || now.count != n) raise_error(E_CHANGED);
        now.permute(k, order.data());
        result.assign(self.cell);
        return;
    }
    s_scoped_cell out;
    make_list(out.cell, [&](c_list& made) {
        for (int64_t i = 0; i < k; ++i) made.append(values[size_t(order[size_t(i)])].cell, 0);
    });
    result.move(out.cell);
}

}  // namespace tl

#include "arrays/uniq.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/elem_types.h"
#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace tl {

const char* const kw_uniq[] = {"first", nullptr};

namespace {

template <class V>
bool same(const V& a, const V& b) {
    if constexpr (std::is_same_v<V, s_complex> || std::is_same_v<V, s_dcomplex>)
        return a.re == b.re && a.im == b.im;
    else if constexpr (std::is_same_v<V, c_string<32>>)
        return !string_ne(a, b);
    else if constexpr (std::is_same_v<V, s_heap_handle>)
        return a.slot == b.slot && a.id == b.id;
    else
        return a == b;  // floating: ordered, so NaN equals nothing
}

// The run walk: entries appended to `list`; with an index, positions are the clamped entries.
template <class V>
void walk(const void* data, int64_t n, const int64_t* index, int64_t m, bool first, std::vector<int64_t>& list) {
    const V* x = static_cast<const V*>(data);
    if (!index) {
        int64_t start = 0;
        for (int64_t j = 1; j < n; ++j)
            if (!same(x[j], x[j - 1])) {
                list.push_back(first ? start : j - 1);
                start = j;
            }
        list.push_back(first ? start : n - 1);
        return;
    }
    int64_t run = index[0];
    int64_t previous = clamp_index(index[0], n);
    for (int64_t j = 1; j < m; ++j) {
        const int64_t p = clamp_index(index[j], n);
        if (!same(x[p], x[previous])) {
            list.push_back(first ? run : index[j - 1]);
            run = p;
        }
        previous = p;
    }
    list.push_back(first ? run : index[m - 1]);
}

using walk_fn = void (*)(const void*, int64_t, const int64_t*, int64_t, bool, std::vector<int64_t>&);

#define TL_UNIQ_TYPES(X)                                                                                     \
    X(uint8_t) X(int8_t) X(uint16_t) X(int16_t) X(uint32_t) X(int32_t) X(float) X(double) X(uint64_t)      \
        X(int64_t) X(s_complex) X(s_dcomplex) X(c_string<32>) X(s_heap_handle) X(s_heap_handle) X(s_heap_handle)
#define TL_UNIQ_ROW(T) &walk<T>,
constexpr walk_fn walks[16] = {TL_UNIQ_TYPES(TL_UNIQ_ROW)};  // the STRUCT row is never reached
#undef TL_UNIQ_TYPES
#undef TL_UNIQ_ROW

}  // namespace

void sf_uniq(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_UNIQ");
    c_data& a = *arg.args[0];
    require_defined(a.flags, 1);
    if (a.type() == STRUCT) raise_error_arg(E_INVTYPE, 1);
    const bool first = keyword_is_set(keyword_slot(arg, 0));
    if (a.is_scalar()) {
        arg.result->set_long(0);
        return;
    }
    const int64_t n = a.n_elements();
    std::vector<int64_t> index;
    if (arg.n_args >= 2) {
        c_data& x = *arg.args[1];
        require_defined(x.flags, 2);
        index.resize(size_t(x.n_elements()));
        convert_elements(x.n_elements(), x.type(), x.address(), LONG64, index.data());
    }
    std::vector<int64_t> list;
    list.reserve(size_t(index.empty() ? n : std::max<int64_t>(n, int64_t(index.size()))));
    walks[a.type()](a.address(), n, index.empty() ? nullptr : index.data(), int64_t(index.size()), first, list);
    if (list.size() == 1) {
        arg.result->set_count(clamp_index(list[0], n));
        return;
    }
    const int64_t count = int64_t(list.size());
    const int32_t type = list.back() <= INT32_MAX ? LONG : LONG64;
    arg.result->make_vector(type, count, true);
    convert_elements(count, LONG64, list.data(), type, arg.result->address());
}

}  // namespace tl

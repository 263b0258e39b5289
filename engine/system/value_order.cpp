#include "system/value_order.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"

#include <algorithm>
#include <cmath>

namespace tl {

namespace {

template <typename F>
void with_plain_type(int32_t type, F&& f) {
    switch (type) {
        case BYTE: f(uint8_t{}); return;
        case SBYTE: f(int8_t{}); return;
        case UINT: f(uint16_t{}); return;
        case INT: f(int16_t{}); return;
        case ULONG: f(uint32_t{}); return;
        case LONG: f(int32_t{}); return;
        case FLOAT: f(float{}); return;
        case DOUBLE: f(double{}); return;
        case ULONG64: f(uint64_t{}); return;
        case LONG64: f(int64_t{}); return;
        default: raise_error_text(E_INTERN, "not a plain sortable type");
    }
}

}  // namespace

bool is_plain_sortable(int32_t type) { return type_has(type, TYPE_ORDERED); }

void sort_plain_prefix(c_data& array, int64_t k, bool reverse) {
    if (k < 2) return;
    with_plain_type(array.type(), [&](auto tag) {
        using T = decltype(tag);
        T* p = static_cast<T*>(array.address());
        T* first = p;
        T* last = p + k;
        if constexpr (std::is_floating_point_v<T>) {
            // NaN apart first (at the end ascending, at the front descending): the rest sorts with
            // the plain comparison.
            auto is_number = [](T x) { return !std::isnan(x); };
            if (reverse) first = std::partition(p, p + k, [&](T x) { return !is_number(x); });
            else last = std::partition(p, p + k, is_number);
        }
        if (reverse) std::sort(first, last, [](T a, T b) { return b < a; });
        else std::sort(first, last);
    });
}

void distinct_values(c_data& array, c_data& out) {
    const int64_t n = array.n_elements();
    with_plain_type(array.type(), [&](auto tag) {
        using T = decltype(tag);
        const T* p = static_cast<const T*>(array.address());
        int64_t count = n > 0 ? 1 : 0;
        for (int64_t i = 1; i < n; ++i) count += !(p[i] == p[i - 1]);
        out.make_vector_typed(array.type(), array.subkind(), nullptr, count, true);
        T* q = static_cast<T*>(out.address());
        if (n > 0) *q++ = p[0];
        for (int64_t i = 1; i < n; ++i)
            if (!(p[i] == p[i - 1])) *q++ = p[i];
    });
}

}  // namespace tl

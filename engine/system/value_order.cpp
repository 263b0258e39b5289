#include "system/value_order.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"

#include <algorithm>
#include <cmath>

namespace tl {

namespace {

template <typename T>
bool nan_last_less(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
    }
    return a < b;
}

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
        if (reverse) std::sort(p, p + k, [](T a, T b) { return nan_last_less(b, a); });
        else std::sort(p, p + k, [](T a, T b) { return nan_last_less(a, b); });
    });
}

std::vector<int64_t> distinct_runs(c_data& array) {
    std::vector<int64_t> out;
    const int64_t n = array.n_elements();
    if (n == 0) return out;
    with_plain_type(array.type(), [&](auto tag) {
        using T = decltype(tag);
        const T* p = static_cast<const T*>(array.address());
        out.push_back(0);
        for (int64_t i = 1; i < n; ++i)
            if (!(p[i] == p[i - 1])) out.push_back(i);
    });
    return out;
}

}  // namespace tl

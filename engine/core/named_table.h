// c_named_table: a name map paired with a value container whose element i belongs to the name
// with value i (the session's routine, system-variable, common-block ... tables).
#pragma once

#include "core/error.h"
#include "core/name_map.h"
#include "core/seg_vector.h"
#include "core/vector.h"

namespace tl {

// Access and release of the value containers a named table may hold.
template <typename T>
T& named_value_at(c_vector<T>& values, uint64_t i) { return values.data[i]; }
template <typename T, typename Traits>
T& named_value_at(c_seg_vector<T, Traits>& values, uint64_t i) { return values.at(uint32_t(i)); }
template <typename T>
void named_values_release(c_vector<T>& values) { values.release(); }
template <typename T, typename Traits>
void named_values_release(c_seg_vector<T, Traits>& values) { values.clear(); }

template <typename Map, typename Values>
struct c_named_table {
    Map map;
    Values values;

    // The value of a name; an absent name raises E_AALOOK with the name.
    auto& at(const char* name) {
        typename Map::value_type v;
        if (!map.find(name, v)) raise_error_text(E_AALOOK, name, text_length(name));
        return named_value_at(values, uint64_t(v));
    }

    void clear() {
        map.clear();
        named_values_release(values);
    }

    void destroy() {
        clear();
        map.destroy();
    }
};

}  // namespace tl

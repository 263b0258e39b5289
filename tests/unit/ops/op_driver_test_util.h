// Helpers for the operator entry tests: cells made from plain values, arrays filled from lists,
// and element reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/data_cell.h"
#include "convert/convert_drivers.h"
#include "core/error.h"
#include "ops/op_context.h"

namespace tl::test {

inline s_op_context& op_cx() { return default_op_context(); }

// A cell that lets go of what it holds when the test ends.
struct cell : c_data {
    cell() = default;
    ~cell() { undef(); }
};

template <class V>
void fill_array(c_data& cell, int32_t type, std::initializer_list<V> values) {
    cell.make_vector(type, int64_t(values.size()), false);
    V* p = static_cast<V*>(cell.address());
    for (V v : values) *p++ = v;
}

template <class V>
V element(const c_data& cell, int64_t i) {
    V v;
    std::memcpy(&v, static_cast<const char*>(cell.address()) + i * int64_t(sizeof(V)), sizeof v);
    return v;
}

template <class V>
V scalar_value(const c_data& cell) {
    return element<V>(cell, 0);
}

inline std::string string_value(const c_data& cell) {
    const c_string<32>* s = cell.string_object();
    return std::string(s->text(), s->length());
}

inline std::string string_element(const c_data& cell, int64_t i) {
    const auto* s = static_cast<const c_string<32>*>(cell.address()) + i;
    return std::string(s->text(), s->length());
}

inline void fill_strings(c_data& cell, std::initializer_list<const char*> texts) {
    cell.make_vector(STRING, int64_t(texts.size()), false);
    auto* s = static_cast<c_string<32>*>(cell.address());
    for (const char* t : texts) (s++)->assign_cstr(t);
}

inline void make_temp(c_data& cell) { cell.set_storage_kind(STORAGE_TEMP); }

// The code and text of the error a call raises; code -1 when it raises none.
template <class F>
std::pair<int32_t, std::string> error_of(F call) {
    try {
        call();
    } catch (const c_error& e) {
        return {e.code, error_message_text(e, std::to_string(e.arg_index).c_str())};
    }
    return {-1, ""};
}

}  // namespace tl::test

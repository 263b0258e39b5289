// Cells for subscripting tests: integer arrays of a shape, string arrays, and readers.
#pragma once

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "subscript/subscript_list.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tl::subscript_test {

// A LONG array of the given extents holding `values` (0, 1, 2, ... when empty).
inline void make_longs(c_data& c, std::vector<int64_t> extents, std::vector<int32_t> values = {}) {
    c.make_array_extents(LONG, uint32_t(extents.size()), extents.data(), false);
    auto* p = static_cast<int32_t*>(c.address());
    for (int64_t i = 0; i < c.n_elements(); ++i) p[i] = values.empty() ? int32_t(i) : values[size_t(i)];
}

inline void make_ints(c_data& c, std::vector<int64_t> extents, std::vector<int16_t> values = {}) {
    c.make_array_extents(INT, uint32_t(extents.size()), extents.data(), false);
    auto* p = static_cast<int16_t*>(c.address());
    for (int64_t i = 0; i < c.n_elements(); ++i) p[i] = values.empty() ? int16_t(i) : values[size_t(i)];
}

inline void make_strings(c_data& c, std::vector<std::string> texts) {
    c.make_vector(STRING, int64_t(texts.size()), false);
    auto* p = static_cast<c_string<32>*>(c.address());
    for (size_t i = 0; i < texts.size(); ++i) p[i].assign(texts[i].data(), uint32_t(texts[i].size()));
}

// Every element of a numeric or string value as a 64-bit integer.
inline std::vector<int64_t> numbers(c_data& c) {
    std::vector<int64_t> out;
    const int32_t t = c.type();
    const auto* base = static_cast<const char*>(c.address());
    for (int64_t i = 0; i < c.n_elements(); ++i) out.push_back(element_to_i8_checked(t, base + i * type_size(t)));
    return out;
}

inline std::vector<std::string> texts(c_data& c) {
    std::vector<std::string> out;
    const auto* p = static_cast<const c_string<32>*>(c.address());
    for (int64_t i = 0; i < c.n_elements(); ++i) out.emplace_back(p[i].text(), p[i].length());
    return out;
}

inline std::vector<int64_t> shape(const c_data& c) {
    std::vector<int64_t> out;
    if (!c.is_array()) return out;
    for (uint32_t i = 0; i < c.dims->n_dims; ++i) out.push_back(c.dims->extent(i));
    return out;
}

inline int32_t error_code_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

// A subscript as the compiler writes it: an item code and its number cells.
struct s_sub {
    uint32_t code;
    std::vector<int64_t> numbers;  // range numbers, or one scalar value
    std::vector<int64_t> list;     // index array values (code ITEM_VALUE with an array)
    const char* text = nullptr;    // a STRING scalar value
};

// Cells for a list of written subscripts; they live as long as this record.
struct s_built {
    std::vector<c_data*> cells;
    std::vector<s_subscript_item> items;
    ~s_built() {
        for (c_data* c : cells) {
            c->undef();
            delete c;
        }
    }
    void build(c_subscript& list, const std::vector<s_sub>& subs) {
        std::vector<c_data*> values;
        for (const s_sub& s : subs) {
            items.push_back({s.code, {0, 0, 0}});
            if (s.text) {
                cells.push_back(new c_data);
                cells.back()->set_string_cstr(s.text);
                values.push_back(cells.back());
            } else if (!s.list.empty()) {
                cells.push_back(new c_data);
                cells.back()->make_vector(LONG64, int64_t(s.list.size()), false);
                std::memcpy(cells.back()->address(), s.list.data(), s.list.size() * 8);
                values.push_back(cells.back());
            }
            for (int64_t v : s.numbers) {
                cells.push_back(new c_data);
                cells.back()->set_long64(v);
                values.push_back(cells.back());
            }
        }
        list.build(uint32_t(subs.size()), items.data(), values.data());
    }
};

inline s_sub all() { return {ITEM_ALL, {}, {}}; }
inline s_sub at(int64_t i) { return {ITEM_VALUE, {i}, {}}; }
inline s_sub idx(std::vector<int64_t> v) { return {ITEM_VALUE, {}, v}; }
inline s_sub from(int64_t i) { return {ITEM_FROM, {i}, {}}; }
inline s_sub range(int64_t i, int64_t j) { return {ITEM_FROM_TO, {i, j}, {}}; }
inline s_sub from_stride(int64_t i, int64_t s) { return {ITEM_FROM_STRIDE, {i, s}, {}}; }
inline s_sub range_stride(int64_t i, int64_t j, int64_t s) { return {ITEM_FROM_TO_STRIDE, {i, j, s}, {}}; }
inline s_sub text_at(const char* t) { return {ITEM_VALUE, {}, {}, t}; }

}  // namespace tl::subscript_test

// A built-in routine's argument frame made by hand: positional cells, keyword slots by index and a
// result cell, all released at the end of the test.
#pragma once

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace tl::test {

struct s_test_frame {
    std::deque<c_data> cells;  // stable addresses
    std::vector<c_data*> positional;
    std::vector<c_data*> slots;
    c_data result;
    c_arg arg{};

    explicit s_test_frame(int32_t n_slots = 0) : slots(size_t(n_slots), nullptr) {}
    ~s_test_frame() {
        for (c_data& c : cells) c.undef();
        result.undef();
    }
    s_test_frame(const s_test_frame&) = delete;
    s_test_frame& operator=(const s_test_frame&) = delete;

    c_data& cell() { return cells.emplace_back(); }
    c_data& add_long(int32_t v) {
        c_data& c = cell();
        c.set_long(v);
        positional.push_back(&c);
        return c;
    }
    void add(c_data& c) { positional.push_back(&c); }
    void set_keyword(int32_t slot, c_data& c) { slots[size_t(slot)] = &c; }
    c_data& keyword_long(int32_t slot, int32_t v) {
        c_data& c = cell();
        c.set_long(v);
        set_keyword(slot, c);
        return c;
    }

    c_arg& frame() {
        arg.init();
        arg.n_args = int32_t(positional.size());
        arg.args = positional.data();
        arg.n_keywords = int32_t(slots.size());
        arg.keywords = slots.empty() ? nullptr : slots.data();
        arg.result = &result;
        return arg;
    }
};

// The error a call raises (code 0 when none).
template <typename F>
c_error raised(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e;
    }
    return c_error{};
}

inline std::vector<int64_t> extents_of(const c_data& a) {
    std::vector<int64_t> out;
    if (!a.is_array() || !a.dims) return out;
    for (uint32_t i = 0; i < a.dims->n_dims; ++i) out.push_back(a.dims->extent(i));
    return out;
}

template <class V>
std::vector<V> elements_of(const c_data& a) {
    std::vector<V> out(size_t(a.n_elements()));
    std::memcpy(out.data(), a.address(), out.size() * sizeof(V));
    return out;
}

// The cell hooks (extent readers) installed for the test.
struct ArrayRoutineTest : ::testing::Test {
    void SetUp() override { install_cell_access_hooks(); }
};

}  // namespace tl::test

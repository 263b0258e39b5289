// Cells native code keeps by address while language code runs under it: an overloaded operator's
// operands and result while its method runs, a bracket method's subscripts, a FOREACH method's
// state. The method may add variables to its caller's frame. A frame's cells grow in place while
// their address range lasts; a frame without one, or past it, moves its cells, and the executor's
// moved-cell fix-up re-points every held address that lay in the moved block, so the holder reads
// the cells where they are after the call. (Built-in calls hold their caller's cells too, and
// not all of them re-read their addresses: no cells move while one waits, see native_holds.)
// Holds nest with the calls that make them.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tl {

class c_data;

class c_held_cells {
public:
    // The pointers named here (null ones are passed over when followed).
    template <class... Cells>
        requires(sizeof...(Cells) <= 4 && (std::is_same_v<Cells, c_data*> && ...))
    explicit c_held_cells(Cells&... cells) : own_{&cells...}, slots_(own_), count_(sizeof...(Cells)) {
        push();
    }
    // count pointers at slots, which stay in place while the hold lasts.
    c_held_cells(c_data** const* slots, uint32_t count) : slots_(slots), count_(count) { push(); }
    ~c_held_cells() { innermost_ = outer_; }
    c_held_cells(const c_held_cells&) = delete;
    c_held_cells& operator=(const c_held_cells&) = delete;

    // f(c_data*&) for every held pointer that is not null, innermost hold first.
    template <class F>
    static void for_each(F&& f) {
        for (const c_held_cells* h = innermost_; h; h = h->outer_)
            for (uint32_t i = 0; i < h->count_; ++i)
                if (*h->slots_[i]) f(*h->slots_[i]);
    }

private:
    void push() {
        outer_ = innermost_;
        innermost_ = this;
    }

    c_data** own_[4] = {};
    c_data** const* slots_;
    uint32_t count_;
    c_held_cells* outer_ = nullptr;
    static c_held_cells* innermost_;
};

}  // namespace tl

// A cell owned by one scope: whatever it holds is released on every way out.
#pragma once

#include "core/data_cell.h"

namespace tl {

struct s_scoped_cell {
    c_data cell;
    s_scoped_cell() = default;
    s_scoped_cell(const s_scoped_cell&) = delete;
    s_scoped_cell& operator=(const s_scoped_cell&) = delete;
    ~s_scoped_cell() { cell.undef(); }
};

}  // namespace tl

// The drawing job record every device holds: the routines fill it before the device runs the
// job; an error inside the job is kept here and raised again once the job has closed.
#pragma once

#include "core/error.h"

#include <cstdint>

namespace tl {

struct s_plot_job {
    int32_t error_flag = 0;
    c_error stored_error{};
    double t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // copy of !P.T

    void clear_error() {
        error_flag = 0;
        stored_error = c_error{};
    }
};

}  // namespace tl

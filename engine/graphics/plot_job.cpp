/*
 * Initialises the job's data cells on construction and releases their payloads on destruction.
 */
#include "graphics/plot_job.h"

namespace tl {

s_plot_job::s_plot_job() {
    for (c_data& c : cells) c.init();
}

s_plot_job::~s_plot_job() { release_values(); }

void s_plot_job::release_values() {
    for (c_data& c : cells) c.undef();
}

}  // namespace tl

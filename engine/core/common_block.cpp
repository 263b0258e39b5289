#include "core/common_block.h"

#include <utility>

namespace tl {

c_data& c_common::add_variable(const char* name) {
    // Reserve the name slot first so a failure leaves the two lists the same length.
    if (names.size == names.capacity) names.reserve(names.size + names.size / 2 + 32);
    c_data& cell = variables.emplace_back();
    cell.release();
    cell.init();
    cell.set_storage_kind(STORAGE_COMMON);
    names.push_back(name);
    return cell;
}

void c_common::set_names(c_vector<const char*>& new_names) {
    if (new_names.size == names.size) {
        std::swap(names, new_names);
        return;
    }
    const uint64_t n = new_names.size < names.size ? new_names.size : names.size;
    for (uint64_t i = 0; i < n; ++i) names[i] = new_names[i];
}

void c_common::destroy() {
    variables.destroy();
    names.release();
}

}  // namespace tl

// c_common: the storage of a common block, its variables in declaration order and their names.
#pragma once

#include "core/data_cell_traits.h"
#include "core/object_vector.h"
#include "core/vector.h"

namespace tl {

struct c_common {
    c_object_vector<c_data> variables;
    c_vector<const char*> names;  // interned names, parallel to variables

    // Appends an undefined variable that lives in a common block, and its name.
    c_data& add_variable(const char* name);
    // Renames the variables. Lists of equal length are exchanged (the caller then holds the old
    // names); otherwise the first min(old, new) names are replaced and the count stays the block's.
    void set_names(c_vector<const char*>& new_names);
    uint64_t size() const { return variables.size; }
    void destroy();
};

}  // namespace tl

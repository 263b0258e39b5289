/*
 * Builds a structure in two passes over the pairs, first the tag layout, then the values; the
 * string variant wraps its texts in temporary cells and goes through the same routine.
 */
#include "io/anonymous_struct.h"

#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"

#include <deque>

namespace tl {

void set_anonymous_struct(c_data& out, const std::vector<std::pair<const char*, c_data*>>& tags) {
    c_struct_desc* desc = c_struct_desc::create_anonymous();
    try {
        desc->reserve_tags(uint32_t(tags.size()));
        for (const auto& [name, value] : tags) desc->add_named_tag(global_symbols->intern_cstr(name, true), *value);
        desc->finish();
    } catch (...) {
        c_struct_desc::destroy(desc);
        throw;
    }
    // Filled apart from out, so a throw while storing leaves out as it was.
    c_data built;
    try {
        built.set_struct(desc);
        // Index i matches the tag because the descriptor was filled in the same order.
        for (uint32_t i = 0; i < tags.size(); ++i) store_tag(built, i, *tags[i].second);
    } catch (...) {
        built.release();
        throw;
    }
    out.move(built);
}

void set_string_struct(c_data& out, const std::vector<std::pair<const char*, std::string>>& tags) {
    // Sized once, so the cell addresses kept in values stay valid through the final call.
    std::deque<s_scoped_cell> cells(tags.size());
    std::vector<std::pair<const char*, c_data*>> values;
    for (size_t i = 0; i < tags.size(); ++i) {
        cells[i].cell.set_string(tags[i].second.data(), uint32_t(tags[i].second.size()));
        values.emplace_back(tags[i].first, &cells[i].cell);
    }
    set_anonymous_struct(out, values);
}

}  // namespace tl

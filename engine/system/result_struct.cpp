#include "system/result_struct.h"

#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"

namespace tl {

c_struct_desc* anonymous_layout(const std::vector<s_result_tag>& tags) {
    c_struct_desc* desc = c_struct_desc::create_anonymous();
    try {
        desc->reserve_tags(uint32_t(tags.size()));
        for (const s_result_tag& t : tags) desc->add_named_tag(global_symbols->intern_cstr(t.name, true), *t.value);
        desc->finish();
    } catch (...) {
        c_struct_desc::destroy(desc);
        throw;
    }
    return desc;
}

void make_result_struct(c_data& out, const std::vector<s_result_tag>& tags) {
    c_struct_desc* desc = anonymous_layout(tags);
    out.set_struct(desc);
    for (uint32_t k = 0; k < tags.size(); ++k) store_tag(out, k, *tags[k].value);
}

}  // namespace tl

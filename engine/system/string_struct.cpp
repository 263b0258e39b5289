#include "system/string_struct.h"

#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"

namespace tl {

void set_string_struct(c_data& out, const std::vector<std::pair<const char*, std::string>>& tags) {
    c_struct_desc* desc = c_struct_desc::create_anonymous();
    try {
        desc->reserve_tags(uint32_t(tags.size()));
        for (const auto& tag : tags) {
            c_data value;
            value.set_empty_string();
            desc->add_named_tag(global_symbols->intern_cstr(tag.first, true), value);
            value.release();
        }
        desc->finish();
    } catch (...) {
        c_struct_desc::destroy(desc);
        throw;
    }
    c_data built;
    built.set_struct(desc);
    auto* instance = static_cast<uint8_t*>(built.address());
    for (uint32_t i = 0; i < tags.size(); ++i)
        reinterpret_cast<c_string<32>*>(instance + desc->tag_view(i).offset)
            ->assign(tags[i].second.data(), uint32_t(tags[i].second.size()));
    out.move(built);
}

}  // namespace tl

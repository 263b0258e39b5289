// Two-step member reads s.tag[i] and s.tag.inner of a number, inline, when the path's tag caches
// already name the tags: chain_get_direct's work without its calls. On any miss the instruction
// goes to chain_get_direct, which fills the caches (and sends everything it does not serve the
// general way), so results and errors stay the general road's. Included by handlers_members.h only.
#pragma once

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "exec/member_instructions.h"
#include "subscript/subscript_list.h"

#include <cstring>

namespace tl::member_fast {

// The tag a path step's cache holds for desc, -1 unless it is a hit that cached_tag_index would
// answer at once: the definition itself when named, else its layout with a tag of this very name.
[[gnu::always_inline]] inline int32_t path_cached_tag(const c_struct_desc& desc, const char* name, const s_tag_cache& cache) {
    const int32_t tag = cache.tag;
    if (desc.id >= 0 && !desc.is_anonymous()) return cache.layout_id == tag_cache_named_base + desc.id ? tag : -1;
    if (desc.layout_id == 0 || cache.layout_id != int64_t(desc.layout_id)) return -1;
    return tag >= 0 && uint32_t(tag) < desc.n_tags && desc.tag_names[tag] == name ? tag : -1;
}

// The bytes of one number, each width read as one move.
inline void read_number_bytes(u_cell_payload& to, const char* from, int64_t size) {
    switch (size) {
    case 1: std::memcpy(&to, from, 1); return;
    case 2: std::memcpy(&to, from, 2); return;
    case 4: std::memcpy(&to, from, 4); return;
    case 8: std::memcpy(&to, from, 8); return;
    default: std::memcpy(&to, from, 16); return;
    }
}

// An integer subscript as a 64-bit index, the commonest types read inline.
inline int64_t path_index(c_data& index) {
    switch (index.type()) {
    case LONG: return index.value.i4;
    case INT: return index.value.i2;
    case LONG64: return index.value.i8;
    default: return to_i8(index);
    }
}

// s.tag[i] (one scalar integer subscript of an array tag) or s.tag.inner (a scalar tag of a
// nested structure) into last; false where the general road must run.
[[gnu::always_inline]] inline bool path_get(c_data& root, const code_unit* items, uint32_t item_count, c_data* value, c_data& last) {
    constexpr uint32_t unplain = c_data::ARRAY | c_data::REF | c_data::ASSOC | c_data::UNDEF;
    // A result held by reference is followed (and a temporary's reference used up) by the general
    // road only.
    if (item_count < 6 || items[0].word[0] != member_ops::STEP_TAG || (root.flags & unplain) || root.type() != STRUCT ||
        !storage_is_var(root.flags) || last.is_ref())
        return member_ops::chain_get_direct(root, items, item_count, value, last);
    const c_struct_desc& desc = *root.desc();
    const int32_t tag = path_cached_tag(desc, items[1].name(), tag_cache_of(items[2]));
    if (tag < 0) return member_ops::chain_get_direct(root, items, item_count, value, last);
    const c_data& outer = desc.tag_template(uint32_t(tag));
    const char* at = static_cast<const char*>(root.address()) + outer.value.i8;
    const uint32_t second = items[3].word[0];
    int32_t type;
    uint32_t sub_kind;
    c_data* consumed = nullptr;
    if (second == member_ops::STEP_GROUP) {
        const auto* kinds = reinterpret_cast<const s_subscript_item*>(items + 6);
        if (item_count != 7 || items[4].word[0] != 1 || items[5].word[0] != 1 || kinds[0].code != ITEM_VALUE || !value)
            return false;
        c_data& index = *value;
        if ((index.flags & unplain) || !type_is_integer(index.type())) return false;
        type = outer.type();
        if (!outer.is_array() || !outer.dims || type > DCOMPLEX) return false;
        const int64_t k = path_index(index);
        if (k < 0 || k >= outer.dims->count) return false;
        const int64_t size = type_size(type);
        at += k * size;
        sub_kind = outer.subkind();
        consumed = &index;
    } else if (second == member_ops::STEP_TAG) {
        if (item_count != 6 || value) return false;
        if (outer.type() != STRUCT || (outer.is_array() && outer.dims) || !outer.desc()) return false;
        const c_struct_desc& nested = *outer.desc();
        const int32_t inner_tag = path_cached_tag(nested, items[4].name(), tag_cache_of(items[5]));
        if (inner_tag < 0) return member_ops::chain_get_direct(root, items, item_count, value, last);
        const c_data& inner = nested.tag_template(uint32_t(inner_tag));
        type = inner.type();
        if ((inner.is_array() && inner.dims) || type > DCOMPLEX) return false;
        at += inner.value.i8;
        sub_kind = inner.subkind();
    } else {
        return false;
    }
    u_cell_payload number{};
    read_number_bytes(number, at, type_size(type));
    c_data& r = last;
    if (&r == &root) return false;
    // put_number into an emptied cell: its kind kept, everything else the number's.
    if (r.flags & (c_data::DTOR | c_data::REF)) r.undef();
    r.flags = uint32_t(type) | (r.flags & c_data::SEGM_MASK) | (scalar_flags[type] << 8) |
              ((sub_kind << c_data::SUBKIND_SHIFT) & c_data::SUBKIND_MASK);
    r.aux = 0;
    r.pointer_word = nullptr;
    r.value = number;
    if (consumed && consumed != &r) consumed->undef_temp();
    return true;
}

}  // namespace tl::member_fast

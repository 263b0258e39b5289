// s.tag and s.tag = w inline, for the commonest case: a numeric scalar tag of a scalar structure
// or of a live object's instance, where the site's tag cache already holds the tag. Every check
// the general road makes is made here or sends the instruction there, so results and errors stay
// those of member_ops::tag_get and tag_set. Included by handlers_members.h only.
#pragma once

#include "core/data_cell.h"
#include "core/number_bytes.h"
#include "core/struct_desc.h"
#include "exec/machine.h"
#include "exec/member_instructions.h"
#include "exec/member_instructions_internal.h"
#include "objects/heap.h"

#include <cstring>

namespace tl::member_fast {

// The scalar structure a tag instruction works on: s itself, or the instance of the live object s
// refers to (object then true). Null for anything else: references, associations, arrays, null or
// stale objects go the general way.
inline c_data* cached_structure(c_machine& m, c_data& s, bool& object) {
    constexpr uint32_t refused = c_data::REF | c_data::ASSOC | c_data::ARRAY;
    if ((s.flags & (refused | c_data::SCALAR)) != c_data::SCALAR) return nullptr;
    object = false;
    if (s.type() == STRUCT) return &s;
    if (s.type() != OBJREF || !m.heap) return nullptr;
    const s_heap_handle h = s.value.handle;
    if (!m.heap->is_valid(h.slot, h.id)) return nullptr;
    c_data& instance = m.heap->cells.at(h.slot);
    if ((instance.flags & (refused | c_data::SCALAR)) != c_data::SCALAR || instance.type() != STRUCT) return nullptr;
    object = true;
    return &instance;
}

// The tag the cache names for this structure, -1 unless it is a plain direct entry (no property,
// no array tag) of this very definition, or of its layout with the tag of that name.
inline int32_t cached_tag(const s_tag_cache& cache, const c_data& structure, bool object, const char* name) {
    const c_struct_desc* d = structure.desc();
    if (!d || cache.layout_id == 0 || cache.kind != (object ? member_detail::tag_cache_object : 0)) return -1;
    const int32_t tag = cache.tag;
    if (tag < 0 || uint32_t(tag) >= d->n_tags) return -1;
    if (d->id >= 0 && !d->is_anonymous()) return cache.layout_id == tag_cache_named_base + d->id ? tag : -1;
    return d->layout_id != 0 && cache.layout_id == int64_t(d->layout_id) && d->tag_name(uint32_t(tag)) == name
               ? tag
               : -1;
}

// Whether a tag holds one plain number.
inline bool is_number_tag(const s_tag_view& t) { return !t.is_array && t.type >= BYTE && t.type <= DCOMPLEX; }

// s.tag into r_in; false, with nothing done, where the general road must run.
inline bool tag_get(c_machine& m, c_data& s, const char* name, const s_tag_cache& cache, c_data& r_in) {
    bool object = false;
    c_data* structure = cached_structure(m, s, object);
    if (!structure) return false;
    const int32_t tag = cached_tag(cache, *structure, object, name);
    if (tag < 0) return false;
    const c_struct_desc& d = *structure->desc();
    const s_tag_view t = d.tag_view(uint32_t(tag));
    if (!is_number_tag(t)) return false;
    // Read before the result changes: the result may be the structure.
    u_cell_payload number{};
    copy_number_bytes(&number, static_cast<const uint8_t*>(structure->address()) + t.offset, t.element_size);
    c_data& r = r_in.is_ref() ? *follow_reference(&r_in) : r_in;
    r.put_number(t.type, t.sub_kind, number);
    s.undef_temp_unless(&r);
    return true;
}

// t.tag = w_in; false, with nothing done, where the general road must run.
inline bool tag_set(c_machine& m, c_data& t, const char* name, const s_tag_cache& cache, c_data& w) {
    if (t.storage_kind() == STORAGE_SYSVAR) return false;
    constexpr uint32_t refused = c_data::REF | c_data::ASSOC | c_data::ARRAY;
    if ((w.flags & (refused | c_data::SCALAR)) != c_data::SCALAR) return false;
    bool object = false;
    c_data* structure = cached_structure(m, t, object);
    if (!structure || structure == &w) return false;
    const int32_t tag = cached_tag(cache, *structure, object, name);
    if (tag < 0) return false;
    const c_struct_desc& d = *structure->desc();
    const s_tag_view v = d.tag_view(uint32_t(tag));
    // A number into a tag of its own type: its bytes, as the conversion would give them.
    if (!is_number_tag(v) || v.sub_kind != 0 || w.type() != v.type) return false;
    copy_number_bytes(static_cast<uint8_t*>(structure->address()) + v.offset, &w.value, v.element_size);
    w.undef_temp_unless(&t);
    t.undef_temp();
    return true;
}

}  // namespace tl::member_fast

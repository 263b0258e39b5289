// Copying one object's instance over another's (STRUCT_ASSIGN) copies the hidden fields where
// the built-in classes keep their native handles (container storages, URL requests, XML parsers
// and documents). Those belong to one object only: the target keeps its own, and a container's
// contents become copies of the source's.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "core/scoped_cell.h"
#include "core/struct_desc.h"

namespace tl {

class c_data;

// Whether a tag of a class's instance is one of the hidden fields where a built-in class keeps a
// native handle: code in the language neither reads nor stores those, as if the tag were absent.
bool is_hidden_handle_tag(const c_struct_desc& desc, int32_t tag);

// The same for a tag reached through an object (object set) rather than a plain structure, asked
// on every tag access: the class's mark answers for the classes that keep no handles.
inline bool hidden_from_object(bool object, const c_struct_desc& desc, int32_t tag) {
    return object && (desc.flags & STRUCT_HIDDEN_HANDLES) && is_hidden_handle_tag(desc, tag);
}

// The target instance's hidden fields, taken before its data is overwritten.
struct s_native_keep {
    uint8_t* field = nullptr;  // the container storage's field
    void* native = nullptr;
    int32_t kind = 0;  // the view kind of objects/heap_services.h, 0 when the instance has none
    uint8_t* instance = nullptr;
    std::vector<std::pair<int64_t, uint64_t>> handles;  // every hidden field: offset, value
};

s_native_keep keep_native_storage(c_data& target_instance);

// After the instance copy (also a failed one): the target's hidden fields are put back.
// With copy set and a source instance whose storage is of the same kind, the target's storage
// then holds copies of the source's elements (LIST values, HASH entries, VUV_CONTAINER handles
// with a counted reference each); a source without storage empties it.
void restore_native_storage(const s_native_keep& keep, c_data& source_instance, bool copy);

// The target's tags named as the source object's hidden fields, with their values, taken before
// the copy: an address held there is the source's own and never reaches the target's data.
struct s_hidden_tags_keep {
    std::vector<uint32_t> tags;
    std::deque<s_scoped_cell> values;
};

s_hidden_tags_keep keep_tags_named_hidden(c_data& source_instance, c_data& target);

// After the copy (also a failed one): those tags get their values back.
void restore_tags_named_hidden(s_hidden_tags_keep& keep, c_data& target);

}  // namespace tl

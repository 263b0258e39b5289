// Services the data cell needs from subsystems built on top of it (structure descriptors, the
// heap, object classes, shared memory, conversions). Each is a function pointer that its owner
// installs when it starts; until then a safe default stands in (no heap: handles count nothing;
// no descriptors: instances have length 0 and own nothing).
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_struct_desc;

// A heap handle as stored in cells and elements: 8 bytes, id 0 is the null handle.
struct s_heap_handle {
    uint32_t slot;
    uint32_t id;
};
static_assert(sizeof(s_heap_handle) == 8);

struct s_cell_hooks {
    // ---- structure descriptors ----
    // Instance length in bytes (the element size of structure data).
    int64_t (*desc_length)(const c_struct_desc* desc);
    void (*desc_add_ref)(c_struct_desc* desc);
    // Drops one reference; an unregistered or anonymous descriptor whose count reaches 0 is deleted.
    void (*desc_drop_ref)(c_struct_desc* desc);
    // True when no tag owns anything (instances are reset by zeroing, released by freeing).
    bool (*desc_owns_nothing)(const c_struct_desc* desc);
    // Releases what one instance owns (texts, nested instances, heap references); no zeroing.
    void (*instance_release)(c_struct_desc* desc, void* instance);
    // Plain reset of one instance to its zero value.
    void (*instance_clear)(c_struct_desc* desc, void* instance);
    // Deep copy of one instance into another instance of the same descriptor (the target holds
    // valid contents, which the copy replaces).
    void (*instance_copy)(c_struct_desc* desc, const void* source, void* target);

    // ---- heap references ----
    void (*heap_add_ref_pointer)(s_heap_handle handle);
    void (*heap_add_ref_object)(s_heap_handle handle);
    void (*heap_release_pointer)(s_heap_handle handle);
    void (*heap_release_object)(s_heap_handle handle);

    // ---- objects ----
    // The class's truth overload: returns 0 when the class answered (result filled), nonzero when
    // the plain null test applies.
    int (*overload_istrue)(c_data& object, c_data& result);

    // ---- shared memory ----
    // One use of the session's segment record `segment` ends (unmapped when unused and marked).
    void (*shm_release)(uint32_t segment);

    // ---- conversions ----
    // A value standing for one number (a scalar or one-element array) as a signed 64-bit integer.
    int64_t (*value_to_i8)(c_data& value);
    // One element of a type at an address as a signed 64-bit integer.
    int64_t (*element_to_i8)(int32_t type, const void* element);
};

// The installed services. Owners overwrite their entries; restore_cell_hooks brings the defaults back.
extern s_cell_hooks cell_hooks;
void restore_cell_hooks();

// The default readers: integers directly, reals truncated toward zero when inside the signed 64-bit
// range (NaN, infinities and values outside raise E_RANGE), complex by the real part, STRING by a
// base-10 parse whose status is ignored, other types E_INVTYPE at position 0. A value that is an
// array of more than one element raises E_SCALAR naming the cell; an undefined one E_UNDEF at
// position 0.
int64_t default_element_to_i8(int32_t type, const void* element);
int64_t default_value_to_i8(c_data& value);

}  // namespace tl

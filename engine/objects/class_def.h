// Classes on the object side: class lookup by name, the view of an object's native part, and
// access to the fields where the built-in classes keep their native objects. The built-in classes
// themselves are defined by the session at start-up (session/predefined_structs).
// A class is a named structure descriptor with superclass entries (depth-first, in definition
// order), a native kind and INIT, CLEANUP and overload caches; the executor's method lookup
// (exec/method_lookup) reads and fills those caches.
#pragma once

#include "core/cell_hooks.h"

#include <cstdint>

namespace tl {

class c_data;
class c_struct_desc;

// Native kinds of a class (inherited with the hidden-field offset).
enum e_class_native_kind : int32_t {
    CLASS_NATIVE_NONE = 0,
    CLASS_NATIVE_CONTAINER = 1,
    CLASS_NATIVE_LIST = 2,
    CLASS_NATIVE_HASH = 3,
    CLASS_NATIVE_DICTIONARY = 4,
    CLASS_NATIVE_ORDEREDHASH = 5,
};

// The index of a class in the installed registry by name (any case), -1 when not defined.
int64_t class_index_by_name(const char* name);

// Where an object's native pointer lies in its heap cell (the instance): the hidden field for a
// container, its second word for LIST and the HASH family. Null when the cell is no instance of a
// class with a native kind. view_kind receives 1 container, 2 LIST or 3 hash table.
uint8_t* native_field_of_instance(c_data& cell, int32_t& view_kind);
// The pointer kept in such a field (fields need not be aligned for a pointer type).
void* load_native_field(const uint8_t* field);
void store_native_field(uint8_t* field, void* native);

// A view of an object's native part, made on the stack.
struct s_native_ref {
    int32_t kind = 0;          // 0 none, 1 container storage, 2 LIST storage, 3 hash table
    int32_t class_index = 0;
    int64_t offset = -1;       // hidden-field offset, -1 when none
    void* native = nullptr;

    // Empty, then attached when the value is a scalar OBJREF.
    void init(c_data& value);
    // Filled from a valid object whose class has a native kind; the kind only when the pointer is set.
    void attach(c_data& value);
};

// ---- native fields of the built-in classes (self must be a scalar OBJREF to a valid object) ----
void container_set(c_data& self, void* storage);
void* container_get(c_data& self, bool allow_uninitialized);
void list_set(c_data& self, void* list);
void* list_self(c_data& self, bool allow_uninitialized);
void hash_set(c_data& self, void* table);
void* hash_self(c_data& self, bool allow_uninitialized);
void sax_set(c_data& self, void* parser);
void* sax_get(c_data& self, bool allow_uninitialized);
void url_set(c_data& self, void* request);
void* url_get(c_data& self, bool allow_uninitialized);

// ---- the HASH family's answers for SIZE, ~ and the truth test ----
void hash_size_answer(c_data& self, c_data& result);
void hash_not_answer(c_data& self, c_data& result);
void hash_truth_answer(c_data& self, c_data& result);

}  // namespace tl

/*
 * Finds the place in a built-in class's heap instance where the pointer to its native object is
 * kept, and reads or writes that pointer. Two roads lead there: the native kind and offset in the
 * instance's own descriptor, which need no name lookup, and the class name, which finds the
 * class's part through inheritance and raises when there is none. The container, LIST and HASH
 * getters try the first and fall back on the second; the setters take the second. An s_native_ref
 * uses the first alone and stays empty for a value without a native part.
 */
#include "objects/class_def.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "objects/heap.h"
#include "objects/heap_services.h"
#include "objects/native_lookup.h"

#include <cstring>

namespace tl {

namespace {

c_symbol_table& symbols() {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    return *global_symbols;
}

c_heap& heap() {
    if (!global_heap) raise_error_text(E_INTERN, "no heap");
    return *global_heap;
}

// The field of a native class's part inside self's instance: the part's offset (0 for the class
// itself) plus `extra`, or plus the offset of the named tag of that class.
uint8_t* class_field(c_data& self, const char* class_name, int64_t extra, const char* tag) {
    c_data& cell = heap().object_of_value(self);
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, 0);
    if (!cell.is_scalar() || cell.type() != STRUCT || !cell.desc()) raise_error_arg(E_STRUCT, 0);
    c_struct_registry& registry = struct_registry();
    const int64_t cls = class_index_by_name(class_name);
    int64_t offset = -1;
    // inherits_struct sets offset to where the class's part begins, so subclass instances work
    // too. If the LIST part began at byte 16, its pointer would be at 16 + 8 = 24.
    if (cls < 0 || !registry.inherits_struct(cell.desc()->id, cls, offset))
        raise_error_text(E_INTERN, "object is not of the native class");
    if (tag) {
        const c_struct_desc* d = registry.at(cls);
        const int32_t t = d->tag_index(symbols().intern_cstr(tag, true));
        if (t < 0) raise_error_text(E_INTERN, "native field missing");
        extra += d->tag_view(uint32_t(t)).offset;
    }
    return static_cast<uint8_t*>(cell.address()) + offset + extra;
}

// Null raises E_NULLOBJ, and storage not yet initialised raises E_NOTINIT. With
// allow_uninitialized both tests are skipped, so the caller can receive null and must check for
// it.
void* checked_native(uint8_t* field, int32_t kind, bool allow_uninitialized) {
    void* p = load_native_field(field);
    if (allow_uninitialized) return p;
    if (!p) raise_error_arg(E_NULLOBJ, 0);
    if (!heap_services.storage_initialized(kind, p)) raise_error(E_NOTINIT);
    return p;
}

// LIST and the HASH family keep their native object in the hidden field's second word.
constexpr int64_t second_word = 8;

int64_t hash_entries(c_data& self) {
    void* table = load_native_field(class_field(self, "HASH", second_word, nullptr));
    if (!table) raise_error_arg(E_NULLOBJ, 0);
    return heap_services.hash_count(table);
}

}  // namespace

int64_t class_index_by_name(const char* name) {
    const char* key = symbols().intern_cstr(name, true);
    uint32_t index = 0;
    c_struct_registry& registry = struct_registry();
    // A name whose registry entry holds no descriptor counts as not defined too.
    if (!registry.names.find(key, index) || !registry.at(index)) return -1;
    return index;
}

void* load_native_field(const uint8_t* field) {
    void* p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

void store_native_field(uint8_t* field, void* native) { std::memcpy(field, &native, sizeof native); }

uint8_t* native_field_of_instance(c_data& cell, int32_t& view_kind) {
    // Set first, so that each early return leaves the caller with no kind.
    view_kind = NATIVE_NONE;
    if (!cell.is_scalar() || cell.type() != STRUCT) return nullptr;
    const c_struct_desc* d = cell.desc();
    if (!d || d->native_kind == CLASS_NATIVE_NONE || d->native_data_offset < 0) return nullptr;
    auto* base = static_cast<uint8_t*>(cell.address());
    if (!base) return nullptr;
    view_kind = native_view_kind(d->native_kind);
    return base + d->native_data_offset + (view_kind == NATIVE_CONTAINER ? 0 : second_word);
}

// ---- the view --------------------------------------------------------------------------------------

void s_native_ref::init(c_data& value_in) {
    // attach can return without touching the fields, so a view that is used again is cleared here.
    kind = 0;
    class_index = 0;
    offset = -1;
    native = nullptr;
    c_data& value = value_in.is_ref() && value_in.target ? *value_in.target : value_in;
    if (value.is_scalar() && value.type() == OBJREF) attach(value);
}

void s_native_ref::attach(c_data& value) {
    c_data* cell = live_object_instance(value);
    if (!cell) return;
    int32_t view_kind = NATIVE_NONE;
    const uint8_t* field = native_field_of_instance(*cell, view_kind);
    if (!field) return;
    // Class and offset are kept even when the pointer is still null; kind then stays 0, so kind is
    // what tells whether native can be used.
    class_index = int32_t(cell->desc()->id);
    offset = cell->desc()->native_data_offset;
    native = load_native_field(field);
    if (native) kind = view_kind;
}

// ---- native fields ---------------------------------------------------------------------------------

namespace {

// The field through the instance's own native kind when it is the one asked for (no name lookup),
// else through the class by name.
uint8_t* native_field(c_data& self, int32_t view_kind, const char* class_name, int64_t extra) {
    c_data& cell = heap().object_of_value(self);
    if (cell.is_defined() && cell.is_scalar() && cell.type() == STRUCT) {
        int32_t kind = NATIVE_NONE;
        // A cell that does not fit goes on to class_field, which finds the part by inheritance or
        // raises the error.
        if (uint8_t* field = native_field_of_instance(cell, kind); field && kind == view_kind) return field;
    }
    return class_field(self, class_name, extra, nullptr);
}

}  // namespace

// The setters overwrite the pointer without looking at the old one, so a caller that replaces a
// native object must have dealt with the former one.
void container_set(c_data& self, void* storage) { store_native_field(class_field(self, "VUV_CONTAINER", 0, nullptr), storage); }
void* container_get(c_data& self, bool allow) {
    return checked_native(native_field(self, NATIVE_CONTAINER, "VUV_CONTAINER", 0), NATIVE_CONTAINER, allow);
}
void list_set(c_data& self, void* list) { store_native_field(class_field(self, "LIST", second_word, nullptr), list); }

void* list_self(c_data& self, bool allow) {
    return checked_native(native_field(self, NATIVE_LIST, "LIST", second_word), NATIVE_LIST, allow);
}
void hash_set(c_data& self, void* table) { store_native_field(class_field(self, "HASH", second_word, nullptr), table); }
void* hash_self(c_data& self, bool allow) {
    return checked_native(native_field(self, NATIVE_HASH, "HASH", second_word), NATIVE_HASH, allow);
}
// Here the pointer lies in a tagged field, found by name at each call.
void sax_set(c_data& self, void* parser) { store_native_field(class_field(self, "ZUDAVEZORAR", 0, "SAXPTR"), parser); }
void* sax_get(c_data& self, bool allow) {
    return checked_native(class_field(self, "ZUDAVEZORAR", 0, "SAXPTR"), NATIVE_SAX, allow);
}
void url_set(c_data& self, void* request) { store_native_field(class_field(self, "ZIZEZURIV", 0, "CURLPTR"), request); }
void* url_get(c_data& self, bool allow) {
    return checked_native(class_field(self, "ZIZEZURIV", 0, "CURLPTR"), NATIVE_NONE, allow);
}

// ---- HASH family answers ---------------------------------------------------------------------------

void hash_size_answer(c_data& self, c_data& result) {
    const int64_t n = hash_entries(self);
    // The type changes one count before LONG is full: 2147483646 entries give a LONG, 2147483647 a
    // LONG64. Either way the answer is a one-element array, not a scalar.
    if (n > 2147483646) {
        result.make_vector(LONG64, 1, false);
        std::memcpy(result.address(), &n, sizeof n);
    } else {
        const int32_t v = int32_t(n);
        result.make_vector(LONG, 1, false);
        std::memcpy(result.address(), &v, sizeof v);
    }
}

// An empty table gives 1, a filled one 0.
void hash_not_answer(c_data& self, c_data& result) { result.set_byte(hash_entries(self) == 0 ? 1 : 0); }

void hash_truth_answer(c_data& self, c_data& result) { result.set_long(hash_entries(self) != 0 ? 1 : 0); }

}  // namespace tl

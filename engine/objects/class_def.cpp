#include "objects/class_def.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "objects/heap.h"
#include "objects/heap_services.h"

#include <cstring>

namespace tl {

namespace {

// One predefined class: superclasses (their fields come first, in order), own fields, native kind
// with its hidden-field offset, and the class flags.
struct s_class_spec {
    const char* name;
    const char* parents[2];
    const char* fields[2];
    int32_t native_kind;
    int64_t hidden_offset;
    uint32_t flags;
};

constexpr uint32_t predefined_used = class_flag_predefined | class_flag_in_use;

// In definition order: a class's superclasses stand before it.
constexpr s_class_spec predefined_classes[] = {
    {"VUV_OBJECT", {}, {"__OBJ__"}, CLASS_NATIVE_NONE, -1, class_flag_predefined},
    {"VUV_CONTAINER", {}, {"__VUV_CONTAINER__"}, CLASS_NATIVE_CONTAINER, 0, predefined_used},
    {"LIST", {"VUV_OBJECT", "VUV_CONTAINER"}, {}, CLASS_NATIVE_LIST, 0, predefined_used},
    {"HASH", {"VUV_OBJECT"}, {"__HASH__"}, CLASS_NATIVE_HASH, 0, predefined_used},
    {"ORDEREDHASH", {"HASH"}, {}, CLASS_NATIVE_ORDEREDHASH, 0, predefined_used},
    {"DICTIONARY", {"HASH"}, {}, CLASS_NATIVE_DICTIONARY, 0, predefined_used},
    {"TIMER", {}, {"__OBJ__"}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_VARIABLE", {}, {"__OBJ__"}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_NUMBER", {"VUV_VARIABLE"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_STRING", {"VUV_VARIABLE"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_POINTER", {"VUV_VARIABLE"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_INTEGER", {"VUV_NUMBER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_FLOAT", {"VUV_NUMBER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_DOUBLE", {"VUV_NUMBER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_COMPLEX", {"VUV_NUMBER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_DCOMPLEX", {"VUV_NUMBER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_BYTE", {"VUV_INTEGER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_INT", {"VUV_INTEGER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_UINT", {"VUV_INTEGER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_LONG", {"VUV_INTEGER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_ULONG", {"VUV_INTEGER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_LONG64", {"VUV_INTEGER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
    {"VUV_ULONG64", {"VUV_INTEGER"}, {}, CLASS_NATIVE_NONE, -1, predefined_used},
};

c_symbol_table& symbols() {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    return *global_symbols;
}

c_heap& heap() {
    if (!global_heap) raise_error_text(E_INTERN, "no heap");
    return *global_heap;
}

void define_class(c_struct_registry& registry, const s_class_spec& spec) {
    int64_t index = -1;
    c_struct_desc** slot = nullptr;
    c_struct_desc* d = registry.struct_slot(symbols().intern_cstr(spec.name, true), index, slot);
    if (!slot) return;  // defined before
    c_data field;
    field.set_ulong64(0);
    for (const char* parent_name : spec.parents) {
        if (!parent_name) break;
        const int64_t p = class_index_by_name(parent_name);
        const c_struct_desc* parent = registry.at(p);
        if (!parent) raise_error_text(E_INTERN, "superclass not defined");
        // The superclass's fields, in its own order, make its part of the instance.
        int64_t offset = -1;
        for (uint32_t t = 0; t < parent->n_tags; ++t) {
            const int64_t at = d->add_named_tag(parent->tag_name(t), parent->tag_template(t));
            if (offset < 0) offset = at;
        }
        d->add_inherited(int32_t(p), offset < 0 ? d->instance_length : offset);
    }
    for (const char* field_name : spec.fields) {
        if (!field_name) break;
        d->add_named_tag(symbols().intern_cstr(field_name, true), field);
    }
    field.release();
    if (spec.native_kind != CLASS_NATIVE_NONE) {
        d->native_kind = spec.native_kind;
        d->native_data_offset = spec.hidden_offset;
    }
    d->flags |= spec.flags;
    d->publish(slot);
    d->register_layout();
    if (index >= 0 && std::strcmp(spec.name, "VUV_OBJECT") == 0) registry.object_class_index = index;
}

int32_t view_kind_of(int32_t native_kind) {
    switch (native_kind) {
    case CLASS_NATIVE_CONTAINER: return NATIVE_CONTAINER;
    case CLASS_NATIVE_LIST: return NATIVE_LIST;
    case CLASS_NATIVE_HASH:
    case CLASS_NATIVE_DICTIONARY:
    case CLASS_NATIVE_ORDEREDHASH: return NATIVE_HASH;
    default: return NATIVE_NONE;
    }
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

void define_predefined_classes() {
    c_struct_registry& registry = struct_registry();
    install_struct_desc_hooks();
    for (const s_class_spec& spec : predefined_classes) define_class(registry, spec);
}

int64_t class_index_by_name(const char* name) {
    const char* key = symbols().intern_cstr(name, true);
    uint32_t index = 0;
    c_struct_registry& registry = struct_registry();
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
    view_kind = NATIVE_NONE;
    if (!cell.is_scalar() || cell.type() != STRUCT) return nullptr;
    const c_struct_desc* d = cell.desc();
    if (!d || d->native_kind == CLASS_NATIVE_NONE || d->native_data_offset < 0) return nullptr;
    auto* base = static_cast<uint8_t*>(cell.address());
    if (!base) return nullptr;
    view_kind = view_kind_of(d->native_kind);
    return base + d->native_data_offset + (view_kind == NATIVE_CONTAINER ? 0 : second_word);
}

// ---- the view --------------------------------------------------------------------------------------

void s_native_ref::init(c_data& value_in) {
    kind = 0;
    class_index = 0;
    offset = -1;
    native = nullptr;
    c_data& value = value_in.is_ref() && value_in.target ? *value_in.target : value_in;
    if (value.is_scalar() && value.type() == OBJREF) attach(value);
}

void s_native_ref::attach(c_data& value) {
    if (!global_heap || !global_heap->holds_object(value.value.handle)) return;
    c_data& cell = global_heap->cell(value.value.handle.slot);
    int32_t view_kind = NATIVE_NONE;
    const uint8_t* field = native_field_of_instance(cell, view_kind);
    if (!field) return;
    class_index = int32_t(cell.desc()->id);
    offset = cell.desc()->native_data_offset;
    native = load_native_field(field);
    if (native) kind = view_kind;
}

// ---- native fields ---------------------------------------------------------------------------------

void container_set(c_data& self, void* storage) { store_native_field(class_field(self, "VUV_CONTAINER", 0, nullptr), storage); }
void* container_get(c_data& self, bool allow) {
    return checked_native(class_field(self, "VUV_CONTAINER", 0, nullptr), NATIVE_CONTAINER, allow);
}
void list_set(c_data& self, void* list) { store_native_field(class_field(self, "LIST", second_word, nullptr), list); }
void* list_self(c_data& self, bool allow) {
    return checked_native(class_field(self, "LIST", second_word, nullptr), NATIVE_LIST, allow);
}
void hash_set(c_data& self, void* table) { store_native_field(class_field(self, "HASH", second_word, nullptr), table); }
void* hash_self(c_data& self, bool allow) {
    return checked_native(class_field(self, "HASH", second_word, nullptr), NATIVE_HASH, allow);
}
void sax_set(c_data& self, void* parser) { store_native_field(class_field(self, "ZUDAVEZORAR", 0, "SAXPTR"), parser); }
void* sax_get(c_data& self, bool allow) {
    return checked_native(class_field(self, "ZUDAVEZORAR", 0, "SAXPTR"), NATIVE_SAX, allow);
}
void url_set(c_data& self, void* request) { store_native_field(class_field(self, "ZIZEZURIV", 0, "CURLPTR"), request); }

// ---- HASH family answers ---------------------------------------------------------------------------

void hash_size_answer(c_data& self, c_data& result) {
    const int64_t n = hash_entries(self);
    if (n > 2147483646) {
        result.make_vector(LONG64, 1, false);
        std::memcpy(result.address(), &n, sizeof n);
    } else {
        const int32_t v = int32_t(n);
        result.make_vector(LONG, 1, false);
        std::memcpy(result.address(), &v, sizeof v);
    }
}

void hash_not_answer(c_data& self, c_data& result) { result.set_byte(hash_entries(self) == 0 ? 1 : 0); }

void hash_truth_answer(c_data& self, c_data& result) { result.set_long(hash_entries(self) != 0 ? 1 : 0); }

}  // namespace tl

// c_struct_desc: the layout of a structure value. Tags are template cells whose type, shape and
// payload offset fix one field of the instance; a name-sorted index finds tags by name; a layout
// id lets structure operations compare layouts without walking the tags.
//
// c_struct_registry is the part of the session that descriptors lean on: the structure table and
// its name map, the anonymous counter and the text numbering that hands out layout ids.
#pragma once

#include "core/arena.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/name_map.h"
#include "core/seg_vector.h"
#include "core/vector.h"

#include <cstdint>

namespace tl {

class c_data;
class c_struct_desc;

enum e_struct_flag : uint32_t {
    STRUCT_USED = 0x1,         // a method of the class has been searched
    STRUCT_HANDLES = 0x2,      // some tag holds POINTER or OBJREF data (here or in a parent)
    STRUCT_PLAIN = 0x4,        // instances are copied as bytes
    STRUCT_OWNS_NOTHING = 0x8, // instances are reset by zeroing and released by freeing
    STRUCT_NONNUMERIC = 0x10,  // some tag is not numeric
    STRUCT_INHERITS = 0x20,
    STRUCT_ENGINE = 0x40,      // defined by the engine at start-up
    STRUCT_OBJECT = 0x80,      // inherits from the root object class
    STRUCT_HIDDEN_HANDLES = 0x100,  // a built-in class that keeps native handles in hidden tags, or a subclass
};

inline constexpr uint32_t struct_new_flags = STRUCT_PLAIN | STRUCT_OWNS_NOTHING;
inline constexpr int64_t struct_unregistered = -1;
// Ids compared as unsigned at or above this are unregistered or anonymous: counted, deletable.
inline constexpr uint64_t struct_counted_id = uint64_t(INT64_MAX);
inline constexpr uint32_t overload_cache_size = 35;
// Bytes per tag in the tag block: a template cell, a name pointer, a sorted index entry.
inline constexpr uint32_t tag_block_entry = 44;

// The name of an anonymous structure until it is first shown.
inline constexpr const char anonymous_struct_name[] = "##############";
inline constexpr uint32_t anonymous_struct_name_length = 14;

struct s_superclass_entry {
    int32_t index;   // structure table index
    int32_t direct;  // 1: a parent named in this definition; 0: reached through one
    int64_t offset;  // byte offset of that part in the instance
};

// A tag record of the structure instruction: the tag's position in the sorted index and its
// interned name; the rest belongs to the compiled code.
struct s_tag_record {
    uint32_t sorted_position;
    uint32_t reserved;
    const char* name;
    uint64_t code_words[4];
};
static_assert(sizeof(s_tag_record) == 48);

// What set_tags reports per tag.
struct s_tag_placement {
    int64_t offset;
    int64_t size;
};

// One tag as the instance sees it.
struct s_tag_view {
    int32_t type;
    uint32_t sub_kind;
    c_struct_desc* desc;  // nested descriptor of a STRUCT tag, else null
    int64_t offset;
    int64_t count;         // elements: 1 for a scalar tag
    int64_t element_size;  // the nested length for STRUCT
    bool is_array;
    int64_t size() const { return count * element_size; }
};

class c_struct_desc {
public:
    c_string<32> name;
    const char** tag_names;   // n interned names, inside the tag block
    int64_t id;               // -1 unregistered; table index; or an anonymous running number
    int32_t native_kind;      // 0 or the native data kind of a built-in class (inherited)
    uint32_t flags;
    uint32_t n_tags;
    uint32_t tag_capacity;
    int64_t alignment;
    int64_t instance_length;
    int64_t data_length;      // sum of the tags' data sizes without padding
    c_data* tag_cells;        // the tag block: templates, then names, then the sorted index
    uint32_t* sorted;         // tag numbers in ascending name order
    uint32_t* overload_cache; // object classes: 35 routine indexes, -1 until looked up
    c_vector<s_superclass_entry> superclasses;
    int32_t init_index;
    int32_t cleanup_index;
    int64_t native_data_offset;
    int64_t overload_generation;
    uint32_t placed_tags;
    uint32_t layout_id;       // 0 until registered
    int64_t ref_count;

    // ---- making ----
    static c_struct_desc* create();
    static c_struct_desc* create_anonymous();
    // Frees a descriptor held through a pointer and clears the pointer.
    static void destroy(c_struct_desc*& desc);
    void free();
    // Back to the new state; the name stays.
    void clear();

    void set_name(const char* text, uint32_t length);
    void reserve_tags(uint32_t n);
    // Places the next tag with the type, sub-kind and shape of a value; returns its offset.
    int64_t add_tag(const c_data& value);
    // add_tag and the tag's interned name.
    int64_t add_named_tag(const char* name, const c_data& value);
    void set_tag_name(uint32_t tag, const char* interned_name) { tag_names[tag] = interned_name; }
    void set_tags(uint32_t n, const s_tag_record* records, c_data* const* values, s_tag_placement* out);
    void add_inherited(int32_t struct_index, int64_t offset);
    // Rounds the length to the alignment and sorts the names; a repeated name raises E_DUPTAG.
    void finish();
    // finish for this descriptor = previous + one new last tag, inserted into previous's order.
    void finish_extending(const c_struct_desc* previous);
    void publish(c_struct_desc** slot);

    // ---- looking up ----
    int32_t tag_index(const char* engine_text) const;
    int32_t tag_index_text(const char* text) const;
    // The name; an anonymous one gets its shown form on first use.
    const c_string<32>& name_text();
    const char* tag_name(uint32_t tag) const { return tag_names[tag]; }
    int64_t length() const { return instance_length; }
    bool is_anonymous() const { return id != struct_unregistered && uint64_t(id) >= struct_counted_id; }
    // Inline: every tag read and store starts here.
    s_tag_view tag_view(uint32_t tag) const {
        const c_data& cell = tag_cells[tag];
        s_tag_view view{};
        view.type = cell.type();
        view.sub_kind = cell.subkind();
        view.desc = view.type == STRUCT ? cell.desc() : nullptr;
        view.offset = cell.value.i8;
        view.is_array = cell.is_array() && cell.dims;
        view.count = view.is_array ? cell.dims->count : 1;
        view.element_size = view.desc ? view.desc->instance_length : type_size(view.type);
        return view;
    }
    const c_data& tag_template(uint32_t tag) const { return tag_cells[tag]; }

    // ---- layouts ----
    // Types and shapes in tag order, nested structures by their own layout id; names and
    // offsets do not count.
    void register_layout();
    bool same_layout(c_struct_desc& other);
    void require_same(c_struct_desc& other);

    // ---- instances ----
    // Deep copy onto an instance with valid contents; an undefined tag raises E_INTERN.
    void copy_instance(const void* source, void* target) const;
    void clear_instance(void* instance) const;
    void release_instance(void* instance) const;

    // ---- references ----
    void add_ref() { ++ref_count; }
    // Deletes an unregistered or anonymous descriptor whose count reaches 0.
    void drop_ref();

private:
    friend class c_struct_registry;
    c_struct_desc();
    ~c_struct_desc() = default;
    void reset_fields();
    void release_templates();
    void allocate_tag_block(uint32_t capacity);
    void grow_tag_block();
    c_data& next_template();
    void place(const c_data& value);
    void sort_tags();
    void check_duplicates() const;
    // This layout alone, its nested ones already numbered.
    void register_own_layout();
};
static_assert(sizeof(c_struct_desc) == 176);

// Name order of tags: the texts' bytes as unsigned values, a proper prefix first.
int compare_tag_names(const char* a, const char* b);

// ---- the session's structure services -----------------------------------------------------------

class c_struct_registry {
public:
    c_name_map names;                     // structure name -> table index
    c_seg_vector<c_struct_desc*> table;   // slot = index; slots never move
    c_name_map texts;                     // numbers structure names and layout texts
    c_arena layout_texts;                 // the layout texts that were numbered
    uint64_t next_anonymous_id = 0;
    uint64_t anonymous_names = 0;         // counter behind the shown anonymous names
    int64_t object_class_index = -1;      // the root object class, once defined
    bool ready = false;

    void init();
    // Frees every named descriptor and the tables.
    void destroy();

    // The named structure, or a new one to be stored into *slot when complete (slot null when
    // the structure already exists).
    c_struct_desc* struct_slot(const char* interned_name, int64_t& index, c_struct_desc**& slot);
    c_struct_desc* at(int64_t index) const;
    // The text's number (existing or newly handed out); the text must outlive the registry.
    uint32_t number_text(const char* engine_text);
    // 1 when structure i is j (offset 0) or inherits it (offset of that part).
    bool inherits_struct(int64_t i, int64_t j, int64_t& offset) const;
    bool struct_is_a(int64_t index, const char* interned_name) const;
    uint64_t take_anonymous_id() { return next_anonymous_id++; }
};

// The installed registry, or a process-wide default made on first use.
c_struct_registry& struct_registry();
void install_struct_registry(c_struct_registry* registry);

// Points the data cell's descriptor services at this file's implementations.
void install_struct_desc_hooks();

}  // namespace tl

/*
 * Builds structure descriptors, finds their tags, numbers their layouts and copies or frees the
 * instances they describe. Tags are placed one at a time as template cells that carry offsets;
 * finishing pads the length and sorts the names, and lookups depend on that order. Layout numbers
 * come from a text shared through the registry, so equal layouts compare as equal integers. Named
 * descriptors belong to the registry, anonymous ones to their reference count, and data cells
 * reach all of this through the hooks installed here.
 */
#include "core/struct_desc.h"

#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/type_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tl {

namespace {

// The mask works only for powers of two: 13 with alignment 8 gives 20 & ~7 = 16. Alignments of 1
// or less leave n as it is.
int64_t round_up(int64_t n, int64_t alignment) {
    return alignment > 1 ? (n + alignment - 1) & ~(alignment - 1) : n;
}

bool is_handle_type(int32_t type) { return type == POINTER || type == OBJREF; }

void release_handle(int32_t type, s_heap_handle h) {
    if (type == POINTER) cell_hooks.heap_release_pointer(h);
    else cell_hooks.heap_release_object(h);
}

void add_handle_ref(int32_t type, s_heap_handle h) {
    if (type == POINTER) cell_hooks.heap_add_ref_pointer(h);
    else cell_hooks.heap_add_ref_object(h);
}

s_heap_handle load_handle(const uint8_t* at) {
    s_heap_handle h;
    std::memcpy(&h, at, sizeof h);
    return h;
}

c_string<32>& string_at(uint8_t* at) { return *reinterpret_cast<c_string<32>*>(at); }
const c_string<32>& string_at(const uint8_t* at) { return *reinterpret_cast<const c_string<32>*>(at); }

c_struct_registry* installed_registry = nullptr;

struct s_static_text {
    s_text_header header;
    char text[8];
};
alignas(8) constexpr s_static_text reserved_first_text = {{1, 0}, "#"};

}  // namespace

int compare_tag_names(const char* a, const char* b) { return text_compare(a, b); }

// ---- making ------------------------------------------------------------------------------------

c_struct_desc::c_struct_desc() { reset_fields(); }

// Frees nothing: owned blocks must be gone before this runs, as in clear(). The name is not
// touched. An alignment of 1 is the neutral start for the way add_tag combines alignments.
void c_struct_desc::reset_fields() {
    tag_names = nullptr;
    id = struct_unregistered;
    native_kind = 0;
    flags = struct_new_flags;
    n_tags = 0;
    tag_capacity = 0;
    alignment = 1;
    instance_length = 0;
    data_length = 0;
    tag_cells = nullptr;
    sorted = nullptr;
    overload_cache = nullptr;
    superclasses = {};
    init_index = -1;
    cleanup_index = -1;
    native_data_offset = -1;
    overload_generation = 0;
    placed_tags = 0;
    layout_id = 0;
    ref_count = 0;
}

// The hooks go in before the first descriptor exists, so cells can work with it from the start.
// The new descriptor has a reference count of 0.
c_struct_desc* c_struct_desc::create() {
    install_struct_desc_hooks();
    return new c_struct_desc();
}

// The id decides how the descriptor ends: anonymous ids start at struct_counted_id, and drop_ref()
// frees only descriptors with ids from there up.
c_struct_desc* c_struct_desc::create_anonymous() {
    c_struct_desc* d = create();
    d->id = int64_t(struct_registry().take_anonymous_id());
    d->set_name(anonymous_struct_name, anonymous_struct_name_length);
    return d;
}

// Frees at once, whatever the reference count says, and nulls the caller's pointer. Null is
// accepted.
void c_struct_desc::destroy(c_struct_desc*& desc) {
    if (desc) desc->free();
    desc = nullptr;
}

void c_struct_desc::free() {
    clear();
    name.release();
    delete this;
}

// Goes over the whole capacity, since every cell in the block is constructed, in use or not. This
// drops the references to nested descriptors; the cells stay constructed and can be filled again.
void c_struct_desc::release_templates() {
    for (uint32_t i = 0; i < tag_capacity; ++i) tag_cells[i].release();
}

void c_struct_desc::clear() {
    release_templates();
    // One block holds cells, names and sorted index, so this frees all three. The name texts are
    // not owned and stay.
    mem_free(tag_cells);
    mem_free(overload_cache);
    superclasses.release();
    reset_fields();
}

void c_struct_desc::set_name(const char* text, uint32_t length) { name.assign(text, length); }

// Template cells first (32-byte aligned within the block), then the names, then the sorted index.
void c_struct_desc::allocate_tag_block(uint32_t capacity) {
    uint8_t* block = capacity ? static_cast<uint8_t*>(mem_alloc_bytes(size_t(capacity) * tag_block_entry)) : nullptr;
    tag_cells = reinterpret_cast<c_data*>(block);
    tag_names = block ? reinterpret_cast<const char**>(block + size_t(capacity) * sizeof(c_data)) : nullptr;
    sorted = block ? reinterpret_cast<uint32_t*>(block + size_t(capacity) * (sizeof(c_data) + sizeof(char*)))
                   : nullptr;
    for (uint32_t i = 0; i < capacity; ++i) {
        new (tag_cells + i) c_data();
        tag_names[i] = nullptr;
        sorted[i] = i;
    }
    tag_capacity = capacity;
}

// Starts a new tag list and reuses the block when it is large enough. The tags are then expected
// through add_tag, in order; finish() refuses the descriptor if one of the n is still unnamed.
void c_struct_desc::reserve_tags(uint32_t n) {
    flags = struct_new_flags;
    release_templates();
    if (tag_capacity < n) {
        uint8_t* old = reinterpret_cast<uint8_t*>(tag_cells);
        allocate_tag_block(n);  // on failure the old block stays, its cells undefined
        mem_free(old);
    } else {
        for (uint32_t i = 0; i < tag_capacity; ++i) tag_names[i] = nullptr;
    }
    // n_tags is the promised count, placed_tags the number laid out so far; add_tag raises n_tags
    // only when it goes past the promise.
    n_tags = n;
    placed_tags = 0;
    // A new tag list: the old layout no longer applies.
    alignment = 1;
    instance_length = 0;
    data_length = 0;
    layout_id = 0;
}

// Tags beyond the reserved count make room for themselves; cells move as bytes, which keeps
// what they point to (dimension records, descriptor references) with them.
void c_struct_desc::grow_tag_block() {
    const uint32_t old_capacity = tag_capacity;
    c_data* old_cells = tag_cells;
    const char** old_names = tag_names;
    uint32_t* old_sorted = sorted;
    const uint32_t capacity = old_capacity < 4 ? 4 : old_capacity * 2;
    auto* block = static_cast<uint8_t*>(mem_alloc_bytes(size_t(capacity) * tag_block_entry));
    auto* cells = reinterpret_cast<c_data*>(block);
    for (uint32_t i = 0; i < capacity; ++i) new (cells + i) c_data();
    if (old_capacity) std::memcpy(static_cast<void*>(cells), static_cast<const void*>(old_cells),
                                  size_t(old_capacity) * sizeof(c_data));
    tag_cells = cells;
    tag_names = reinterpret_cast<const char**>(block + size_t(capacity) * sizeof(c_data));
    sorted = reinterpret_cast<uint32_t*>(block + size_t(capacity) * (sizeof(c_data) + sizeof(char*)));
    for (uint32_t i = 0; i < capacity; ++i) {
        tag_names[i] = i < old_capacity ? old_names[i] : nullptr;
        sorted[i] = i < old_capacity ? old_sorted[i] : i;
    }
    tag_capacity = capacity;
    // Only the memory goes: the old cells are not released, because their references now belong to
    // the copies.
    mem_free(old_cells);
}

// Places one tag behind the last and returns its offset. With instance_length 1, a tag of size and
// alignment 8 goes to offset 8 and leaves the length at 16. Everything is worked out in locals and
// checked before the layout fields change, so a refused tag leaves the layout as it was.
int64_t c_struct_desc::add_tag(const c_data& value_cell) {
    const c_data& v = value_cell.is_ref() && value_cell.target ? *value_cell.target : value_cell;
    if (placed_tags >= tag_capacity) grow_tag_block();

    const int32_t type = v.type();
    if (type > UNDEFINED) raise_error_text(E_INTERN, "invalid tag type");
    uint32_t new_flags = flags;
    int64_t element_size = type_size(type);
    int64_t element_alignment = type_table[type].alignment;
    int64_t element_data = element_size;
    uint32_t sub_kind = 0;
    c_struct_desc* nested = nullptr;
    if (type_has(type, TYPE_NUMERIC)) {
        sub_kind = v.subkind();
    } else if (type == STRUCT) {
        nested = v.desc();
        if (!nested) raise_error_text(E_INTERN, "structure value without descriptor");
        element_size = nested->instance_length;
        element_alignment = nested->alignment;
        element_data = nested->data_length;
        new_flags |= STRUCT_NONNUMERIC;
        // A structure keeps these two flags only while every tag allows it; one nested structure
        // without the flag takes it away for the rest of the tag list.
        if (!(nested->flags & STRUCT_PLAIN)) new_flags &= ~STRUCT_PLAIN;
        if (!(nested->flags & STRUCT_OWNS_NOTHING)) new_flags &= ~STRUCT_OWNS_NOTHING;
        // Handles inside a nested instance are handles of this instance too.
        new_flags |= nested->flags & STRUCT_HANDLES;
    } else {
        new_flags &= ~(STRUCT_PLAIN | STRUCT_OWNS_NOTHING);
        new_flags |= STRUCT_NONNUMERIC;
        if (is_handle_type(type)) new_flags |= STRUCT_HANDLES;
    }
    if (element_alignment < 1) element_alignment = 1;  // undefined tags have no alignment of their own

    const int64_t offset = round_up(instance_length, element_alignment);

    const int64_t count = v.is_array() && v.dims ? v.dims->count : 1;
    // Instances are addressed with 64-bit byte counts; a tag that cannot fit is refused whole.
    if (element_size > 0 && count > (INT64_MAX - 64 - offset) / element_size) raise_error(E_TOOMANY);

    flags = new_flags;
    // For powers of two this is the larger one: 8 and 4 give (7 | 3) + 1 = 8.
    alignment = ((element_alignment - 1) | (alignment - 1)) + 1;
    c_data& cell = tag_cells[placed_tags];
    if (v.is_array() && v.dims) {
        cell.set_array_view(type, sub_kind, nested, *v.dims);
    } else {
        cell.set_template(type, sub_kind, nested);
    }
    // A template has no value, so its value field carries the tag's offset within the instance.
    cell.value.i8 = offset;

    instance_length = offset + count * element_size;
    // data_length leaves padding out: one byte followed by an 8-byte number gives 9 here and 16 in
    // instance_length.
    data_length += count * element_data;
    if (placed_tags >= n_tags) n_tags = placed_tags + 1;
    ++placed_tags;
    return offset;
}

int64_t c_struct_desc::add_named_tag(const char* tag_name, const c_data& value) {
    // Taken first, because add_tag advances placed_tags. Only the name's pointer is kept, so the
    // text must last as long as the descriptor uses it.
    const uint32_t tag = placed_tags;
    const int64_t offset = add_tag(value);
    tag_names[tag] = tag_name;
    return offset;
}

void c_struct_desc::set_tags(uint32_t n, const s_tag_record* records, c_data* const* values,
                             s_tag_placement* out) {
    reserve_tags(n);
    // UINT32_MAX marks a free position, so positions 0, 1, 1 are caught at the third tag. n
    // positions, each in range and used once, make a full ordering.
    for (uint32_t k = 0; k < n; ++k) sorted[k] = UINT32_MAX;
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t offset = add_tag(*values[k]);
        tag_names[k] = records[k].name;
        const uint32_t position = records[k].sorted_position;
        // The compiled records must form an ordering of the tags; anything else would make
        // name lookups read outside the index.
        if (position >= n || sorted[position] != UINT32_MAX)
            raise_error_text(E_INTERN, "invalid tag order");
        sorted[position] = k;
        if (out) out[k] = {offset, tag_view(k).size()};
    }
    instance_length = round_up(instance_length, alignment);
    // A linear pass checks the given order against the comparison, and the tags are sorted only if
    // it fails. Equal names fail it too, and check_duplicates() then raises the error.
    bool ordered = true;
    for (uint32_t k = 1; k < n && ordered; ++k)
        ordered = compare_tag_names(tag_names[sorted[k - 1]], tag_names[sorted[k]]) < 0;
    if (!ordered) sort_tags();
    check_duplicates();
}

// Flattens the ancestry: the parent goes in as direct (1), then each of its own superclasses as
// indirect (0), shifted by the parent's offset. A parent at 16 with a superclass at 8 gives that
// superclass the offset 24. Lookups therefore need not climb a chain.
void c_struct_desc::add_inherited(int32_t struct_index, int64_t offset) {
    c_struct_registry& registry = struct_registry();
    const c_struct_desc* parent = registry.at(struct_index);
    if (!parent) raise_error_text(E_INTERN, "superclass not defined");

    superclasses.push_back({struct_index, 1, offset});
    flags |= STRUCT_INHERITS;
    if (struct_index == registry.object_class_index) flags |= STRUCT_OBJECT;
    const uint64_t inherited = parent->superclasses.size;  // parent may be this descriptor
    for (uint64_t i = 0; i < inherited; ++i) {
        // Copied out, because push_back may move the array when the parent is this descriptor.
        const s_superclass_entry e = parent->superclasses.data[i];
        superclasses.push_back({e.index, 0, e.offset + offset});
    }
    if (parent->flags & STRUCT_OBJECT) flags |= STRUCT_OBJECT;
    if (parent->native_kind) {
        native_kind = parent->native_kind;
        native_data_offset = parent->native_data_offset + offset;
    }
    flags |= parent->flags & (STRUCT_HANDLES | STRUCT_HIDDEN_HANDLES);
    if ((flags & STRUCT_OBJECT) && !overload_cache) {
        overload_cache = static_cast<uint32_t*>(mem_alloc_bytes(overload_cache_size * sizeof(uint32_t)));
        std::memset(overload_cache, 0xff, overload_cache_size * sizeof(uint32_t));
    }
}

void c_struct_desc::sort_tags() {
    for (uint32_t i = 0; i < n_tags; ++i) sorted[i] = i;
    const char** names = tag_names;
    std::sort(sorted, sorted + n_tags,
              [names](uint32_t a, uint32_t b) { return compare_tag_names(names[a], names[b]) < 0; });
}

// Needs the sorted index, where equal names are neighbours. With several pairs, the last in sort
// order is reported.
void c_struct_desc::check_duplicates() const {
    const char* duplicate = nullptr;
    for (uint32_t k = 1; k < n_tags; ++k) {
        const char* a = tag_names[sorted[k - 1]];
        const char* b = tag_names[sorted[k]];
        if (compare_tag_names(a, b) == 0) duplicate = b;
    }
    if (duplicate) raise_error_text(E_DUPTAG, duplicate, text_length(duplicate));
}

void c_struct_desc::finish() {
    for (uint32_t i = 0; i < n_tags; ++i)
        if (!tag_names[i]) raise_error_text(E_INTERN, "tag without name");
    // Tail padding keeps each element of an array of instances aligned: 9 bytes at alignment 8
    // become 16.
    instance_length = round_up(instance_length, alignment);
    sort_tags();
    check_duplicates();
}

// Fast form of finish() for a descriptor that equals previous plus one last tag: a binary search
// finds the new tag's place and the old index is copied around it. The first tags must be those of
// previous, in the same order; only the count is checked. If previous sorts as {1, 0} and the new
// tag 2 belongs between them, the result is {1, 2, 0}.
void c_struct_desc::finish_extending(const c_struct_desc* previous) {
    if (!previous || previous->n_tags + 1 != n_tags || n_tags == 0) {
        finish();
        return;
    }
    const uint32_t last = n_tags - 1;
    const char* key = tag_names[last];
    if (!key) raise_error_text(E_INTERN, "tag without name");
    instance_length = round_up(instance_length, alignment);
    uint32_t lo = 0, hi = last;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int c = compare_tag_names(key, tag_names[previous->sorted[mid]]);
        if (c == 0) raise_error_text(E_DUPTAG, key, text_length(key));
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    for (uint32_t k = last; k > lo; --k) sorted[k] = previous->sorted[k - 1];
    sorted[lo] = last;
    for (uint32_t k = lo; k-- > 0;) sorted[k] = previous->sorted[k];
}

// Finishes first, as that may raise; the slot then never receives an unfinished descriptor. The
// slot holds one reference.
void c_struct_desc::publish(c_struct_desc** slot) {
    finish();
    *slot = this;
    add_ref();
}

// ---- looking up --------------------------------------------------------------------------------

int32_t c_struct_desc::tag_index(const char* key) const {
    if (n_tags == 0) return -1;
    const uint32_t key_length = text_length(key);
    uint32_t lo = 0, hi = n_tags;
    // Ends with hi at the first name greater than the key, so the one before it is the only
    // candidate. Among A, C, F the key C ends at hi = 2 and tests position 1. The result is the
    // tag's number in order of placing, not its sorted position.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const char* name_mid = tag_names[sorted[mid]];
        if (text_compare(key, key_length, name_mid, text_length(name_mid)) < 0) hi = mid;
        else lo = mid + 1;
    }
    if (hi == 0) return -1;
    const uint32_t tag = sorted[hi - 1];
    const char* found = tag_names[tag];
    return text_equal(key, key_length, found, text_length(found)) ? int32_t(tag) : -1;
}

int32_t c_struct_desc::tag_index_text(const char* text) const {
    const size_t length = std::strlen(text);
    // Room for an 8-byte header and a zero tail: 5 characters take 24 bytes, leaving 11 zeros
    // behind the text.
    const size_t bytes = (length & ~size_t(7)) + 24;
    auto* block = static_cast<char*>(mem_alloc_bytes(bytes));
    std::memset(block, 0, bytes);
    s_text_header header{uint32_t(length), 0};
    std::memcpy(block, &header, sizeof header);
    std::memcpy(block + sizeof header, text, length);
    const int32_t tag = tag_index(block + sizeof header);
    mem_free(block);
    return tag;
}

// Gives an anonymous structure its shown name on first request. Number 26 becomes # and 13 hex
// digits, #000000000001a; this overwrites the second #, so later calls return the same name.
const c_string<32>& c_struct_desc::name_text() {
    if (name.length() >= 2 && name.text()[0] == '#' && name.text()[1] == '#') {
        // Shown names come from a counter, so they do not depend on where the descriptor lies.
        static constexpr char digits[] = "0123456789abcdef";
        uint64_t number = struct_registry().anonymous_names++;
        char hex[13];
        for (int i = 12; i >= 0; --i) {
            hex[i] = digits[number & 0xf];
            number >>= 4;
        }
        if (name.length() < 14) set_name(anonymous_struct_name, anonymous_struct_name_length);
        name.overwrite(1, hex, 13);
    }
    return name;
}

// ---- layouts -----------------------------------------------------------------------------------

namespace {

void ensure_room(s_arena_writer& w, uint32_t margin) {
    while (w.room < w.written || w.room - w.written < margin) w.grow();
}

void push_u64(s_arena_writer& w, uint64_t v) {
    w.push_u32(uint32_t(v));
    w.push_u32(uint32_t(v >> 32));
}

}  // namespace

void c_struct_desc::register_layout() {
    if (layout_id != 0) return;
    // Nested layouts are part of this one, so they are numbered first; an explicit stack keeps
    // structures nested without end off the native stack.
    std::vector<c_struct_desc*> pending{this};
    // A descriptor stays on the stack until its nested layouts are numbered, then is looked at
    // again. One used by two tags is pushed twice, which is why the number is tested again before
    // registering.
    while (!pending.empty()) {
        c_struct_desc* d = pending.back();
        bool nested_first = false;
        for (uint32_t i = 0; i < d->n_tags; ++i) {
            const s_tag_view t = d->tag_view(i);
            if (t.type == STRUCT && t.desc && t.desc->layout_id == 0) {
                pending.push_back(t.desc);
                nested_first = true;
            }
        }
        if (nested_first) continue;
        pending.pop_back();
        if (d->layout_id == 0) d->register_own_layout();
    }
}

// Writes the layout as bytes, tag by tag, then looks it up: a known text gives its old number, a
// new one is kept and numbered. Tag names are left out, so structures that differ only in names
// share a layout. Nested structures appear by number and must be registered before.
void c_struct_desc::register_own_layout() {
    c_struct_registry& registry = struct_registry();
    s_arena_writer w;
    w.begin(registry.layout_texts);
    for (uint32_t i = 0; i < n_tags; ++i) {
        ensure_room(w, 80);
        const s_tag_view t = tag_view(i);
        const uint32_t nested_id = t.desc ? t.desc->layout_id : 0;
        if (!t.is_array) {
            if (t.type != STRUCT) {
                w.push_byte(uint8_t(t.sub_kind << 5 | uint32_t(t.type)));
                w.push_byte(1);
            } else {
                w.push_byte(STRUCT);
                w.push_byte(0x41);
                w.push_u32(t.sub_kind);
                w.push_u32(nested_id);
            }
            continue;
        }
        const c_dims& d = *tag_cells[i].dims;
        const uint32_t n = d.n_dims;
        // One width serves all extents of a tag: one byte if all are below 256, four if all fit
        // INT32_MAX, else eight. Extents 300 and 4 take four bytes each.
        bool small = true, medium = true;
        for (uint32_t k = 0; k < n; ++k) {
            small = small && d.extent(k) < 256;
            medium = medium && d.extent(k) <= INT32_MAX;
        }
        // For a 10 by 20 array of a non-structure type the shape is 4 | 8 | 0x30 = 0x3c, and the
        // bytes 2, 10, 20 follow it.
        uint8_t shape = n == 1 ? 2 : 4;
        if (n <= 255) shape |= 8;
        if (small) shape |= 0x30;
        else if (medium) shape |= 0x20;
        if (t.type == STRUCT) shape |= 0x40;
        w.push_byte(t.type == STRUCT ? uint8_t(STRUCT) : uint8_t(t.sub_kind << 5 | uint32_t(t.type)));
        w.push_byte(shape);
        if (t.type == STRUCT) {
            w.push_u32(t.sub_kind);
            w.push_u32(nested_id);
        }
        auto push_number = [&](uint64_t v) {
            if (small) w.push_byte(uint8_t(v));
            else if (medium) w.push_u32(uint32_t(v));
            else push_u64(w, v);
        };
        if (n == 1) {
            push_number(uint64_t(d.extent(0)));
            continue;
        }
        if (shape & 8) w.push_byte(uint8_t(n));
        else w.push_u32(n);
        for (uint32_t k = 0; k < n; ++k) {
            ensure_room(w, 128);
            push_number(uint64_t(d.extent(k)));
        }
    }
    ensure_room(w, 16);
    char* text = reinterpret_cast<char*>(w.start());
    const uint32_t padded = text_padded(w.written);
    text_pad_tail(text, w.written, padded);
    s_text_header* header = text_header(text);
    header->length = w.written;
    header->hash = 0;

    uint32_t number = 0;
    if (registry.texts.find(text, number)) {
        layout_id = number;  // the scratch text is simply not kept
        return;
    }
    header->hash = hash_padded_words(text, padded);
    // Until here the text lay in unclaimed arena space; raising used is what keeps it from being
    // written over.
    registry.layout_texts.head->used += sizeof(s_text_header) + padded;
    layout_id = registry.texts.add_next(text);
}

bool c_struct_desc::same_layout(c_struct_desc& other) {
    if (this == &other) return true;
    if (layout_id == 0) register_layout();
    if (other.layout_id == 0) other.register_layout();
    return layout_id == other.layout_id;
}

void c_struct_desc::require_same(c_struct_desc& other) {
    if (!same_layout(other)) raise_error(E_DIFFST);
}

// ---- instances ---------------------------------------------------------------------------------

void c_struct_desc::copy_instance(const void* source, void* target) const {
    if (source == target) return;
    if (flags & STRUCT_PLAIN) {
        if (instance_length > 0) std::memcpy(target, source, size_t(instance_length));
        return;
    }
    // The target must already be a valid instance: assign_string replaces the strings it holds and
    // its old handles are released. Strings lie 32 bytes apart and handles 8.
    for (uint32_t i = 0; i < n_tags; ++i) {
        const s_tag_view t = tag_view(i);
        const auto* from = static_cast<const uint8_t*>(source) + t.offset;
        auto* to = static_cast<uint8_t*>(target) + t.offset;
        if (type_has(t.type, TYPE_NUMERIC)) {
            if (t.size() > 0) std::memcpy(to, from, size_t(t.size()));
        } else if (t.type == STRING) {
            for (int64_t k = 0; k < t.count; ++k) string_at(to + 32 * k).assign_string(string_at(from + 32 * k));
        } else if (t.type == STRUCT) {
            for (int64_t k = 0; k < t.count; ++k)
                t.desc->copy_instance(from + k * t.element_size, to + k * t.element_size);
        } else if (is_handle_type(t.type)) {
            for (int64_t k = 0; k < t.count; ++k) {
                const s_heap_handle h = load_handle(from + 8 * k);
                const s_heap_handle old = load_handle(to + 8 * k);
                add_handle_ref(t.type, h);  // first, in case both are the same handle
                release_handle(t.type, old);
                std::memcpy(to + 8 * k, &h, sizeof h);
            }
        } else {
            raise_error_text(E_INTERN, "undefined structure tag");
        }
    }
}

// Leaves an instance that can be filled again, unlike release_instance, which leaves the bits of
// released handles in place and suits memory that is about to go.
void c_struct_desc::clear_instance(void* instance) const {
    if (flags & STRUCT_OWNS_NOTHING) {
        if (instance_length > 0) std::memset(instance, 0, size_t(instance_length));
        return;
    }
    for (uint32_t i = 0; i < n_tags; ++i) {
        const s_tag_view t = tag_view(i);
        auto* at = static_cast<uint8_t*>(instance) + t.offset;
        if (t.type == STRING) {
            for (int64_t k = 0; k < t.count; ++k) string_at(at + 32 * k).release();
        } else if (t.type == STRUCT) {
            for (int64_t k = 0; k < t.count; ++k) t.desc->clear_instance(at + k * t.element_size);
        } else if (is_handle_type(t.type)) {
            for (int64_t k = 0; k < t.count; ++k) {
                release_handle(t.type, load_handle(at + 8 * k));
                std::memset(at + 8 * k, 0, 8);
            }
        } else if (t.size() > 0) {
            std::memset(at, 0, size_t(t.size()));
        }
    }
}

// Gives back what the instance owns without resetting its handles, so it must run only once on the
// same contents.
void c_struct_desc::release_instance(void* instance) const {
    if (flags & STRUCT_OWNS_NOTHING) return;
    for (uint32_t i = 0; i < n_tags; ++i) {
        const s_tag_view t = tag_view(i);
        auto* at = static_cast<uint8_t*>(instance) + t.offset;
        if (t.type == STRING) {
            for (int64_t k = 0; k < t.count; ++k) string_at(at + 32 * k).release();
        } else if (t.type == STRUCT) {
            if (t.desc->flags & STRUCT_OWNS_NOTHING) continue;
            for (int64_t k = 0; k < t.count; ++k) t.desc->release_instance(at + k * t.element_size);
        } else if (is_handle_type(t.type)) {
            for (int64_t k = 0; k < t.count; ++k) release_handle(t.type, load_handle(at + 8 * k));
        }
    }
}

namespace {

// Descriptors whose last reference went while another was being freed: freeing a descriptor drops
// its nested ones, and a chain nested without end must not recurse on the native stack.
thread_local std::vector<c_struct_desc*> descs_to_free;
thread_local bool freeing_descs = false;

}  // namespace

// If A nests B and B nests C, dropping A frees A, whose templates drop B into the queue; the loop
// frees B, which queues C. While the queue can grow, the stack depth does not depend on the length
// of the chain. Descriptors with ids below struct_counted_id are counted but never freed here,
// since the registry owns them.
void c_struct_desc::drop_ref() {
    if (--ref_count > 0 || uint64_t(id) < struct_counted_id) return;
    if (freeing_descs) {
        try {
            descs_to_free.push_back(this);
            return;
        } catch (const std::bad_alloc&) {
            // no room to defer: free it here, on the native stack
        }
    }
    struct s_drain {
        bool outer;
        s_drain() : outer(!freeing_descs) { freeing_descs = true; }
        ~s_drain() {
            if (outer) freeing_descs = false;
        }
    } drain;
    free();
    if (!drain.outer) return;
    while (!descs_to_free.empty()) {
        c_struct_desc* next = descs_to_free.back();
        descs_to_free.pop_back();
        next->free();
    }
    descs_to_free.shrink_to_fit();
}

// ---- the data cell's services ------------------------------------------------------------------

namespace {

int64_t hook_length(const c_struct_desc* d) { return d ? d->length() : 0; }
void hook_add_ref(c_struct_desc* d) {
    if (d) d->add_ref();
}
void hook_drop_ref(c_struct_desc* d) {
    if (d) d->drop_ref();
}
bool hook_owns_nothing(const c_struct_desc* d) { return !d || (d->flags & STRUCT_OWNS_NOTHING); }
void hook_release(c_struct_desc* d, void* instance) {
    if (d && instance) d->release_instance(instance);
}
void hook_clear(c_struct_desc* d, void* instance) {
    if (d && instance) d->clear_instance(instance);
}
void hook_copy(c_struct_desc* d, const void* source, void* target) {
    if (d) d->copy_instance(source, target);
}

}  // namespace

// Runs at every create(); writing the same pointers again changes nothing. The heap hooks used
// above for handles are not set here and must be in place before an instance with handles is
// copied or released.
void install_struct_desc_hooks() {
    cell_hooks.desc_length = hook_length;
    cell_hooks.desc_add_ref = hook_add_ref;
    cell_hooks.desc_drop_ref = hook_drop_ref;
    cell_hooks.desc_owns_nothing = hook_owns_nothing;
    cell_hooks.instance_release = hook_release;
    cell_hooks.instance_clear = hook_clear;
    cell_hooks.instance_copy = hook_copy;
}

// ---- registry ----------------------------------------------------------------------------------

void c_struct_registry::init() {
    names.init(64);
    texts.init(64);
    layout_texts.default_chunk_size = 4096;
    next_anonymous_id = struct_counted_id;
    anonymous_names = 0;
    object_class_index = -1;
    // Number 0 goes to a text that no layout can be (every tag's entry has at least two bytes;
    // the empty text is the layout of a structure without tags), so no layout is numbered 0.
    number_text(reserved_first_text.text);
    ready = true;
}

void c_struct_registry::destroy() {
    // Templates first: named descriptors refer to each other, and none may go before all
    // references to it have been dropped.
    for (uint32_t i = 0; i < table.size; ++i)
        if (c_struct_desc* d = table.at(i)) d->release_templates();
    // This is free() and not drop_ref(), which leaves named descriptors alone.
    for (uint32_t i = 0; i < table.size; ++i)
        if (c_struct_desc* d = table.at(i)) d->free();
    table.clear();
    names.destroy();
    texts.destroy();
    layout_texts.free_chunks();
    ready = false;
}

// Either the name has a descriptor, which is returned with a null slot, or a new empty one comes
// back with the slot to publish it in. Until publish() fills the slot the table entry is null, so
// a second request for the name makes another descriptor.
c_struct_desc* c_struct_registry::struct_slot(const char* interned_name, int64_t& index,
                                              c_struct_desc**& slot) {
    const uint32_t i = names.add_next(interned_name);
    // Names and table grow together, so a name's number is also its table index.
    if (names.added) table.push() = nullptr;
    index = i;
    if (c_struct_desc* d = table.at(i)) {
        slot = nullptr;
        return d;
    }
    c_struct_desc* d = c_struct_desc::create();
    d->id = i;
    d->set_name(interned_name, text_length(interned_name));
    number_text(interned_name);
    slot = &table.at(i);
    return d;
}

// Null for an index out of range and also for a name that has no published descriptor yet.
c_struct_desc* c_struct_registry::at(int64_t index) const {
    if (index < 0 || index >= int64_t(table.size)) return nullptr;
    return table.at(uint32_t(index));
}

uint32_t c_struct_registry::number_text(const char* engine_text) {
    uint32_t number = 0;
    if (texts.find(engine_text, number)) return number;
    return texts.add_next(engine_text);
}

// A defined structure inherits itself at offset 0. Otherwise one pass over the superclass list of
// i is enough, as add_inherited() has copied the indirect ancestors in. The offset is -1 when the
// answer is false.
bool c_struct_registry::inherits_struct(int64_t i, int64_t j, int64_t& offset) const {
    offset = -1;
    if (i == j && at(i)) {
        offset = 0;
        return true;
    }
    const c_struct_desc* d = at(i);
    if (!d) return false;
    for (const s_superclass_entry& e : d->superclasses)
        if (e.index == j) {
            offset = e.offset;
            return true;
        }
    return false;
}

bool c_struct_registry::struct_is_a(int64_t index, const char* interned_name) const {
    const c_struct_desc* d = at(index);
    if (!d) return false;
    const uint32_t length = text_length(interned_name);
    auto named = [&](const c_struct_desc* s) {
        return s && text_equal(s->name.text(), s->name.length(), interned_name, length);
    };
    if (named(d)) return true;
    for (const s_superclass_entry& e : d->superclasses)
        if (named(at(e.index))) return true;
    return false;
}

c_struct_registry& struct_registry() {
    if (installed_registry) return *installed_registry;
    // Kept for the life of the process when no session installs its own.
    static c_struct_registry* fallback = [] {
        auto* r = new c_struct_registry;
        r->init();
        return r;
    }();
    return *fallback;
}

// Null brings the fallback back. Ids and layout numbers belong to the registry in place when they
// were taken, so descriptors made under one must not be compared under another.
void install_struct_registry(c_struct_registry* registry) { installed_registry = registry; }

}  // namespace tl

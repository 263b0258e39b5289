/*
 * Reads, stores, fills and assigns structure tags addressed by number, in scalar structures and in
 * structure arrays. Each entry point follows a reference to its target cell, checks the structure
 * and tag number, and turns them into an address: instance start plus tag offset. Values then
 * mostly travel as typed element runs through convert_tag_elements; plain scalar numbers have
 * byte-copy shortcuts, and whole instances of equal layout go through the descriptor's
 * copy_instance. Readers build anything larger than a number in a scratch cell and move it into
 * the result last. No state is kept between calls.
 */
#include "convert/struct_tags.h"

#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/type_table.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tl {

namespace {

// A working cell that gives back whatever it still holds when it goes out of scope.
struct s_scratch_cell {
    c_data cell;
    ~s_scratch_cell() { cell.release(); }
};

// Follows one reference only. A reference with no target comes back as itself, so the checks that
// follow see the reference cell.
c_data& deref(c_data& c) { return c.is_ref() && c.target ? *c.target : c; }
const c_data& deref(const c_data& c) { return c.is_ref() && c.target ? *c.target : c; }

// The stride between elements. A structure's size depends on its descriptor, not on the type code
// alone; without a descriptor it is 0.
int64_t element_size_of(int32_t type, const c_struct_desc* desc) {
    return type == STRUCT ? (desc ? desc->length() : 0) : type_size(type);
}

bool is_handle(int32_t type) { return type == POINTER || type == OBJREF; }
// The bytes of one number (1 to 16 of them), each width copied as one move.
void copy_number(void* to, const void* from, int64_t size) {
    switch (size) {
    case 1: std::memcpy(to, from, 1); return;
    case 2: std::memcpy(to, from, 2); return;
    case 4: std::memcpy(to, from, 4); return;
    case 8: std::memcpy(to, from, 8); return;
    case 16: std::memcpy(to, from, 16); return;
    default: std::memcpy(to, from, size_t(size)); return;
    }
}

// The types held in a cell's payload as plain bytes: every number.
bool is_plain_number(int32_t type) { return type >= BYTE && type <= DCOMPLEX; }

// n elements between typed addresses through the typed converters; the target elements hold
// valid contents, which are replaced.
void convert_tag_elements(int32_t source_type, uint32_t source_sub_kind, c_struct_desc* source_desc,
                          const void* source, int32_t target_type, uint32_t target_sub_kind,
                          c_struct_desc* target_desc, void* target, int64_t n);

// The structure behind a value; E_UNDEF or E_STRUCT naming the cell.
c_struct_desc& struct_of(c_data& s) {
    // Tested before the type, so an undefined cell is reported as undefined and not as a
    // non-structure.
    if (s.is_undef()) raise_error_cell(E_UNDEF, &s);
    if (s.type() != STRUCT || !s.desc()) raise_error_cell(E_STRUCT, &s);
    return *s.desc();
}

// A tag or element past the structure's is no argument: the message names it by number.
[[noreturn]] void raise_past_end(const char* what, int64_t number) {
    const std::string text = std::string(what) + " " + std::to_string(number);
    raise_error_text(E_RANGE, text.c_str());
}

// Tags count from 0 and are unsigned, so one upper test is enough: with 3 tags, 0 to 2 pass and 3
// raises.
void check_tag(const c_struct_desc& d, uint32_t tag) {
    if (tag >= d.n_tags) raise_past_end("tag", tag);
}

// The index is not checked here; callers must have bounded it by n_elements first. Index 0 is also
// the way to reach a scalar structure's single instance.
uint8_t* instance_at(c_data& s, const c_struct_desc& d, int64_t index) {
    return static_cast<uint8_t*>(s.address()) + index * d.length();
}

// One source element into each of n target elements.
void broadcast_element(int32_t st, uint32_t ssub, c_struct_desc* sd, const void* source, int32_t tt,
                       uint32_t tsub, c_struct_desc* td, void* target, int64_t n) {
    // The step is the target's element size, since the source address stays put while the target
    // advances.
    const int64_t size = element_size_of(tt, td);
    for (int64_t k = 0; k < n; ++k)
        convert_tag_elements(st, ssub, sd, source, tt, tsub, td, static_cast<uint8_t*>(target) + k * size, 1);
}

// Where a tag lives in one instance, and what it is.
struct s_tag_target {
    s_tag_view view;
    // Points into the structure's own storage, at the tag's first element; it is borrowed and
    // valid only while that storage stays in place.
    uint8_t* data;
};

// The shape and elements of a value to be stored.
struct s_source {
    // A borrowed description: desc, data and dims still belong to the value's cell, which must
    // outlive this and stay unchanged while it is used.
    int32_t type;
    uint32_t sub_kind;
    c_struct_desc* desc;
    const void* data;
    bool is_array;
    int64_t count;
    const c_dims* dims;
};

// The data address comes separately from the cell, so that store_tag_raw can combine one cell's
// type and shape with elements held elsewhere.
s_source source_of(const c_data& v, const void* data) {
    s_source s{};
    s.type = v.type();
    s.sub_kind = v.subkind();
    s.desc = s.type == STRUCT ? v.desc() : nullptr;
    s.data = data;
    // A cell flagged as an array but without dims counts as a scalar of one element, so count and
    // dims below can rely on dims being there.
    s.is_array = v.is_array() && v.dims;
    s.count = s.is_array ? v.dims->count : 1;
    s.dims = s.is_array ? v.dims : nullptr;
    return s;
}

// Does not compare n with either count; the caller must already have limited it to what both
// source and tag hold.
void convert_source(const s_source& s, const s_tag_target& t, int64_t n) {
    convert_tag_elements(s.type, s.sub_kind, s.desc, s.data, t.view.type, t.view.sub_kind, t.view.desc,
                           t.data, n);
}

// The size rules of s.TAG = v for one instance.
void store_source(const s_source& s, const s_tag_target& t, c_data* value_cell) {
    if (!t.view.is_array) {
        // The count decides, not the array flag: a one-element array may go into a scalar tag,
        // while an empty or longer one raises E_SCALAR.
        if (s.count != 1) {
            if (value_cell) raise_error_cell(E_SCALAR, value_cell);
            raise_error(E_SCALAR);
        }
        convert_source(s, t, 1);
        return;
    }
    // Only a true scalar is spread over the whole tag. With a tag of 3 elements, the value 5 sets
    // all three, but the one-element array [5] passes on to the code below and sets just the
    // first.
    if (!s.is_array) {
        broadcast_element(s.type, s.sub_kind, s.desc, s.data, t.view.type, t.view.sub_kind, t.view.desc, t.data,
                          t.view.count);
        return;
    }
    // A longer value raises before anything is written. A shorter one is allowed and leaves the
    // tag's remaining elements as they were: 2 values into a tag of 4 change elements 0 and 1.
    if (s.count > t.view.count) raise_error(E_SIZE);
    convert_source(s, t, s.count);
}

s_tag_target tag_target(const c_struct_desc& d, uint32_t tag, uint8_t* instance) {
    s_tag_target t{d.tag_view(tag), nullptr};
    t.data = instance + t.view.offset;
    return t;
}

void require_defined(c_data& v) {
    if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
}

// A value's shape against n extents, trailing extents of 1 not told apart: arrays made afresh
// drop them, so the tag column of a structure array shaped [2, 1] reads back as [2].
bool same_shape(const c_dims& value, uint32_t n, const int64_t* extents) {
    const uint32_t kept = count_without_trailing_ones(n, extents);
    // Only trailing ones are ignored; a leading 1 still counts, so [1, 2] and [2] keep two and one
    // extents and do not match.
    if (count_without_trailing_ones(value.n_dims, value.extents()) != kept) return false;
    return std::equal(extents, extents + kept, value.extents());
}

// A tag's elements copied into a result made of the tag's type.
void copy_out(const s_tag_view& t, const uint8_t* from, void* to, int64_t n) {
    convert_tag_elements(t.type, t.sub_kind, t.desc, from, t.type, t.sub_kind, t.desc, to, n);
}

void convert_tag_elements(int32_t st, uint32_t ssub, c_struct_desc* sd, const void* source, int32_t tt,
                          uint32_t tsub, c_struct_desc* td, void* target, int64_t n) {
    // Comes before the type test, so moving zero elements is a no-op even for a tag that has no
    // type.
    if (n <= 0) return;
    // A tag template that was never given a type has no elements to receive anything.
    if (tt == UNDEFINED) raise_error(E_NEVER);
    convert_elements_typed(n, st, ssub, sd, tt, tsub, td, source, target);
}

}  // namespace

// ---- reading -----------------------------------------------------------------------------------

namespace {

// get_tag_at once the structure, the tag and the index are checked.
void read_tag_at(c_data& s, c_struct_desc& d, uint32_t tag, c_data& result, int64_t index) {
    const s_tag_view t = d.tag_view(tag);
    if (t.type == UNDEFINED) raise_error(E_NEVER);
    const uint8_t* from = instance_at(s, d, index) + t.offset;
    // Strings, structures and handles are excluded because they need their own setters below; a
    // bare byte copy would bypass the counting or copying those do.
    if (!t.is_array && t.type != STRING && t.type != STRUCT && !is_handle(t.type)) {
        // A number: read before the result changes, since the result may be the structure.
        u_cell_payload number{};
        copy_number(&number, from, t.element_size);
        result.put_number(t.type, t.sub_kind, number);
        return;
    }

    // Built aside: the result may be the structure itself.
    s_scratch_cell out;
    c_data& r = out.cell;
    if (t.is_array) {
        // The result has the tag's own shape. The chosen instance adds no dimension, even when the
        // structure is an array.
        const c_dims& shape = *d.tag_template(tag).dims;
        r.make_array_typed(t.type, t.sub_kind, t.desc, shape, false);
        copy_out(t, from, r.address(), t.count);
    } else if (t.type == STRING) {
        // The instance holds the string object itself, so it is read in place and its text and
        // length are handed on, instead of its bytes being copied.
        const auto& text = *reinterpret_cast<const c_string<32>*>(from);
        r.set_string(text.text(), text.length());
    } else if (t.type == STRUCT) {
        // The structure must be made first, since copy_instance writes onto an instance that
        // already holds valid contents.
        r.set_struct(t.desc);
        t.desc->copy_instance(from, r.address());
    } else if (is_handle(t.type)) {
        s_heap_handle h;
        std::memcpy(&h, from, sizeof h);
        if (t.type == POINTER) r.set_pointer(h.slot, h.id);
        else r.set_objref(h.slot, h.id);
    } else {
        r.make_scalar(t.type, t.sub_kind, nullptr);
        std::memcpy(&r.value, from, size_t(t.element_size));
    }
    // Last on purpose: if result is the structure being read, its old contents, and with them the
    // from address, are needed until here.
    result.move(r);
}

}  // namespace

void get_tag_at(c_data& s_cell, uint32_t tag, c_data& result, int64_t index) {
    c_data& s = deref(s_cell);
    c_struct_desc& d = struct_of(s);
    check_tag(d, tag);
    if (index < 0 || index >= s.n_elements()) raise_past_end("element", index);
    read_tag_at(s, d, tag, result, index);
}

void get_tag(c_data& s_cell, uint32_t tag, c_data& result) {
    c_data& s = deref(s_cell);
    c_struct_desc& d = struct_of(s);
    check_tag(d, tag);
    const int64_t c = s.n_elements();
    // A one-element structure array reads like a scalar structure: the result has the tag's shape
    // alone, with no extra dimension of 1. An empty array raises, naming element 0.
    if (c <= 1 || !s.is_array()) {
        if (c < 1) raise_past_end("element", 0);
        read_tag_at(s, d, tag, result, 0);
        return;
    }
    const s_tag_view t = d.tag_view(tag);
    if (t.type == UNDEFINED) raise_error(E_NEVER);
    s_scratch_cell out;
    c_data& r = out.cell;
    if (!t.is_array) {
        // With a scalar tag each instance gives one element, so the result takes the structure's
        // shape.
        r.make_array_typed(t.type, t.sub_kind, t.desc, *s.dims, false);
    } else {
        // The tag's extents, then the structure's.
        const c_dims& tag_shape = *d.tag_template(tag).dims;
        // For example a tag shaped [3] in a structure array shaped [2, 4] gives a result shaped
        // [3, 2, 4].
        const uint32_t n = tag_shape.n_dims + s.dims->n_dims;
        c_extent_scratch scratch(n);
        int64_t* extents = scratch.data();
        for (uint32_t k = 0; k < tag_shape.n_dims; ++k) extents[k] = tag_shape.extent(k);
        for (uint32_t k = 0; k < s.dims->n_dims; ++k) extents[tag_shape.n_dims + k] = s.dims->extent(k);
        r.make_array_extents_typed(t.type, t.sub_kind, t.desc, n, extents, false);
    }
    // Bytes one instance contributes. With the tag's extents first, these runs lie one after
    // another: 3 elements of 4 bytes make 12, so instance 2 starts at byte 24.
    const int64_t chunk = t.count * t.element_size;
    auto* to = static_cast<uint8_t*>(r.address());
    for (int64_t i = 0; i < c; ++i) copy_out(t, instance_at(s, d, i) + t.offset, to + i * chunk, t.count);
    result.move(r);
}

// ---- storing -----------------------------------------------------------------------------------

namespace {

// The order of tests picks the error: an array of numbers raises E_SCALAR here, and only a defined
// scalar gets as far as struct_of's E_STRUCT.
c_struct_desc& scalar_struct_of(c_data& s) {
    if (s.is_undef()) raise_error_cell(E_UNDEF, &s);
    if (!s.is_scalar()) raise_error_cell(E_SCALAR, &s);
    return struct_of(s);
}

// The counterpart for indexed and whole-array stores: a scalar structure raises E_ARRAY, even
// though it would have an instance 0.
c_struct_desc& array_struct_of(c_data& s) {
    if (s.is_undef()) raise_error_cell(E_UNDEF, &s);
    if (!s.is_array() || !s.dims) raise_error_cell(E_ARRAY, &s);
    return struct_of(s);
}

}  // namespace

void store_tag(c_data& s_cell, uint32_t tag, c_data& value_cell) {
    c_data& s = deref(s_cell);
    c_data& v = deref(value_cell);
    c_struct_desc& d = scalar_struct_of(s);
    require_defined(v);
    check_tag(d, tag);
    const s_tag_target target = tag_target(d, tag, instance_at(s, d, 0));
    const s_tag_view& t = target.view;
    // Array tags, tags with a nonzero sub-kind and differing types need the size rules or the
    // converter, so they skip this shortcut. is_plain_number keeps out strings, structures and
    // handles.
    if (!t.is_array && t.sub_kind == 0 && v.is_scalar() && v.type() == t.type && is_plain_number(t.type)) {
        // A number into a tag of its own type: its bytes, as the conversion would give them.
        copy_number(target.data, &v.value, t.element_size);
        return;
    }
    store_source(source_of(v, v.address()), target, &v);
}

// The describing cell supplies only type and shape; the elements come from data. No cell is passed
// on for messages, so a size error here is raised without naming one.
void store_tag_raw(c_data& s_cell, uint32_t tag, const c_data& describing, const void* data) {
    c_data& s = deref(s_cell);
    c_struct_desc& d = scalar_struct_of(s);
    check_tag(d, tag);
    store_source(source_of(describing, data), tag_target(d, tag, instance_at(s, d, 0)), nullptr);
}

// Applies the same size rules as store_tag, but to one instance of a structure array; the other
// instances are not touched.
void store_tag_at(c_data& s_cell, uint32_t tag, c_data& value_cell, int64_t index) {
    c_data& s = deref(s_cell);
    c_data& v = deref(value_cell);
    c_struct_desc& d = array_struct_of(s);
    require_defined(v);
    check_tag(d, tag);
    if (index < 0 || index >= s.n_elements()) raise_past_end("element", index);
    store_source(source_of(v, v.address()), tag_target(d, tag, instance_at(s, d, index)), &v);
}

void store_tag_all(c_data& s_cell, uint32_t tag, c_data& value_cell) {
    c_data& s = deref(s_cell);
    c_data& v = deref(value_cell);
    c_struct_desc& d = array_struct_of(s);
    require_defined(v);
    check_tag(d, tag);
    const int64_t c = s.n_elements();
    const s_source src = source_of(v, v.address());
    const s_tag_view t = d.tag_view(tag);
    auto target_of = [&](int64_t i) { return tag_target(d, tag, instance_at(s, d, i)); };
    // The step through the value uses the value's own element size, which may differ from the
    // tag's when a conversion is needed.
    const int64_t source_size = element_size_of(src.type, src.desc);
    // Moves only the data address; count and dims still describe the whole value, so the number of
    // elements to take must be passed to convert_source explicitly.
    auto source_from = [&](int64_t first) {
        s_source part = src;
        part.data = static_cast<const uint8_t*>(src.data) + first * source_size;
        return part;
    };

    if (!src.is_array) {
        for (int64_t i = 0; i < c; ++i) {
            const s_tag_target target = target_of(i);
            broadcast_element(src.type, src.sub_kind, src.desc, src.data, t.type, t.sub_kind, t.desc, target.data,
                              t.count);
        }
        return;
    }
    const c_dims& sd = *s.dims;
    const c_dims& vd = *src.dims;
    // The counts alone are not enough: for a structure array shaped [2, 3], a value shaped [3, 2]
    // also has 6 elements but raises E_SIZE.
    if (!t.is_array) {
        // One value per element, in the structure's own shape.
        if (src.count != c || !same_shape(vd, sd.n_dims, sd.extents())) raise_error(E_SIZE);
        for (int64_t i = 0; i < c; ++i) convert_source(source_from(i), target_of(i), 1);
        return;
    }
    const c_dims& td = *d.tag_template(tag).dims;
    const uint32_t joined = td.n_dims + sd.n_dims;
    // With a tag shaped [3] and a structure array shaped [2], a value shaped [3, 2] is split:
    // instance 0 takes elements 0 to 2 and instance 1 takes 3 to 5. A single-element structure
    // array skips this, as the whole value is then meant for that one instance.
    if (c > 1 && src.count == c * t.count) {
        // Each element takes its own run of the value: tag extents first, then the structure's.
        c_extent_scratch scratch(joined);
        int64_t* extents = scratch.data();
        std::copy_n(td.extents(), td.n_dims, extents);
        std::copy_n(sd.extents(), sd.n_dims, extents + td.n_dims);
        if (same_shape(vd, joined, extents)) {
            for (int64_t i = 0; i < c; ++i) convert_source(source_from(i * t.count), target_of(i), t.count);
            return;
        }
    }
    // A value with as many dimensions as tag and structure together, but other extents, is refused
    // here and not repeated into every instance.
    if (c > 1 && vd.n_dims >= joined) raise_error(E_SIZE);
    if (src.count > t.count) raise_error(E_SIZE);
    // What remains is a value that fits one tag: every instance receives all of it, and tag
    // elements past its end keep their contents.
    for (int64_t i = 0; i < c; ++i) convert_source(src, target_of(i), src.count);
}

// ---- filling new instances ---------------------------------------------------------------------

void fill_tags(c_data& s_cell, uint32_t n, c_data* const* values) {
    c_data& s = deref(s_cell);
    c_struct_desc& d = struct_of(s);
    // A smaller n is fine and leaves the later tags alone. The message names the first tag that
    // does not exist: 5 values for 3 tags report tag 3.
    if (n > d.n_tags) raise_past_end("tag", d.n_tags);
    uint8_t* instance = instance_at(s, d, 0);
    for (uint32_t k = 0; k < n; ++k) {
        c_data& given = *values[k];
        const c_data& v = deref(given);
        if (!v.is_defined()) raise_error_cell(E_UNDEF, &given);
        // Associated data lies in a file, not in the cell.
        if (v.is_assoc()) raise_error_cell(E_NOASSOC, &given);
        const s_tag_target t = tag_target(d, k, instance);
        const bool plain_scalar = !(v.flags & (c_data::UNDEF | c_data::REF | c_data::ASSOC | c_data::ARRAY |
                                               c_data::DTOR)) &&
                                  type_has(v.type(), TYPE_NUMERIC) && !t.view.is_array;
        // A BYTE tag whose sub-kind has the bit of value 2 set goes through the converter even
        // when the value is BYTE too, so its bytes are not copied blindly.
        if (plain_scalar && v.type() == t.view.type && !(t.view.type == BYTE && (t.view.sub_kind & 2))) {
            std::memcpy(t.data, &v.value, size_t(t.view.element_size));
        } else {
            const s_source src = source_of(v, v.address());
            // Unlike store_source, this neither raises on a longer value nor spreads a scalar: 5
            // elements for a tag of 3 copy the first 3, and one value sets only the first element.
            convert_source(src, t, std::min(src.count, t.view.count));
        }
        // Must follow the copy, because v may be this very cell. It acts on the cell that was
        // passed, not on the one it refers to.
        given.undef_temp();
    }
}

// Differs from fill_tags in having no test for associated data and no byte shortcut; each value
// goes through the converter.
void store_tags_from_cells(c_data& s_cell, uint32_t n, c_data* const* values) {
    c_data& s = deref(s_cell);
    c_struct_desc& d = struct_of(s);
    if (n > d.n_tags) raise_past_end("tag", d.n_tags);
    uint8_t* instance = instance_at(s, d, 0);
    for (uint32_t k = 0; k < n; ++k) {
        c_data& given = *values[k];
        const c_data& v = deref(given);
        if (!v.is_defined()) raise_error_cell(E_UNDEF, &given);
        const s_tag_target t = tag_target(d, k, instance);
        const s_source src = source_of(v, v.address());
        // Same types copy as they are; the typed converter does exactly that and stays safe
        // should a caller's value differ.
        convert_source(src, t, std::min(src.count, t.view.count));
        given.undef_temp();
    }
}

void copy_tags_from(c_data& s_cell, uint32_t n, const uint32_t* source_tags, const c_data& source_cell) {
    c_data& s = deref(s_cell);
    c_struct_desc& d = struct_of(s);
    const c_data& source = deref(source_cell);
    // Checked here because struct_of takes a cell it may change, while the source is const. The
    // cell named is the one passed in, not the target of its reference.
    if (source.type() != STRUCT || !source.desc()) raise_error_cell(E_STRUCT, const_cast<c_data*>(&source_cell));
    const c_struct_desc& sd = *source.desc();
    if (n > d.n_tags) raise_past_end("tag", d.n_tags);
    uint8_t* instance = instance_at(s, d, 0);
    const auto* from_instance = static_cast<const uint8_t*>(source.address());
    for (uint32_t j = 0; j < n; ++j) {
        // Checked as the loop goes, so a bad number raises after the tags before it have been
        // copied.
        if (source_tags[j] >= sd.n_tags) raise_past_end("tag", source_tags[j]);
        const s_tag_view from = sd.tag_view(source_tags[j]);
        // The copies land in the last n tags, in the order listed: with 5 tags and n = 2 they go
        // to tags 3 and 4, leaving 0 to 2 for other calls to fill.
        const s_tag_target t = tag_target(d, d.n_tags - n + j, instance);
        convert_tag_elements(from.type, from.sub_kind, from.desc, from_instance + from.offset, t.view.type,
                               t.view.sub_kind, t.view.desc, t.data, std::min(from.count, t.view.count));
    }
}

// ---- STRUCT_ASSIGN -----------------------------------------------------------------------------

void struct_assign(c_data& source_cell, c_data& target_cell, bool no_zero) {
    c_data& S = deref(source_cell);
    c_data& T = deref(target_cell);
    c_struct_desc& sd = struct_of(S);
    c_struct_desc& td = struct_of(T);
    const int64_t cs = S.n_elements(), ct = T.n_elements();
    const int64_t count = std::min(cs, ct);
    // Has to come before any reset, which would otherwise clear the source as well. It comes after
    // struct_of, so a non-structure still raises.
    if (&S == &T) return;
    // Resetting goes through the descriptor, so texts and references held there are given back.
    auto reset = [&](int64_t from) {
        for (int64_t i = from; i < ct; ++i) td.clear_instance(instance_at(T, td, i));
    };
    if (td.same_layout(sd)) {
        for (int64_t i = 0; i < count; ++i) td.copy_instance(instance_at(S, sd, i), instance_at(T, td, i));
        // Copied instances are fully overwritten, so only those beyond the source need clearing:
        // with 2 source and 5 target instances, 2 to 4 are reset.
        if (!no_zero) reset(count);
        return;
    }
    // With different layouts some target tags may have no partner or get fewer elements than they
    // hold, so every instance is cleared before copying. With no_zero those places keep their old
    // contents.
    if (!no_zero) reset(0);
    for (uint32_t i = 0; i < sd.n_tags; ++i) {
        // Tags are paired by name, not position; a source tag whose name the target lacks is
        // skipped without an error.
        const int32_t j = td.tag_index(sd.tag_name(i));
        if (j < 0) continue;
        const s_tag_view from = sd.tag_view(i);
        const s_tag_view to = td.tag_view(uint32_t(j));
        // The shorter tag sets the length: 4 elements into a tag of 2 copy the first 2, and
        // differing shapes are not an error.
        const int64_t m = std::min(from.count, to.count);
        for (int64_t e = 0; e < count; ++e)
            convert_tag_elements(from.type, from.sub_kind, from.desc, instance_at(S, sd, e) + from.offset, to.type,
                                   to.sub_kind, to.desc, instance_at(T, td, e) + to.offset, m);
    }
}

}  // namespace tl

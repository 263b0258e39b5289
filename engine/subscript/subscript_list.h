// The subscript list: one record per subscript of a[...] as written, then as resolved against the
// subscripted value's dimensions, with the counters, run dimensions and extent vector that the
// element movers read. The executor owns one list and refills it for every subscripted operation.
#pragma once

#include "core/object_traits.h"
#include "core/object_vector.h"
#include "core/vector.h"

#include <cstdint>

namespace tl {

class c_data;
class c_dims;

// Kinds of a subscript record. Written by the builders: SUB_SCALAR, SUB_INDEX_LIST and SUB_ALL to
// SUB_FROM_TO_STRIDE. After resolution: SUB_SCALAR (one element), SUB_RANGE, SUB_STRIDED,
// SUB_INDEX_LIST.
enum e_subscript_kind : int32_t {
    SUB_SCALAR = 0,
    SUB_RANGE = 1,
    SUB_STRIDED = 2,
    SUB_INDEX_LIST = 3,
    SUB_ALL = 4,             // *
    SUB_FROM = 5,            // i:*
    SUB_FROM_TO = 6,         // i:j
    SUB_FROM_STRIDE = 7,     // i:*:s
    SUB_FROM_TO_STRIDE = 8,  // i:j:s
};

// Item codes of the compiler's subscript units.
enum e_subscript_item : uint32_t {
    ITEM_ALL = 0,
    ITEM_VALUE = 1,
    ITEM_FROM = 2,
    ITEM_FROM_TO = 3,
    ITEM_FROM_STRIDE = 4,
    ITEM_FROM_TO_STRIDE = 5,
};

// One 16-byte code unit of a subscript item; only the first word (the item code) is read here.
struct s_subscript_item {
    uint32_t code;
    uint32_t words[3];
};
static_assert(sizeof(s_subscript_item) == 16);

// List flags.
inline constexpr uint32_t SUBLIST_ALL_SCALARS = 1;
inline constexpr uint32_t SUBLIST_ALL_INDEX_ARRAYS = 2;  // element-by-element mode
inline constexpr uint32_t SUBLIST_WIDENED = 4;

struct c_subscript_dim {
    int64_t first;
    int64_t start;
    int64_t end;
    int64_t stride;
    int64_t count;
    int64_t* indices;  // counted block of `count` positions (index lists only); owned
    c_data* value;     // the subscript's value cell; not owned
    int32_t kind;

    // All fields 0 and kind `*`; an index block must have been released before.
    void clear();
    void release_indices();
    void set_from_value(c_data* v);
    void set_index_array(c_data* v);
    void set_range(c_data* i, c_data* j);
    void set_from_stride(c_data* i, c_data* s);
    void set_range_stride(c_data* i, c_data* j, c_data* s);
};

template <>
struct object_traits<c_subscript_dim> {
    static void construct(c_subscript_dim* p) { p->clear(); }
    // Only cleared records are ever copied by the vector.
    static void assign(c_subscript_dim& dst, const c_subscript_dim& src) { dst = src; }
    static void release(c_subscript_dim& d) { d.release_indices(); }
};

class c_subscript {
public:
    int32_t mode;
    int32_t tag;
    uint32_t count;
    int32_t scalars;
    int32_t index_arrays;
    int32_t run1;
    int32_t run2;
    uint32_t flags;
    c_object_vector<c_subscript_dim> dims;
    c_vector<int64_t> extents;
    c_data* source;
    c_data* result;

    c_subscript();
    ~c_subscript();
    c_subscript(const c_subscript&) = delete;
    c_subscript& operator=(const c_subscript&) = delete;

    // ---- builders ----
    void build_from_values(uint32_t n, c_data* const* values);
    void build(uint32_t n, const s_subscript_item* items, c_data* const* values);
    // The bracket-method convention: flag i of is_range set makes value i a [start, end, stride]
    // triple (end -1 meaning the last element), else value i is an index or index array.
    void build_from_ranges(uint32_t n, c_data& is_range, c_data* const* values);
    // Executor forms (the caller sets mode and count to 0 first).
    void set_all(uint32_t n);
    void set_star_value(c_data* v);
    void set_value_star(c_data* v);
    void set_two_values(c_data* a, c_data* b);
    void set_from_start(c_data* i);
    void set_range(c_data* i, c_data* j);
    void set_from_stride(c_data* i, c_data* s);
    void set_range_stride(c_data* i, c_data* j, c_data* s);

    // ---- housekeeping ----
    void prepare(uint32_t n);
    void drop_first(int32_t written_kind);
    void reset();
    void destroy();
    int64_t single_position() const;
    const c_dims* element_shape() const;

    // ---- resolution ----
    // d = -1: every subscript; else subscript d alone. Returns the product of the counts.
    int64_t resolve(int32_t d);
    void find_ranges();

    // ---- moving ----
    // Reads source[...] into result_cell; the list is reset afterwards.
    void subscript_read(c_data& result_cell, int32_t skip_chain);
    void gather_driver();
    // Stores value into source[...]; the list is reset afterwards.
    void subscript_write(c_data& value, int32_t skip_chain);
    void scatter_driver();

private:
    void widen_scalars(const c_data& value);
};

// The m elements of an index array of a type converted into positions clamped into 0 .. n-1.
void index_clamp(int64_t m, uint32_t type, const void* elements, int64_t* positions, int64_t n);

}  // namespace tl

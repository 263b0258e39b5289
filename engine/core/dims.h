// Dimension records: the shape of an array (first dimension fastest) and the rules by which
// dimension arguments and SIZE-style vectors become one.
#pragma once

#include "core/engine_string.h"

#include <cstddef>
#include <cstdint>

namespace tl {

// The words that `data` points to hold the n extents followed by the n strides (in elements):
// extent[i] at word i, stride[i] at word n + i. Up to eight dimensions live in the inline words;
// more use a separate counted block, kept for reuse while it is large enough.
// `data` may point into the record itself, so records are never copied as bytes: use assign.
class c_dims {
public:
    static constexpr uint32_t inline_dims = 8;

    uint32_t n_dims;    // 0 only in a fresh or cleared record
    uint32_t capacity;  // dimensions the separate block can hold; 0 without one
    int64_t count;      // element count: the product of the extents
    int64_t* data;      // the inline words or the separate block
    int64_t* block;     // counted block of 2 x capacity words, or null
    int64_t inline_words[2 * inline_dims];

    c_dims();
    ~c_dims();
    c_dims(const c_dims&) = delete;
    c_dims& operator=(const c_dims&) = delete;

    // A new record in the fresh state; destroy clears and deletes it (null is ignored).
    static c_dims* create();
    static void destroy(c_dims* d);

    // Back to the fresh state; the separate block is freed.
    void clear();
    // Room for n dimensions: sets the number of dimensions and points data at the inline words
    // (n <= 8) or the separate block, replaced by one of exactly 2n words when too small. The
    // extents, strides and count are left for the caller to fill. Raises E_OOM.
    int64_t* prepare(uint32_t n);
    void assign(const c_dims& other);

    void set_1d(int64_t n);
    // One dimension of first elements when second is 1. E_TOOMANY when the count overflows.
    void set_2d(int64_t first, int64_t second);
    // The count is stored as given. `extents` must not point into this record.
    void set_extents(uint32_t n, const int64_t* extents, int64_t element_count);
    void set_strides();

    int64_t extent(uint32_t i) const { return data[i]; }
    int64_t stride(uint32_t i) const { return data[n_dims + i]; }
    const int64_t* extents() const { return data; }

    void trim_trailing_ones();
    // Drops every extent of 1 (one stays when all are 1).
    void drop_unit_dims();
    // This record becomes the shape of `other` without its dimension k (other may be this record).
    void remove_dim(const c_dims& other, uint32_t k);

    // Exactly n dimensions, else E_DIMMANY or E_DIMFEW naming the argument at `position`.
    void require_ndims(uint32_t n, int32_t position) const;
    // Extent i (below n_dims) equal to `length`, else E_INVDIM naming the argument, no number.
    void require_extent(uint32_t i, int64_t length, int32_t position) const;

private:
    void reset_fresh();
    // Keeps the first m extents (m <= n_dims), moving them inline when they fit there.
    void shrink_to(uint32_t m);
};
static_assert(sizeof(c_dims) == 160);

// Extents left after dropping trailing extents of 1; never below 1.
uint32_t count_without_trailing_ones(uint32_t n, const int64_t* extents);

// The text "Array[3, 4]" of a shape, in a heap block of exactly its padded length.
c_string<128> dims_text(const c_dims& d);

// ---- building records from the language's dimension requests ----------------------------------
//
// Reading the argument cells (undefined cells, one-dimensional array checks, conversion of each
// value to a 64-bit integer) is the data cell's business; these take the values it has read.

// A record from dimension arguments already read as 64-bit extents. single_scalar: the request was
// one scalar argument (n = 1), whose value is the element count and fails only as an invalid size;
// otherwise the extents came from several scalar arguments or from the elements of one array.
// Errors: E_INVDIM (number = the extent) for an extent below 1 or one whose product would pass
// INT64_MAX; E_INVSIZE (number = the count) for a scalar below 1; E_DIMFEW for no extents.
// A failed record is left cleared. Trailing extents of 1 are dropped unless keep_trailing_ones.
void dims_from_extents(c_dims& d, const int64_t* extents, size_t n, bool single_scalar,
                       bool keep_trailing_ones);

// Scratch for extents being read: inline for small shapes, a counted block beyond.
class c_extent_scratch {
public:
    explicit c_extent_scratch(size_t n);
    ~c_extent_scratch();
    c_extent_scratch(const c_extent_scratch&) = delete;
    c_extent_scratch& operator=(const c_extent_scratch&) = delete;
    int64_t* data() { return data_; }

private:
    int64_t small_[16];
    int64_t* block_ = nullptr;
    int64_t* data_;
};

// As dims_from_extents, reading extent i through extent_at(i). A conversion that throws leaves
// the record unchanged.
template <typename ExtentAt>
void dims_from_extent_source(c_dims& d, size_t n, ExtentAt&& extent_at, bool single_scalar,
                             bool keep_trailing_ones) {
    c_extent_scratch scratch(n);
    int64_t* extents = scratch.data();
    for (size_t i = 0; i < n; ++i) extents[i] = extent_at(i);
    dims_from_extents(d, extents, n, single_scalar, keep_trailing_ones);
}

// SIZE-style vector: [n, extent 1 .. extent n, language type code, element count].
// E_INVSIZE (argument position) for a vector of fewer than 4 elements.
void size_vector_check_length(int64_t length, int32_t arg_position);
// The number of dimensions from a vector of `length` elements whose element 0, as a LONG, is
// first: E_INVSIZE (argument position) below 4 elements, E_RANGE (argument position) for n <= 0;
// n is lowered to length - 3 when it is at least length - 2.
uint32_t size_vector_dim_count(int64_t length, int32_t first, int32_t arg_position);
// Sets the n extents (trailing ones kept). An extent below 1 or a product past INT64_MAX raises
// E_INVDIM with the argument position and the extent, and leaves the record cleared.
void dims_from_size_extents(c_dims& d, const int64_t* extents, uint32_t n, int32_t arg_position);

// The whole rule over a vector read through element_i8(i) (as a 64-bit integer) and
// element_long(i) (as a LONG); returns the language type code element. The count element is not
// read.
template <typename ElementI8, typename ElementLong>
int32_t dims_from_size_vector(c_dims& d, int64_t length, ElementI8&& element_i8,
                              ElementLong&& element_long, int32_t arg_position) {
    size_vector_check_length(length, arg_position);
    const uint32_t n = size_vector_dim_count(length, element_long(int64_t(0)), arg_position);
    c_extent_scratch scratch(n);
    int64_t* extents = scratch.data();
    for (uint32_t i = 0; i < n; ++i) extents[i] = element_i8(int64_t(i) + 1);
    const int32_t lang_type = element_long(int64_t(n) + 1);
    dims_from_size_extents(d, extents, n, arg_position);
    return lang_type;
}

}  // namespace tl

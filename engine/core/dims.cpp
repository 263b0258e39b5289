/*
 * Keeps array shapes as extents followed by strides in one run of words, and builds them from
 * lists of requested extents. A setter calls prepare for room, writes the extents and the count,
 * then calls set_strides. Strides start at data + n_dims, so a change in the number of dimensions
 * makes the old ones meaningless until set_strides runs again. The builders check the extents
 * before touching the record, and clear it before raising an error about them.
 */
#include "core/dims.h"

#include "core/error.h"
#include "core/memory.h"

#include <charconv>
#include <cstring>
#include <new>

namespace tl {

namespace {

constexpr int64_t max_count = INT64_MAX;

// Clears the record, then raises code with the number (argument position 0).
[[noreturn]] void fail_cleared(c_dims& d, int32_t code, int64_t number) {
    d.clear();
    raise_error_number(code, number);
}

[[noreturn]] void raise_arg_number(int32_t code, int32_t arg_position, int64_t number) {
    c_error e = c_error::with_arg(code, arg_position);
    e.arg_flags |= ERROR_ARG_NUMBER;
    e.number = number;
    throw e;
}

// Product of the extents, or the first extent below 1 or one that would pass INT64_MAX.
struct s_product {
    int64_t count;
    bool ok;
    int64_t bad_extent;
};

s_product checked_product(const int64_t* extents, size_t n) {
    int64_t count = 1;
    for (size_t i = 0; i < n; ++i) {
        const int64_t e = extents[i];
        // The order matters: e < 1 is ruled out before the division, and the division comes before
        // the product can overflow. With count 2^62 and e = 2, INT64_MAX / 2 is 2^62 - 1, below
        // count, so the extent is refused.
        if (e < 1 || max_count / e < count) return {count, false, e};
        count *= e;
    }
    return {count, true, 0};
}

}  // namespace

// ---- the record ------------------------------------------------------------------------------

c_dims::c_dims() : n_dims(0), capacity(0), count(0), data(inline_words), block(nullptr) {
    std::memset(inline_words, 0, sizeof inline_words);
    reset_fresh();
}

c_dims::~c_dims() {
    if (block) mem_free(block);
}

// Leaves block and capacity alone, so clear has to free the block first. The ones make extent(0)
// and stride(0) read 1 even with no dimensions.
void c_dims::reset_fresh() {
    n_dims = 0;
    count = 0;
    data = inline_words;
    for (int i = 0; i < 4; ++i) inline_words[i] = 1;
}

c_dims* c_dims::create() {
    // The non-throwing form lets a failed allocation surface as E_OOM with the size, not as
    // std::bad_alloc.
    c_dims* d = new (std::nothrow) c_dims;
    if (!d) raise_error_number(E_OOM, int64_t(sizeof(c_dims)));
    return d;
}

void c_dims::destroy(c_dims* d) {
    if (!d) return;
    // clear nulls the block pointer, so the destructor that follows does not free it again.
    d->clear();
    delete d;
}

void c_dims::clear() {
    if (block) mem_free(block);
    block = nullptr;
    capacity = 0;
    reset_fresh();
}

// Existing extents are not carried over when data changes place. Going inline keeps the block:
// after 12 dimensions, prepare(3) uses the inline words and a later prepare(10) finds the block of
// capacity 12 again.
int64_t* c_dims::prepare(uint32_t n) {
    if (n <= inline_dims) {
        data = inline_words;
    } else {
        if (capacity < n) {
            // Take the new block first so a failure leaves the record as it was.
            int64_t* grown = mem_alloc<int64_t>(2 * size_t(n));
            if (block) mem_free(block);
            block = grown;
            capacity = n;
        }
        data = block;
    }
    n_dims = n;
    return data;
}

void c_dims::assign(const c_dims& other) {
    if (&other == this) return;
    // A record without dimensions still has meaningful inline words, the ones from reset_fresh, so
    // they are copied too. Any block this record owns stays for reuse.
    if (other.n_dims == 0) {
        n_dims = 0;
        count = other.count;
        data = inline_words;
        std::memcpy(inline_words, other.inline_words, 4 * sizeof(int64_t));
        return;
    }
    prepare(other.n_dims);
    // Extents and strides go in one copy, since both records now place the strides at word n
    // whatever their capacities.
    std::memcpy(data, other.data, 2 * size_t(other.n_dims) * sizeof(int64_t));
    // Word 2, just past the single stride, is kept at 1 in a one-dimensional record, as
    // set_strides does.
    if (n_dims == 1) data[2] = 1;
    count = other.count;
}

void c_dims::set_1d(int64_t n) {
    prepare(1);
    data[0] = n;
    count = n;
    set_strides();
}

void c_dims::set_2d(int64_t first, int64_t second) {
    if (second == 1) {
        set_1d(first);
        return;
    }
    int64_t product;
    // Checked before prepare, so the error leaves the old shape intact.
    if (__builtin_mul_overflow(first, second, &product)) raise_error(E_TOOMANY);
    prepare(2);
    data[0] = first;
    data[1] = second;
    count = product;
    set_strides();
}

void c_dims::set_extents(uint32_t n, const int64_t* extents, int64_t element_count) {
    prepare(n);
    if (n) std::memcpy(data, extents, size_t(n) * sizeof(int64_t));
    count = element_count;
    set_strides();
}

// Each stride is the product of the extents before it: extents 3, 4, 5 give strides 1, 3, 12. The
// count is not touched.
void c_dims::set_strides() {
    const uint32_t n = n_dims;
    if (n == 0) return;
    int64_t* strides = data + n;
    // Unsigned so that a record set with bogus extents cannot overflow a signed product.
    uint64_t s = 1;
    for (uint32_t i = 0; i < n; ++i) {
        strides[i] = int64_t(s);
        s *= uint64_t(data[i]);
    }
    if (n == 1) data[2] = 1;
}

// Only the extents survive; callers run set_strides afterwards. Going from 9 to 8 dimensions moves
// them from the block to the inline words, and the block is kept.
void c_dims::shrink_to(uint32_t m) {
    if (data != inline_words && m <= inline_dims) {
        std::memcpy(inline_words, data, size_t(m) * sizeof(int64_t));
        data = inline_words;
    }
    n_dims = m;
}

void c_dims::trim_trailing_ones() {
    // Without this test a fresh record would become one-dimensional, because the count of kept
    // extents is at least 1.
    if (n_dims == 0) return;
    shrink_to(count_without_trailing_ones(n_dims, data));
    set_strides();
}

// Compacts in place: m never passes i, so no extent is overwritten before it is read. Extents 1,
// 3, 1, 4 become 3, 4, and the count stays right because only factors of 1 go.
void c_dims::drop_unit_dims() {
    const uint32_t n = n_dims;
    if (n == 0) return;
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (data[i] != 1) data[m++] = data[i];
    if (m == 0) data[m++] = 1;
    if (m == n) return;
    shrink_to(m);
    set_strides();
}

void c_dims::remove_dim(const c_dims& other, uint32_t k) {
    const uint32_t n = other.n_dims;
    if (k >= n) raise_error_number(E_INTERN, k);
    const int64_t removed = other.data[k];
    // Taken before any write, since other may be this record. Removing extent 4 from a count of 60
    // leaves 15; an extent of 0 or less gives 0 and avoids a division by zero.
    const int64_t new_count = removed > 0 ? other.count / removed : 0;
    if (n == 1) {
        // No dimension left: the shape of the single element.
        set_1d(1);
        count = new_count;
        return;
    }
    // prepare cannot be used on the record itself: from 9 to 8 dimensions it would point data at
    // the inline words while the extents are still in the block.
    if (&other == this) {
        for (uint32_t i = k; i + 1 < n; ++i) data[i] = data[i + 1];
        shrink_to(n - 1);
    } else {
        int64_t* extents = prepare(n - 1);
        for (uint32_t i = 0, j = 0; i < n; ++i)
            if (i != k) extents[j++] = other.data[i];
    }
    count = new_count;
    set_strides();
}

// Ones inside the shape stay: 4, 1, 3, 1 keeps three extents. With n = 0 nothing is read and the
// result is 1.
uint32_t count_without_trailing_ones(uint32_t n, const int64_t* extents) {
    while (n > 1 && extents[n - 1] == 1) --n;
    return n < 1 ? 1 : n;
}

c_string<128> dims_text(const c_dims& d) {
    // "Array[" + up to 20 digits and ", " per extent + "]".
    const size_t need = 7 + 22 * size_t(d.n_dims);
    char small[7 + 22 * c_dims::inline_dims];
    char* buffer = need <= sizeof small ? small : mem_alloc<char>(need);
    size_t len = 0;
    std::memcpy(buffer, "Array[", 6);
    len = 6;
    for (uint32_t i = 0; i < d.n_dims; ++i) {
        if (i) {
            buffer[len++] = ',';
            buffer[len++] = ' ';
        }
        len = size_t(std::to_chars(buffer + len, buffer + need, d.extent(i)).ptr - buffer);
    }
    buffer[len++] = ']';
    c_string<128> text;
    try {
        text.init(buffer, uint32_t(len));
    } catch (...) {
        if (buffer != small) mem_free(buffer);
        throw;
    }
    if (buffer != small) mem_free(buffer);
    return text;
}

// ---- dimension requests -------------------------------------------------------------------------

c_extent_scratch::c_extent_scratch(size_t n)
    : data_(n <= sizeof small_ / sizeof small_[0] ? small_ : nullptr) {
    // A null data_ here means that n is more than the 16 inline words.
    if (!data_) data_ = block_ = mem_alloc<int64_t>(n);
}

c_extent_scratch::~c_extent_scratch() {
    if (block_) mem_free(block_);
}

void dims_from_extents(c_dims& d, const int64_t* extents, size_t n, bool single_scalar,
                       bool keep_trailing_ones) {
    if (n == 0) {
        d.clear();
        raise_error_arg(E_DIMFEW, 0);
    }
    // Checked before the casts to uint32_t below, which would otherwise cut the number of extents.
    if (n > UINT32_MAX) {
        d.clear();
        raise_error_arg(E_DIMMANY, 0);
    }
    if (single_scalar) {
        // A lone scalar is the element count itself; only its sign can be wrong.
        const int64_t size = extents[0];
        if (size < 1) fail_cleared(d, E_INVSIZE, size);
        d.set_1d(size);
        return;
    }
    const s_product p = checked_product(extents, n);
    if (!p.ok) fail_cleared(d, E_INVDIM, p.bad_extent);
    // The product over all n extents also fits the shortened shape, as the dropped ones do not
    // change it: 3, 4, 1 is stored as 3, 4 with count 12.
    const uint32_t kept = keep_trailing_ones ? uint32_t(n) : count_without_trailing_ones(uint32_t(n), extents);
    d.set_extents(kept, extents, p.count);
}

void size_vector_check_length(int64_t length, int32_t arg_position) {
    if (length < 4) raise_error_arg(E_INVSIZE, arg_position);
}

uint32_t size_vector_dim_count(int64_t length, int32_t first, int32_t arg_position) {
    size_vector_check_length(length, arg_position);
    if (first <= 0) raise_error_arg(E_RANGE, arg_position);
    int64_t n = first;
    // Leaves room for element 0 and the two elements after the extents. With length 6 and first 9,
    // n becomes 3: extents at 1 to 3, type code at 4, count at 5.
    if (n >= length - 2) n = length - 3;
    return uint32_t(n);
}

void dims_from_size_extents(c_dims& d, const int64_t* extents, uint32_t n, int32_t arg_position) {
    const s_product p = checked_product(extents, n);
    if (!p.ok) {
        d.clear();
        raise_arg_number(E_INVDIM, arg_position, p.bad_extent);
    }
    d.set_extents(n, extents, p.count);
}

void c_dims::require_ndims(uint32_t n, int32_t position) const {
    if (n_dims > n) raise_error_arg(E_DIMMANY, position);
    if (n_dims < n) raise_error_arg(E_DIMFEW, position);
}

void c_dims::require_extent(uint32_t i, int64_t length, int32_t position) const {
    if (extent(i) != length) raise_error_arg(E_INVDIM, position);
}

}  // namespace tl

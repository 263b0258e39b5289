/*
 * Converts whole values to another type by shaping the target first and then filling it through
 * the element drivers, or by copying character codes between bytes and strings. Because the target
 * is rebuilt before the source is read, the two must be different cells. Shaping first also fixes
 * what a refused conversion leaves behind.
 */
#include "convert/value_conversions.h"

#include <algorithm>
#include <cstring>

#include "convert/conversion_error.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/type_table.h"

namespace tl {
namespace {

void require_defined(const c_data& value) {
    if (!value.is_defined()) raise_error_arg(E_UNDEF, 0);
}

// Characters of a byte run up to its first zero byte.
uint32_t text_run_length(const char* bytes, int64_t n) {
    // The codes 72, 105, 0, 33 give length 2; a run without a zero byte gives n.
    const void* zero = n > 0 ? std::memchr(bytes, 0, size_t(n)) : nullptr;
    return uint32_t(zero ? static_cast<const char*>(zero) - bytes : n);
}

}  // namespace

void bytes_to_string(const c_data& value, c_data& target) {
    require_defined(value);
    const char* bytes = static_cast<const char*>(value.address());
    if (value.is_scalar()) {
        target.set_string(bytes, bytes[0] ? 1 : 0);
        return;
    }
    const c_dims& d = *value.dims;
    if (d.n_dims <= 1) {
        target.set_string(bytes, text_run_length(bytes, d.count));
        return;
    }
    // The first extent becomes the text length and the others the shape. Extents 3, 2 with codes
    // 72, 105, 0, 79, 75, 33 give two strings, "Hi" and "OK!".
    const int64_t row = d.extent(0);
    target.make_array_extents(STRING, d.n_dims - 1, d.extents() + 1, false);
    const int64_t rows = target.n_elements();
    auto* strings = static_cast<c_string<32>*>(target.address());
    for (int64_t k = 0; k < rows; ++k) {
        const char* run = bytes + k * row;
        strings[k].assign(run, text_run_length(run, row));
    }
}

void string_to_bytes(const c_data& value, c_data& target) {
    require_defined(value);
    if (value.type() != STRING) raise_error_arg(E_INVTYPE, 0);
    if (value.is_scalar()) {
        const c_string<32>* s = value.string_object();
        const uint32_t n = s->length();
        target.make_vector(BYTE, n > 0 ? n : 1, false);
        if (n > 0) std::memcpy(target.address(), s->text(), n);
        return;
    }
    const c_dims& d = *value.dims;
    const auto* strings = static_cast<const c_string<32>*>(value.address());
    const int64_t count = d.count;
    // Starting at 1 keeps the first extent positive when all the texts are empty.
    uint32_t longest = 1;
    for (int64_t k = 0; k < count; ++k) longest = std::max(longest, strings[k].length());

    // The extent list: on the stack for ordinary ranks, else a counted block.
    constexpr uint32_t local_extents = 120;
    int64_t local[local_extents];
    const uint32_t n = d.n_dims + 1;
    int64_t* extents = n <= local_extents ? local : mem_alloc<int64_t>(n);
    // Frees a heap list on each way out, including an error raised while the target is being made.
    struct s_release {
        int64_t* p;
        int64_t* local;
        ~s_release() {
            if (p != local) mem_free(p);
        }
    } release{extents, local};
    extents[0] = longest;
    for (uint32_t i = 0; i < d.n_dims; ++i) extents[i + 1] = d.extent(i);
    target.make_array_extents(BYTE, n, extents, false);

    // Shorter texts are not padded here; the rest of their row relies on the array starting
    // zero-filled. "Hi" and "OK!" give rows of 3: 72, 105, 0 and 79, 75, 33.
    auto* bytes = static_cast<char*>(target.address());
    for (int64_t k = 0; k < count; ++k)
        if (strings[k].length() > 0) std::memcpy(bytes + k * int64_t(longest), strings[k].text(), strings[k].length());
}

void convert_to_string(const c_data& value, c_data& target) {
    require_defined(value);
    const int32_t from = value.type();
    // A BYTE of 65 becomes "A" here, whereas convert_to_type with STRING sends it to
    // convert_element like other types.
    if (from == BYTE || from == SBYTE) {
        bytes_to_string(value, target);
        return;
    }
    if (value.is_scalar()) {
        c_string<32>* s = target.ensure_string();
        // Cleared before converting, so that a refusal leaves an empty string and not the old
        // text.
        s->clear();
        convert_element(from, value.address(), STRING, s);
        return;
    }
    target.make_array(STRING, *value.dims, false);
    convert_elements(value.n_elements(), from, value.address(), STRING, target.address());
}

void convert_to_type(const c_data& value, int32_t type, c_data& target) {
    require_defined(value);
    const int32_t from = value.type();
    // Checked before anything else because type later indexes scalar_flags and shapes the target.
    if (type < 0 || type >= UNDEFINED || type == STRUCT) {
        // No element of such a type can be made from a conversion.
        target.undef();
        raise_refused_conversion(from, type);
    }
    if (!value.is_scalar()) {
        target.make_array(type, *value.dims, false);
        convert_elements(value.n_elements(), from, value.address(), type, target.address());
        return;
    }
    if (type == STRING) {
        c_string<32>* s = target.ensure_string();
        s->clear();
        convert_element(from, value.address(), STRING, s);
        return;
    }
    // The old contents go first, since the lines below overwrite the words that refer to them.
    target.release();
    constexpr uint32_t kept = c_data::SEGM_MASK | c_data::FIXTYPE | c_data::FIXSIZE;
    // The type code fills the low bits and its scalar flags start at bit 8. Bits outside kept, the
    // old type among them, are dropped.
    target.flags = (target.flags & kept) | uint32_t(type) | (scalar_flags[type] << 8);
    target.aux = 0;
    target.pointer_word = nullptr;
    // Both words are zeroed so that a refused conversion leaves a zero scalar and a narrow element
    // has no old bytes beside it.
    target.value.words[0] = 0;
    target.value.words[1] = 0;
    convert_element(from, value.address(), type, &target.value);
}

}  // namespace tl

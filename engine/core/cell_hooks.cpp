#include "core/cell_hooks.h"

#include "core/data_cell.h"
#include "core/error.h"

#include <cstdlib>
#include <cstring>

namespace tl {

namespace {

int64_t no_desc_length(const c_struct_desc*) { return 0; }
void no_desc_ref(c_struct_desc*) {}
bool no_desc_owns_nothing(const c_struct_desc*) { return true; }
void no_instance_release(c_struct_desc*, void*) {}
void zero_instance(c_struct_desc* desc, void* instance) {
    // Asks the installed hook, so once an owner supplies real lengths this default zeroes real
    // instances; with the default length of 0 it does nothing.
    const int64_t length = cell_hooks.desc_length(desc);
    if (length > 0) std::memset(instance, 0, size_t(length));
}
void byte_copy_instance(c_struct_desc* desc, const void* source, void* target) {
    const int64_t length = cell_hooks.desc_length(desc);
    // Copying an instance onto itself is skipped, because memcpy does not allow overlapping
    // ranges.
    if (length > 0 && source != target) std::memcpy(target, source, size_t(length));
}
void no_heap(s_heap_handle) {}
// Nonzero means no class answered, so the caller applies the plain null test.
int no_overload(c_data&, c_data&) { return 1; }
void no_shm(uint32_t) {}

template <typename T>
T load(const void* p) {
    // Copying the bytes lets the element lie at any alignment.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Truncation toward zero that is defined for every input: NaN, infinities and values outside the
// signed 64-bit range are refused.
int64_t real_to_i8(double x) {
    // The bounds are -2^63, which fits, and 2^63, which does not. NaN fails both comparisons, so
    // the negated test catches it as well. A value of -2.9 passes and becomes -2.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) raise_error(E_RANGE);
    return static_cast<int64_t>(x);
}

// Entries are matched by position and must follow the member order of s_cell_hooks. The four heap
// entries share one signature, so swapping them would still compile.
constexpr s_cell_hooks default_hooks = {
    no_desc_length,   no_desc_ref, no_desc_ref, no_desc_owns_nothing, no_instance_release,
    zero_instance,    byte_copy_instance,
    no_heap,          no_heap,     no_heap,     no_heap,
    no_overload,      no_shm,
    default_value_to_i8, default_element_to_i8,
};

}  // namespace

s_cell_hooks cell_hooks = default_hooks;

void restore_cell_hooks() { cell_hooks = default_hooks; }

int64_t default_element_to_i8(int32_t type, const void* p) {
    switch (type) {
    case BYTE: return load<uint8_t>(p);
    case SBYTE: return load<int8_t>(p);
    case UINT: return load<uint16_t>(p);
    case INT: return load<int16_t>(p);
    case ULONG: return load<uint32_t>(p);
    case LONG: return load<int32_t>(p);
    case LONG64: return load<int64_t>(p);
    case ULONG64: {
        const uint64_t v = load<uint64_t>(p);
        if (v > uint64_t(INT64_MAX)) raise_error(E_RANGE);
        return int64_t(v);
    }
    case FLOAT:
    // The real part comes first in a complex element, so reading one float is enough.
    case COMPLEX: return real_to_i8(double(load<float>(p)));
    case DOUBLE:
    case DCOMPLEX: return real_to_i8(load<double>(p));
    case STRING: {
        // The text is zero-padded, so it is also a C string; the parse status is not wanted.
        const auto* s = static_cast<const c_string<32>*>(p);
        // Parsing stops at the first character that is not part of the number: "12ab" gives 12 and
        // "ab" gives 0. Numbers beyond the 64-bit range give the nearest limit.
        return int64_t(std::strtoll(s->text(), nullptr, 10));
    }
    case STRUCT:
    case POINTER:
    case OBJREF: raise_error_arg(E_INVTYPE, 0);
    default: raise_error_arg(E_UNDEF, 0);
    }
}

int64_t default_value_to_i8(c_data& value) {
    if (value.is_scalar()) return cell_hooks.element_to_i8(value.type(), value.address());
    if (value.is_array()) {
        // A one-element array is read with the same checks as a scalar.
        if (value.n_elements() != 1 || !value.address()) raise_error_cell(E_SCALAR, &value);
        // An element_to_i8 installed by an owner serves scalars and one-element arrays alike.
        return cell_hooks.element_to_i8(value.type(), value.address());
    }
    raise_error_arg(E_UNDEF, 0);
}

}  // namespace tl

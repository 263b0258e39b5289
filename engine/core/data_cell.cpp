// Data cell: construction, scalars, strings, copying and truth tests. Arrays, structures and views
// are in data_cell_array.cpp, release in data_cell_release.cpp.
#include "core/data_cell.h"

#include "core/error.h"
#include "core/memory.h"

#include <array>
#include <cstring>

namespace tl {

namespace {

// Goes through memcpy because p may point into the payload or an element block: reading it by a
// cast pointer would depend on its alignment and stored type.
template <typename T>
T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The integer bits of an element of an integer type, zero-extended.
uint64_t integer_bits(int32_t type, const void* p) {
    // Zero-extension means a signed value loses its sign here: an INT of -1 comes back as 65535.
    // That is enough for the zero and odd tests, but not for an ordering test.
    switch (type_size(type)) {
    case 1: return load<uint8_t>(p);
    case 2: return load<uint16_t>(p);
    case 4: return load<uint32_t>(p);
    default: return load<uint64_t>(p);
    }
}

// Exponent all ones: infinity or NaN.
bool float_nonfinite(const void* p) { return (load<uint32_t>(p) & 0x7f800000u) == 0x7f800000u; }
bool double_nonfinite(const void* p) {
    return (load<uint64_t>(p) & 0x7ff0000000000000ull) == 0x7ff0000000000000ull;
}

// Zero test shared by is_zero and is_false (integers by all their bits).
bool element_is_zero(int32_t type, const void* p) {
    // Floating types below are compared by value and not by bits, so -0.0 counts as zero and a NaN
    // does not.
    if (type_has(type, TYPE_INTEGER)) return integer_bits(type, p) == 0;
    switch (type) {
    case FLOAT: return load<float>(p) == 0.0f;
    case DOUBLE: return load<double>(p) == 0.0;
    case COMPLEX: return load<float>(p) == 0.0f && load<float>(static_cast<const char*>(p) + 4) == 0.0f;
    case DCOMPLEX:
        return load<double>(p) == 0.0 && load<double>(static_cast<const char*>(p) + 8) == 0.0;
    case STRING: return static_cast<const c_string<32>*>(p)->length() == 0;
    case STRUCT: return false;
    case POINTER:
    case OBJREF: return load<s_heap_handle>(p).id == 0;
    default: raise_error_arg(E_INVTYPE, 0);
    }
}

}  // namespace

// ---- construction and reset ----------------------------------------------------------------------

void c_data::set_null() {
    // The result still has UNDEF set; what tells it from a plain undefined cell is sub-kind 1
    // (0x130 against 0x110), which is what is_null() tests. The storage kind survives, the fixed
    // bits do not.
    undef();
    flags = kind_bits() | FLAGS_NULL;
}

// ---- scalar setters ---------------------------------------------------------------------------------

// Writes the flags and the value bytes from byte 16; the rest of the payload stays as it was.
#define TL_CELL_SCALAR_SETTERS(X)                 \
    X(byte, uint8_t, BYTE)                        \
    X(sbyte, int8_t, SBYTE)                       \
    X(uint, uint16_t, UINT)                       \
    X(int, int16_t, INT)                          \
    X(ulong, uint32_t, ULONG)                     \
    X(long, int32_t, LONG)                        \
    X(float, float, FLOAT)                        \
    X(double, double, DOUBLE)                     \
    X(ulong64, uint64_t, ULONG64)                 \
    X(long64, int64_t, LONG64)

// Each row of the list becomes one set_ method. It releases the old value first and keeps just the
// storage kind, so the sub-kind and the fixed bits are cleared.
#define TL_CELL_SETTER(name, ctype, code) \
    void c_data::set_##name(ctype v) { set_scalar_value(code, v); }
TL_CELL_SCALAR_SETTERS(TL_CELL_SETTER)
#undef TL_CELL_SETTER
#undef TL_CELL_SCALAR_SETTERS

// A complex value is its two parts, real first, from byte 16.
void c_data::set_complex(float re, float im) { set_scalar_value(COMPLEX, std::array<float, 2>{re, im}); }
// The put form does not release: a cell that still owns a block or a counted handle would lose
// track of it, so the cell must own nothing by now.
void c_data::put_complex(float re, float im) { put_scalar_value(COMPLEX, std::array<float, 2>{re, im}); }
void c_data::set_dcomplex(double re, double im) { set_scalar_value(DCOMPLEX, std::array<double, 2>{re, im}); }
void c_data::put_dcomplex(double re, double im) { put_scalar_value(DCOMPLEX, std::array<double, 2>{re, im}); }

// No release here either, so the cell must own nothing. FLAGS_LOGICAL gives sub-kind 1, which
// is_boolean() does not accept.
void c_data::put_logical(uint8_t v) {
    flags = place_bits() | FLAGS_LOGICAL;
    aux = 0;
    pointer_word = nullptr;
    value.u1 = v;
}

// ---- other scalar makers ----------------------------------------------------------------------------

void c_data::set_count(int64_t n) {
    // Only values that LONG holds exactly become LONG; anything else keeps its full 64 bits.
    if (n >= INT32_MIN && n <= INT32_MAX) {
        // 2147483647 is stored as LONG, 2147483648 as LONG64.
        set_long(int32_t(n));
    } else {
        set_long64(n);
    }
}

void c_data::set_scalar_zero(int32_t type) {
    // Checked before release() and before type is used as an index into scalar_flags.
    if (type < 0 || type >= type_table_size) raise_error_arg(E_INVTYPE, 0);
    release();
    if (type == STRING) {
        // A string scalar always owns a string object.
        c_string<32>* s = new c_string<32>();
        forget();
        flags = kind_bits() | FLAGS_STRING;
        value.block.data = s;
        return;
    }
    // The table entry is shifted into the descriptor bits from bit 8 up. The sub-kind ends up 0;
    // make_scalar() adds it afterwards.
    flags = uint32_t(type) | place_bits() | (scalar_flags[type] << 8);
    aux = 0;
    pointer_word = nullptr;
    // Both words are cleared so that the value reads as zero through whichever payload member the
    // type uses, up to the 16 bytes of a DCOMPLEX.
    value.words[0] = 0;
    value.words[1] = 0;
}

// For STRING and STRUCT the sub argument is not used. A scalar string keeps its string object and
// is just cleared; comparing all of LOW_MASK keeps templates, arrays and cells with a sub-kind out
// of that path.
void c_data::make_scalar(int32_t type, uint32_t sub, c_struct_desc* d) {
    if (type == STRING) {
        if ((flags & LOW_MASK) == FLAGS_STRING && value.block.data) {
            string_object()->clear();
            return;
        }
        undef();
        c_string<32>* s = new c_string<32>();
        flags = kind_bits() | FLAGS_STRING;
        value.block.data = s;
        return;
    }
    if (type == STRUCT) {
        set_struct(d);
        return;
    }
    set_scalar_zero(type);
    // The mask stops a sub above 7 from spilling into the descriptor bits. For example, sub 3
    // becomes 0x60.
    flags = (flags & ~SUBKIND_MASK) | ((sub << SUBKIND_SHIFT) & SUBKIND_MASK);
}

// Releasing the old value can drop a heap reference, so callers count the new one before they come
// here. The payload is zeroed first because the handle need not fill it.
void c_data::set_handle(uint32_t type_flags, s_heap_handle h) {
    release();
    flags = kind_bits() | type_flags;
    aux = 0;
    pointer_word = nullptr;
    value.words[0] = 0;
    value.words[1] = 0;
    value.handle = h;
}

void c_data::set_null_objref() { set_handle(FLAGS_OBJREF, s_heap_handle{0, 0}); }

// The new reference is counted before the old one goes: both may be the same heap variable.
void c_data::set_pointer(uint32_t slot, uint32_t id) {
    const s_heap_handle h{slot, id};
    // Id 0 is the null handle: it has no heap variable behind it and is not counted.
    if (id) cell_hooks.heap_add_ref_pointer(h);
    set_handle(FLAGS_POINTER, h);
}

// Same order as set_pointer(), but counted through the object hook.
void c_data::set_objref(uint32_t slot, uint32_t id) {
    const s_heap_handle h{slot, id};
    if (id) cell_hooks.heap_add_ref_object(h);
    set_handle(FLAGS_OBJREF, h);
}

// An existing scalar string is returned with its text intact, so callers must clear or assign it
// themselves. Any other content is dropped and replaced by a new string object.
c_string<32>* c_data::ensure_string() {
    if ((flags & LOW_MASK) == FLAGS_STRING && value.block.data) return string_object();
    // Allocated before undef(), so that a failed allocation leaves the old value in place.
    c_string<32>* s = new c_string<32>();
    undef();
    flags = kind_bits() | FLAGS_STRING;
    value.block.data = s;
    return s;
}

void c_data::set_string(const char* text, uint32_t length) {
    if ((flags & LOW_MASK) == FLAGS_STRING && value.block.data) {
        // The string object copes with a text that lies within its own block.
        string_object()->assign(text, length);
        return;
    }
    if (flags & DTOR) {
        // The text may belong to what this cell is about to release: copy it out first.
        c_string<32> copy;
        copy.init(text, length);
        // ensure_string() frees the old contents, which is harmless to the text now held in copy.
        // After the swap, copy holds the fresh empty string, and that is what is released next.
        ensure_string()->swap(copy);
        copy.release();
        return;
    }
    // Without DTOR, ensure_string() has no owned data to free, so the text can be assigned
    // directly.
    ensure_string()->assign(text, length);
}

void c_data::set_string_cstr(const char* text) {
    const size_t length = std::strlen(text);
    // Must come before the narrowing to 32 bits: a length of 4294967301 would otherwise turn into
    // 5. The limit also leaves 16 bytes of headroom below UINT32_MAX.
    if (length > UINT32_MAX - 16) raise_error_number(E_OOM, int64_t(length));
    set_string(text, uint32_t(length));
}

void c_data::set_empty_string() { ensure_string()->clear(); }

void c_data::set_string_text(const char* engine_text) { set_string(engine_text, text_length(engine_text)); }

// Splits a text at its newlines into a STRING vector, one element per line without the newline. An
// empty text gives a scalar empty string, not an array.
void c_data::set_string_lines(const char* engine_text) {
    const uint32_t length = text_length(engine_text);
    if (length == 0) {
        make_scalar(STRING, 0, nullptr);
        return;
    }
    int64_t lines = 1;
    for (uint32_t i = 0; i < length; ++i)
        if (engine_text[i] == '\n') ++lines;
    // A final newline ends the last line and does not open another: "a\nb\n" counts 1 + 2 - 1 = 2
    // lines, and a lone "\n" gives one empty element.
    if (engine_text[length - 1] == '\n') --lines;
    // Built aside: the text may be this cell's own.
    c_data result;
    result.make_vector(STRING, lines, false);
    auto* elements = static_cast<c_string<32>*>(result.value.block.data);
    uint32_t start = 0;
    for (int64_t k = 0; k < lines; ++k) {
        uint32_t end = start;
        while (end < length && engine_text[end] != '\n') ++end;
        // c_data declares no destructor, so the half-filled vector has to be released by hand
        // before the exception goes on.
        try {
            elements[k].assign(engine_text + start, end - start);
        } catch (...) {
            result.release();
            throw;
        }
        // Skips the newline. After a last line without one, start is length + 1, but k has then
        // reached lines and it is not used.
        start = end + 1;
    }
    // The old contents go only now, when every line has been copied; this cell keeps its own
    // storage kind and fixed bits.
    move(result);
}

// Strings are copied in full; other values are taken over as bare payload bits. A heap handle
// copied this way is borrowed: its reference is not counted.
void c_data::set_scalar_shallow(const c_data& other) {
    if (this == &other) return;
    if (other.type() == STRING && (other.flags & SCALAR) && !(other.flags & TEMPLATE)) {
        set_string_text(other.string_object()->text());
        return;
    }
    // Only what this cell owns is released; earlier shallow copies own nothing.
    if (flags & DTOR) release();
    // DTOR and ALLOC are left out on purpose, so a later release() of this cell will not free or
    // uncount what the source owns.
    flags = uint32_t(other.type()) | SCALAR | place_bits();
    aux = 0;
    pointer_word = nullptr;
    value = other.value;
}

// ---- copying and moving -----------------------------------------------------------------------------

void c_data::copy_cell(const c_data& other) {
    // The value's own bits come from the source, the place bits stay with the target. Nothing is
    // released, counted or duplicated: afterwards both cells describe the same data, so for owned
    // data one of them must be forgotten.
    flags = (other.flags & LOW_MASK) | (flags & PLACE_MASK);
    aux = other.aux;
    pointer_word = other.pointer_word;
    value = other.value;
}

void c_data::copy_header(const c_data& other) {
    constexpr uint32_t keep = SUBKIND_MASK | SEGM_MASK;
    // The reverse choice to copy_cell() for the upper bits: the fixed bits come from the source,
    // while sub-kind and storage kind stay.
    flags = (other.flags & ~keep) | (flags & keep);
    aux = other.aux;
    pointer_word = other.pointer_word;
    value = other.value;
}

// The source is forgotten and not undefined, because releasing it would free the data this cell
// has just taken. The self test matters too: release() would destroy the value before it is
// copied.
void c_data::move(c_data& other) {
    if (this == &other) return;
    release();
    copy_cell(other);
    other.forget();
}

// Skips the release that move() does, so the target must own nothing.
void c_data::move_raw(c_data& other) {
    if (this == &other) return;
    copy_cell(other);
    other.forget();
}

void c_data::assign_scalar(const c_data& other) {
    if (this == &other) return;
    // Tested before the type, since a STRING or STRUCT template describes a type without data of
    // its own to copy.
    if (other.flags & TEMPLATE) {
        copy_structure(other);
        return;
    }
    switch (other.type()) {
    case STRING:
        set_string_text(other.string_object()->text());
        break;
    case STRUCT: {
        c_struct_desc* d = other.value.block.desc;
        // Gives this cell an instance of its own; the contents are then copied across only if both
        // sides have one.
        set_struct(d);
        if (other.value.block.data && value.block.data)
            cell_hooks.instance_copy(d, other.value.block.data, value.block.data);
        break;
    }
    case POINTER: set_pointer(other.value.handle.slot, other.value.handle.id); break;
    case OBJREF: set_objref(other.value.handle.slot, other.value.handle.id); break;
    // Plain values are written over the cell without a release. assign() and assign_or_take() have
    // released it by then.
    default: copy_cell(other); break;
    }
}

void c_data::assign_by_shape(const c_data& other) {
    if (other.flags & ARRAY)
        assign_array(other);
    else
        assign_scalar(other);
}

void c_data::assign(const c_data& other) {
    if (this == &other) return;
    // Arrays are handed over with this cell's old contents still in place; just the scalar path
    // releases here.
    if (other.flags & ARRAY) {
        assign_array(other);
        return;
    }
    release();
    assign_scalar(other);
    // is_boolean() looks at bit 1 of the sub-kind only, so a source with sub-kind 2 passes as
    // well, and its copy is set to 3.
    if (other.is_boolean()) flags = (flags & ~SUBKIND_MASK) | (SUBKIND_BOOLEAN << SUBKIND_SHIFT);
}

void c_data::assign_or_take(c_data& other) {
    if (this == &other) return;
    release();
    // A temporary's contents are taken over, unless it only looks at data owned elsewhere.
    if (other.storage_kind() == STORAGE_TEMP && !(other.flags & (VIEW | TEMPLATE))) {
        copy_cell(other);
        other.forget();
    } else if (!(other.flags & DTOR)) {
        // Without DTOR the source owns nothing, so copying the words is a complete copy.
        copy_cell(other);
    } else if (other.flags & ARRAY) {
        assign_array(other);
    } else {
        assign_scalar(other);
    }
}

// Fills a cell whose old contents are ignored: they are never released, so it must own nothing.
// Unlike the assign methods, it takes the source's storage kind and fixed bits too.
void c_data::init_copy(const c_data& other) {
    if (this == &other) return;
    if (other.flags & ASSOC) {
        flags = other.flags;
        aux = other.aux;
        value = other.value;
        // Cleared before create(), so this cell does not point at the source's record if that call
        // throws.
        dims = nullptr;
        if (other.dims) {
            dims = c_dims::create();
            dims->assign(*other.dims);
        }
        if (type() == STRUCT && value.block.desc) cell_hooks.desc_add_ref(value.block.desc);
        return;
    }
    if (other.flags & DTOR) {
        const bool no_data = (other.flags & TEMPLATE) || ((other.flags & ARRAY) && !other.value.block.data);
        if (no_data) {
            // Nothing to copy but the description; keep it self-contained.
            flags = other.flags & PLACE_MASK;
            copy_structure(other);
            flags = other.flags;
            return;
        }
        // Leaves just the place bits, so the assign routines see a cell without DTOR and do not
        // try to release leftover words.
        flags = other.flags & PLACE_MASK;
        if (other.flags & ARRAY)
            assign_array(other);
        else
            assign_scalar(other);
        // The copy owns its data: take the source's type, sub-kind and place, not its ownership bits.
        flags = (other.flags & ~(DESC_MASK)) | (flags & DESC_MASK);
        return;
    }
    flags = other.flags;
    aux = other.aux;
    pointer_word = other.pointer_word;
    value = other.value;
}

// ---- truth and zero tests ---------------------------------------------------------------------------

bool element_is_true(int32_t type, const void* element) {
    if (type == STRUCT) return true;
    if (type < 0 || type >= UNDEFINED) raise_error_arg(E_UNDEF, 0);
    // Complex values are true when either part is nonzero; a NaN part compares unequal to 0.
    return !element_is_zero(type, element);
}

// An array is judged by its first element alone; undefined cells and references raise an error.
bool c_data::is_false(uint32_t mode) {
    if (!(flags & (SCALAR | ARRAY))) raise_error_arg(E_INVTYPE, 0);
    const void* p = address();
    if (!p || n_elements() < 1) raise_error_arg(E_INVTYPE, 0);
    const int32_t t = type();
    if (type_has(t, TYPE_INTEGER)) {
        // With the default rule 2 is false and 3 is true; with TRUTH_NONZERO both are true.
        const uint64_t bits = integer_bits(t, p);
        // Integers are true when odd unless the nonzero rule is asked for.
        return (mode & TRUTH_NONZERO) ? bits == 0 : (bits & 1) == 0;
    }
    if (t == OBJREF && (mode & TRUTH_OVERLOAD) && (flags & SCALAR) && value.handle.id != 0) {
        c_data answer;
        // Only a return of 0 means that answer is to be used; otherwise the object falls through
        // to the handle test below.
        if (cell_hooks.overload_istrue(*this, answer) == 0) {
            bool result;
            try {
                // TRUTH_OVERLOAD is not passed on, so an answer that is itself an object is judged
                // by its handle and cannot start another overload call. An undefined answer
                // raises, hence the release in the handler.
                result = answer.is_false(TRUTH_NONZERO);
            } catch (...) {
                answer.release();
                throw;
            }
            answer.release();
            return result;
        }
    }
    return element_is_zero(t, p);
}

// Integers are tested by all their bits, so 2 is not zero here although is_false() without
// TRUTH_NONZERO calls it false. Like there, an array is judged by its first element.
bool c_data::is_zero() const {
    if (!(flags & (SCALAR | ARRAY))) raise_error_arg(E_INVTYPE, 0);
    const void* p = address();
    if (!p || n_elements() < 1) raise_error_arg(E_INVTYPE, 0);
    return element_is_zero(type(), p);
}

bool c_data::is_negative() const {
    const int32_t t = type();
    // Relies on the real number types having codes below COMPLEX. Unsigned types pass this test
    // and reach the default, which answers false.
    if (t >= COMPLEX || !(flags & (SCALAR | ARRAY))) raise_error_arg(E_INVTYPE, 0);
    const void* p = address();
    if (!p || n_elements() < 1) raise_error_arg(E_INVTYPE, 0);
    switch (t) {
    case SBYTE: return load<int8_t>(p) < 0;
    case INT: return load<int16_t>(p) < 0;
    case LONG: return load<int32_t>(p) < 0;
    case LONG64: return load<int64_t>(p) < 0;
    case FLOAT: return load<float>(p) < 0.0f;
    case DOUBLE: return load<double>(p) < 0.0;
    default: return false;
    }
}

// Unlike is_false(), this returns false for an undefined cell and raises nothing for it. Integers
// count as set when nonzero, odd or even.
bool c_data::is_set() const {
    if (flags & ASSOC) return true;
    if (flags & SCALAR) return element_is_true(type(), address());
    if (flags & ARRAY) {
        // A one-element array follows its element, a longer one is set whatever it holds: [0] is
        // not set, [0, 0] is.
        if (n_elements() == 1 && address()) return element_is_true(type(), address());
        return true;
    }
    return false;
}

// Looks at every element, not just the first. Cells without data and types without a floating part
// count as finite.
bool c_data::all_finite() const {
    if (!(flags & (SCALAR | ARRAY))) return true;
    const char* p = static_cast<const char*>(address());
    if (!p) return true;
    const int64_t n = n_elements();
    switch (type()) {
    case FLOAT:
    case COMPLEX: {
        // Complex elements are scanned as pairs of floats: 3 COMPLEX elements make 6 words at byte
        // offsets 0 to 20.
        const int64_t words = type() == COMPLEX ? 2 * n : n;
        for (int64_t i = 0; i < words; ++i)
            if (float_nonfinite(p + 4 * i)) return false;
        return true;
    }
    case DOUBLE:
    case DCOMPLEX: {
        const int64_t words = type() == DCOMPLEX ? 2 * n : n;
        for (int64_t i = 0; i < words; ++i)
            if (double_nonfinite(p + 8 * i)) return false;
        return true;
    }
    default: return true;
    }
}

bool keyword_is_set(const c_data* cell) { return cell && cell->is_set(); }

void keyword_flag(const c_data* cell, int32_t& out) {
    if (cell && cell->is_defined()) out = cell->is_set() ? 1 : 0;
}

bool is_defined(const c_data* cell) { return cell && cell->is_defined(); }

bool arg_is_variable(const c_data* cell) {
    if (!cell) return false;
    const uint32_t kind = cell->storage_kind();
    // The storage kind is a 6-bit field and can hold up to 63, so it is checked against the table
    // size before indexing.
    return kind < uint32_t(storage_kind_count) && storage_var_table[kind] != 0;
}

bool arg_is_other_variable(const c_data* cell, const c_data* other) {
    return cell != other && arg_is_variable(cell);
}

}  // namespace tl

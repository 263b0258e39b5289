// Small run-time services shared by several subsystems: NaN and infinity tests of real and complex
// numbers, two argument checks, the listing order of heap slots, switching a code vector between
// plain and checked statement starts, names kept by compiled units, clearing math error
// conditions and dropping consumed bytes of a socket's receive buffer.
#pragma once

#include "core/error.h"

#include <bit>
#include <cstdint>

namespace tl {

class c_dims;
class c_exec;
class c_session;
class c_struct_desc;
struct s_socket_stream;
struct code_unit;

// ---- number predicates ----------------------------------------------------------------------------
// A NaN has magnitude bits above those of infinity; infinity has exactly those; a finite number's
// exponent is not all ones.

namespace detail {
template <typename F>
struct float_bits;
template <>
struct float_bits<float> {
    using word = uint32_t;
    static constexpr word magnitude = 0x7fffffffu;
    static constexpr word infinity = 0x7f800000u;
    static constexpr word sign = 0x80000000u;
};
template <>
struct float_bits<double> {
    using word = uint64_t;
    static constexpr word magnitude = 0x7fffffffffffffffull;
    static constexpr word infinity = 0x7ff0000000000000ull;
    static constexpr word sign = 0x8000000000000000ull;
};

template <typename F>
constexpr bool is_nan_bits(F x) {
    using B = float_bits<F>;
    return (std::bit_cast<typename B::word>(x) & B::magnitude) > B::infinity;
}
template <typename F>
constexpr bool is_infinite_bits(F x) {
    using B = float_bits<F>;
    return (std::bit_cast<typename B::word>(x) & B::magnitude) == B::infinity;
}
template <typename F>
constexpr bool is_finite_bits(F x) {
    using B = float_bits<F>;
    return (std::bit_cast<typename B::word>(x) & B::infinity) != B::infinity;
}
template <typename F>
constexpr bool is_negative_nan_bits(F x) {
    return is_nan_bits(x) && (std::bit_cast<typename float_bits<F>::word>(x) & float_bits<F>::sign) != 0;
}
template <typename F>
constexpr bool is_positive_nan_bits(F x) {
    return is_nan_bits(x) && (std::bit_cast<typename float_bits<F>::word>(x) & float_bits<F>::sign) == 0;
}
}  // namespace detail

constexpr bool float_is_negative_nan(float x) { return detail::is_negative_nan_bits(x); }
constexpr bool double_is_negative_nan(double x) { return detail::is_negative_nan_bits(x); }
constexpr bool float_is_positive_nan(float x) { return detail::is_positive_nan_bits(x); }
constexpr bool double_is_positive_nan(double x) { return detail::is_positive_nan_bits(x); }

// Complex values as their two parts in memory order (real, imaginary).
constexpr bool complex_has_negative_nan(const float* z) {
    return detail::is_negative_nan_bits(z[0]) || detail::is_negative_nan_bits(z[1]);
}
constexpr bool dcomplex_has_negative_nan(const double* z) {
    return detail::is_negative_nan_bits(z[0]) || detail::is_negative_nan_bits(z[1]);
}
constexpr bool complex_has_positive_nan(const float* z) {
    return detail::is_positive_nan_bits(z[0]) || detail::is_positive_nan_bits(z[1]);
}
constexpr bool dcomplex_has_positive_nan(const double* z) {
    return detail::is_positive_nan_bits(z[0]) || detail::is_positive_nan_bits(z[1]);
}
constexpr bool complex_is_finite(const float* z) { return detail::is_finite_bits(z[0]) && detail::is_finite_bits(z[1]); }
constexpr bool dcomplex_is_finite(const double* z) {
    return detail::is_finite_bits(z[0]) && detail::is_finite_bits(z[1]);
}
constexpr bool complex_is_infinite(const float* z) {
    return detail::is_infinite_bits(z[0]) || detail::is_infinite_bits(z[1]);
}
constexpr bool dcomplex_is_infinite(const double* z) {
    return detail::is_infinite_bits(z[0]) || detail::is_infinite_bits(z[1]);
}
constexpr bool complex_is_nan(const float* z) { return detail::is_nan_bits(z[0]) || detail::is_nan_bits(z[1]); }
constexpr bool dcomplex_is_nan(const double* z) { return detail::is_nan_bits(z[0]) || detail::is_nan_bits(z[1]); }

// ---- checks -------------------------------------------------------------------------------------------

// The pointer itself; null raises E_NULLOBJ (plain).
template <typename T>
T* require_object(T* object) {
    if (!object) raise_error(E_NULLOBJ);
    return object;
}

// ---- listing order ------------------------------------------------------------------------------------

// Listing order of heap slots: by heap id, unsigned.
template <typename Slot>
bool heap_id_order(const Slot& a, const Slot& b) {
    return uint32_t(a.id) < uint32_t(b.id);
}

// ---- program units ------------------------------------------------------------------------------------

// Turns every plain statement start of a code vector into a checked one (on) or back (off), walking
// the instructions by their length words; nothing happens when mode already equals on.
void set_checked_starts(code_unit* code, int64_t length, int32_t& mode, bool on);

// The name of the source file a unit was compiled from, looked up by its file id in the session's
// source-file table; "" for a unit from no file (id 0) or an id the table does not hold.
const char* unit_source_file(const c_session* session, const c_exec& unit);
const char* unit_source_file(const c_exec& unit);  // the process's session
// The operand word of a variable of the unit's own name table; false (slot 0) when absent.
bool unit_find_variable(const c_exec& unit, const char* name, uint64_t& slot);
// The name of the unit's variable whose operand word is the given one; "" when none is.
const char* unit_variable_name(const c_exec& unit, uint64_t operand);

// ---- structure lookups ------------------------------------------------------------------------------

// The table index of a defined structure (an interned upper-case name); a name that is absent or
// not defined raises E_INTERN (plain).
int64_t struct_index(const char* interned_name);
// The descriptor of a defined structure named by a text, upper-cased first; E_INTERN as above.
c_struct_desc* struct_desc_by_name(const char* text, uint32_t length);

// ---- math error conditions ----------------------------------------------------------------------------

// Clears the mask's bits of the accumulated conditions: 1 the integer-division flags, 2, 4 and 8
// the processor's divide-by-zero, overflow and invalid flags; 15 clears every floating-point flag.
void clear_math_errors(uint32_t mask);

// ---- socket receive buffers -------------------------------------------------------------------------

// Drops the first n unread bytes and moves the rest to the buffer's front; n beyond the unread
// bytes empties the buffer.
void recv_buffer_consume(s_socket_stream& stream, uint64_t n);

}  // namespace tl

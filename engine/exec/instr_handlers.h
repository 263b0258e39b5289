// The instruction handlers, each written once as a template over the operand-access policy
// (run_loop.h) and instantiated by both loops, and the dispatch table built from the opcode
// descriptors. Covered here: operators, increments, moves, jumps, branches and the end
// instruction; every opcode without a handler yet raises E_INTERN.
#pragma once

#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "convert/elem_types.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "core/scoped_cell.h"
#include "exec/control_signal.h"
#include "exec/fused_chain.h"
#include "exec/machine.h"
#include "exec/result_alias.h"
#include "exec/run_loop.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/int_div_zero_flag.h"
#include "ops/int_wrap.h"
#include "ops/op_context.h"
#include "ops/una_op_driver.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tl {

namespace statement_detail {
inline void count_loop_pass(c_machine& m);  // handlers_statements.h
}  // namespace statement_detail

namespace run_detail {

// Operands that the inline paths compute: defined in-place scalars of type codes 0 to 9 (binary)
// or of any code (unary), no reference, no ASSOC, no owned data. The binary mask also admits
// codes 0 to 7 only, the common case, in one test; plain_pair adds the two 64-bit integers.
inline constexpr uint32_t plain_binary_mask = 0x5d18;
inline constexpr uint32_t plain_unary_mask = 0x5d00;
inline constexpr int32_t inline_type_count = 10;

inline bool plain_pair(uint32_t lf, uint32_t rf) {
    if (((lf | rf) & plain_binary_mask) == 0) return true;
    return ((lf | rf) & plain_unary_mask) == 0 && int32_t(lf & c_data::TYPE_MASK) < inline_type_count &&
           int32_t(rf & c_data::TYPE_MASK) < inline_type_count;
}
// A result cell the inline paths may overwrite: it owns nothing and is neither a reference nor
// fixed. It may be undefined, so a fresh temporary does not force the operator entry.
inline constexpr uint32_t result_busy_mask = c_data::ARRAY | c_data::REF | c_data::ASSOC | c_data::DTOR |
                                             c_data::FIXED_MASK;
inline bool storage_is_var(const c_data& cell) { return tl::storage_is_var(cell.flags); }

// !NULL: undefined with the logical sub-kind.
inline bool is_null_value(const c_data& cell) { return (cell.flags & 0x1ffu) == c_data::FLAGS_NULL; }

inline c_data* follow(c_data* cell) { return cell->is_ref() ? follow_reference(cell) : cell; }

// The operands of an operator whose result cell is a function result read in place: followed,
// which uses that temporary reference up, and the result is the temporary itself.
inline void follow_past_read_alias(c_data*& l, c_data*& r, c_data& result) {
    if (l == r) {
        l = r = follow(l);
    } else {
        l = follow(l);
        r = follow(r);
    }
    if (result.is_ref()) result.forget();
}

// The value of an input that must not be file-associated; position names the operand.
inline c_data* check_not_assoc(c_data* cell, int32_t position) {
    cell = follow(cell);
    if (cell->is_assoc()) raise_error_arg(E_NOASSOC, position);
    return cell;
}

// The target becomes an associated variable of the same unit, with its own record shape; it
// keeps where it lives.
inline void copy_assoc_header(c_data& target, const c_data& source) {
    const uint32_t place = target.flags & c_data::PLACE_MASK;
    target.undef();
    target.init_copy(source);
    target.flags = (target.flags & ~c_data::PLACE_MASK) | place;
}

// A jump back closes a loop: a loop whose body holds no statement start (FOR i = 0, n DO x = i,
// any loop of a typed line) notices Ctrl+C here, and its pass counts as a start for the window
// event pump. The instruction pointer is still on the jump, so continuing repeats it.
inline void check_interrupt_backward(c_machine& m, int32_t offset) {
    if (offset < 0) {
        arch::raise_pending_interrupt();
        statement_detail::count_loop_pass(m);
    }
}

inline void require_defined_at(const c_data& cell, int32_t position) {
    if (!cell.is_defined()) raise_error_arg(E_UNDEF, position);
}

// ---- the inline scalar paths ----

// The operators' result type of two codes 0 to 9: a real type wins over an integer (DOUBLE over
// FLOAT); of two integers the wider, and of one width the left one.
constexpr bool is_real_code(int32_t code) { return code == FLOAT || code == DOUBLE; }
constexpr int32_t pair_type(int32_t left, int32_t right) {
    if (is_real_code(left) && is_real_code(right)) return left > right ? left : right;
    if (is_real_code(left) || is_real_code(right)) return is_real_code(left) ? left : right;
    const int32_t wl = type_table[left].size, wr = type_table[right].size;
    if (wl == wr) return left;
    return wl > wr ? left : right;
}

template <typename T>
void put_as(c_data& cell, T v) {
    if constexpr (std::is_same_v<T, uint8_t>) cell.put_byte(v);
    else if constexpr (std::is_same_v<T, int8_t>) cell.put_sbyte(v);
    else if constexpr (std::is_same_v<T, uint16_t>) cell.put_uint(v);
    else if constexpr (std::is_same_v<T, int16_t>) cell.put_int(v);
    else if constexpr (std::is_same_v<T, uint32_t>) cell.put_ulong(v);
    else if constexpr (std::is_same_v<T, int32_t>) cell.put_long(v);
    else if constexpr (std::is_same_v<T, uint64_t>) cell.put_ulong64(v);
    else if constexpr (std::is_same_v<T, int64_t>) cell.put_long64(v);
    else if constexpr (std::is_same_v<T, float>) cell.put_float(v);
    else cell.put_double(v);
}

constexpr bool is_comparison(uint32_t op) { return op >= OP_EQ && op <= OP_LT; }

// Integer results wrap in their width: the work is done in unsigned 64-bit arithmetic.
template <uint32_t OP, typename T>
T arith(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (OP == OP_ADD) return a + b;
        else if constexpr (OP == OP_SUB) return a - b;
        else return a * b;
    } else {
        const uint64_t x = static_cast<uint64_t>(a), y = static_cast<uint64_t>(b);
        if constexpr (OP == OP_ADD) return static_cast<T>(x + y);
        else if constexpr (OP == OP_SUB) return static_cast<T>(x - y);
        else return static_cast<T>(x * y);
    }
}

template <uint32_t OP, typename T>
bool compare(T a, T b) {
    if constexpr (OP == OP_EQ) return a == b;
    else if constexpr (OP == OP_NE) return a != b;
    else if constexpr (OP == OP_GE) return a >= b;
    else if constexpr (OP == OP_GT) return a > b;
    else if constexpr (OP == OP_LE) return a <= b;
    else return a < b;
}

// The C type of type codes 0 to 9.
template <int32_t CODE>
using code_type = std::tuple_element_t<size_t(CODE), std::tuple<uint8_t, int8_t, uint16_t, int16_t, uint32_t, int32_t,
                                                                float, double, uint64_t, int64_t>>;
static_assert(std::is_same_v<code_type<ULONG64>, uint64_t> && std::is_same_v<code_type<LONG64>, int64_t> &&
              std::is_same_v<code_type<DOUBLE>, double>);

template <int32_t CODE>
code_type<CODE> payload_of(const c_data& c) {
    code_type<CODE> v;
    std::memcpy(&v, c.value.bytes, sizeof v);
    return v;
}

// Whether a flag word is a temporary's.
inline bool is_temp_flags(uint32_t flags) { return (flags & c_data::SEGM_MASK) == (STORAGE_TEMP << c_data::SEGM_SHIFT); }

// A plain temporary operand that is not the result, its kind as read before the result's store,
// is consumed: it owns nothing, so forgetting it releases it. Done here rather than by the
// handler, which then keeps nothing live across the call.
inline void consume_plain(c_data& operand, uint32_t flags, const c_data& result) {
    if (is_temp_flags(flags) && &operand != &result) operand.forget();
}

// One type pair, both read without a type test; the operands are consumed.
template <uint32_t OP, int32_t L, int32_t R>
void binary_pair(c_data& l, c_data& r, c_data& result) {
    using T = code_type<pair_type(L, R)>;
    const uint32_t lf = l.flags, rf = r.flags;
    const T a = static_cast<T>(payload_of<L>(l)), b = static_cast<T>(payload_of<R>(r));
    if constexpr (is_comparison(OP))
        result.put_logical(compare<OP>(a, b) ? 1 : 0);
    else
        put_as<T>(result, arith<OP>(a, b));
    consume_plain(l, lf, result);
    consume_plain(r, rf, result);
}

using binary_pair_fn = void (*)(c_data&, c_data&, c_data&);

// Rows of 16 so that the index is a shift; the entries past code 9 of a row are never read.
inline constexpr size_t inline_row = 16;
inline constexpr size_t inline_pair_count = size_t(inline_type_count) * inline_row;

// Indexed by left code x 16 + right code.
template <uint32_t OP, size_t... I>
constexpr std::array<binary_pair_fn, inline_pair_count> make_binary_pairs(std::index_sequence<I...>) {
    return {&binary_pair<OP, int32_t(I / inline_row), int32_t(I % inline_row < size_t(inline_type_count) ? I % inline_row : size_t(DOUBLE))>...};
}

template <uint32_t OP>
inline constexpr std::array<binary_pair_fn, inline_pair_count> binary_pairs =
    make_binary_pairs<OP>(std::make_index_sequence<inline_pair_count>());

// Both operands are plain scalars of codes 0 to 9 (the caller's plain_pair test); they are consumed.
template <uint32_t OP>
void binary_inline(c_data& l, c_data& r, c_data& result) {
    binary_pairs<OP>[size_t(l.type()) * inline_row + size_t(r.type())](l, r, result);
}

// MOD of one integer type pair with a nonzero divisor in the pair's type: the remainder inline, the
// operands consumed, true. Real pairs and zero divisors are left to the operator entry (false).
template <int32_t L, int32_t R>
bool mod_pair(c_data& l, c_data& r, c_data& result) {
    using T = code_type<pair_type(L, R)>;
    if constexpr (std::is_floating_point_v<T>) {
        return false;
    } else {
        const uint32_t lf = l.flags, rf = r.flags;
        const T b = static_cast<T>(payload_of<R>(r));
        if (b == 0) return false;
        put_as<T>(result, int_remainder(static_cast<T>(payload_of<L>(l)), b));
        consume_plain(l, lf, result);
        consume_plain(r, rf, result);
        return true;
    }
}

using mod_pair_fn = bool (*)(c_data&, c_data&, c_data&);

template <size_t... I>
constexpr std::array<mod_pair_fn, inline_pair_count> make_mod_pairs(std::index_sequence<I...>) {
    return {&mod_pair<int32_t(I / inline_row), int32_t(I % inline_row < size_t(inline_type_count) ? I % inline_row : size_t(DOUBLE))>...};
}

inline constexpr std::array<mod_pair_fn, inline_pair_count> mod_pairs =
    make_mod_pairs(std::make_index_sequence<inline_pair_count>());

// One type pair compared, both read without a type test; the operands are consumed.
template <uint32_t CMP, int32_t L, int32_t R>
bool compare_pair(c_data& l, c_data& r) {
    using T = code_type<pair_type(L, R)>;
    const uint32_t lf = l.flags, rf = r.flags;
    const bool truth = compare<CMP>(static_cast<T>(payload_of<L>(l)), static_cast<T>(payload_of<R>(r)));
    if (is_temp_flags(lf)) l.forget();
    if (is_temp_flags(rf)) r.forget();
    return truth;
}

using compare_pair_fn = bool (*)(c_data&, c_data&);

template <uint32_t CMP, size_t... I>
constexpr std::array<compare_pair_fn, inline_pair_count> make_compare_pairs(std::index_sequence<I...>) {
    return {&compare_pair<CMP, int32_t(I / inline_row), int32_t(I % inline_row < size_t(inline_type_count) ? I % inline_row : size_t(DOUBLE))>...};
}

template <uint32_t CMP>
inline constexpr std::array<compare_pair_fn, inline_pair_count> compare_pairs =
    make_compare_pairs<CMP>(std::make_index_sequence<inline_pair_count>());

// The truth of two plain scalars (codes 0 to 9) compared inline; they are consumed.
template <uint32_t CMP>
bool compare_inline(c_data& l, c_data& r) {
    return compare_pairs<CMP>[size_t(l.type()) * inline_row + size_t(r.type())](l, r);
}

template <typename T>
T wrap_negate(T a) {
    if constexpr (std::is_floating_point_v<T>) return -a;
    else return static_cast<T>(uint64_t(0) - static_cast<uint64_t>(a));
}
template <typename T>
T complement(T a) {
    return static_cast<T>(~static_cast<uint64_t>(a));
}

template <bool NEG, typename T>
void unary_integer(const T& a, c_data& result) {
    put_as<T>(result, NEG ? wrap_negate(a) : complement(a));
}

// False when the type has no inline rule (the operator entry decides then).
template <bool NEG>
bool unary_inline(const c_data& x, c_data& result) {
    const u_cell_payload& v = x.value;
    switch (x.type()) {
    case BYTE: unary_integer<NEG>(v.u1, result); return true;
    case SBYTE: unary_integer<NEG>(v.i1, result); return true;
    case UINT: unary_integer<NEG>(v.u2, result); return true;
    case INT: unary_integer<NEG>(v.i2, result); return true;
    case ULONG: unary_integer<NEG>(v.u4, result); return true;
    case LONG: unary_integer<NEG>(v.i4, result); return true;
    case ULONG64: unary_integer<NEG>(v.u8, result); return true;
    case LONG64: unary_integer<NEG>(v.i8, result); return true;
    case FLOAT: result.put_float(NEG ? -v.f4 : (v.f4 == 0.0f ? 1.0f : 0.0f)); return true;
    case DOUBLE: result.put_double(NEG ? -v.f8 : (v.f8 == 0.0 ? 1.0 : 0.0)); return true;
    case COMPLEX:
        if (!NEG) return false;
        result.put_complex(-v.c4[0], -v.c4[1]);
        return true;
    case DCOMPLEX:
        if (!NEG) return false;
        result.put_dcomplex(-v.c8[0], -v.c8[1]);
        return true;
    default: return false;
    }
}

// Truth of a plain scalar (types 0 to 11).
inline bool plain_is_true(const c_data& c, bool nonzero_rule) {
    const u_cell_payload& v = c.value;
    uint64_t bits = 0;
    switch (c.type()) {
    case BYTE: case SBYTE: bits = v.u1; break;
    case UINT: case INT: bits = v.u2; break;
    case ULONG: case LONG: bits = v.u4; break;
    case ULONG64: case LONG64: bits = v.u8; break;
    case FLOAT: return v.f4 != 0.0f;
    case DOUBLE: return v.f8 != 0.0;
    case COMPLEX: return v.c4[0] != 0.0f || v.c4[1] != 0.0f;
    case DCOMPLEX: return v.c8[0] != 0.0 || v.c8[1] != 0.0;
    default: raise_error(E_NEVER);
    }
    return nonzero_rule ? bits != 0 : (bits & 1u) != 0;
}

inline c_data& byte_one(c_machine& m) { return m.constant(uint32_t(CONST_ONE_FIRST) + uint32_t(BYTE)); }

}  // namespace run_detail

// ---- handlers ----

// Handlers the run loop also calls by name for its commonest opcodes, compiled into the loop.
#define TL_HOT_HANDLER [[gnu::always_inline]] inline

// Opcodes with no handler yet, the reserved ones and bytes above 143.
template <class P>
int h_internal(c_machine& m, const code_unit*) {
    m.resume_ip = nullptr;
    raise_error(E_INTERN);
}

// + - * and the comparisons: inline for plain scalars, else the operator entry.
template <class P, uint32_t OP>
TL_HOT_HANDLER int h_binary_inline(c_machine& m, const code_unit* ip) {
    m.resume_ip = ip;
    const code_unit* const next = ip + instr_desc_table[OP].length;
    c_data* l = P::at(m, ip, 2);
    c_data* r = P::at(m, ip, 3);
    c_data* result = P::at(m, ip, 4);
    const uint32_t lf = l->flags, rf = r->flags;
    // Plain operands hold no reference: nothing to follow.
    if (((lf | rf) & run_detail::plain_binary_mask) == 0 && (result->flags & run_detail::result_busy_mask) == 0)
        [[likely]] {
        run_detail::binary_inline<OP>(*l, *r, *result);
        m.ip = next;
        return handler_continue;
    }
    m.ip = next;
    // Arguments passed by reference reach the inline path through their targets (a temporary
    // reference is consumed, as the operator entry would). A result that is a reference (a
    // compound assignment through a dereference) is left to the entry, which follows all three;
    // a function result read in place is an operand only.
    if ((lf | rf) & c_data::REF) {
        if (!result->is_ref()) {
            if (l == r) {
                l = r = run_detail::follow(l);
            } else {
                l = run_detail::follow(l);
                r = run_detail::follow(r);
            }
        } else if (is_read_alias(*result)) {
            run_detail::follow_past_read_alias(l, r, *result);
        }
    }
    if (run_detail::plain_pair(l->flags, r->flags) && (result->flags & run_detail::result_busy_mask) == 0) {
        run_detail::binary_inline<OP>(*l, *r, *result);
    } else if (fused_op_of(OP) == FUSE_NONE || !fused_chain_try<P>(m, ip, l, r, result)) {
        machine_binary_entries[OP](m, *l, *r, *result, 0);
    }
    return handler_continue;
}

// / MOD ^ < > AND OR XOR: the entry only; integer division by zero is noted for the next check.
template <class P, uint32_t OP>
int h_binary(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* l = P::at(m, ip, 2);
    c_data* r = P::at(m, ip, 3);
    c_data* result = P::at(m, ip, 4);
    if (is_read_alias(*result)) run_detail::follow_past_read_alias(l, r, *result);
    if constexpr (OP == OP_DIV || OP == OP_POW) {
        if (fused_chain_try<P>(m, ip, l, r, result)) return handler_continue;
    }
    std::atomic<int32_t>* zero_word = OP == OP_DIV ? &int_div_zero_flag.divide
                                      : OP == OP_MOD ? &int_div_zero_flag.mod
                                                     : nullptr;
    if (zero_word) zero_word->store(0, std::memory_order_relaxed);
    machine_binary_entries[OP](m, *l, *r, *result, 0);
    if (zero_word && zero_word->load(std::memory_order_relaxed) != 0) m.math_errors |= MATH_INT_DIVIDE;
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// MOD: inline for two plain integer scalars with a nonzero divisor, else as the other operators.
template <class P, uint32_t OP>
TL_HOT_HANDLER int h_mod_inline(c_machine& m, const code_unit* ip) {
    c_data* l = P::at(m, ip, 2);
    c_data* r = P::at(m, ip, 3);
    c_data* result = P::at(m, ip, 4);
    if (run_detail::plain_pair(l->flags, r->flags) && (result->flags & run_detail::result_busy_mask) == 0 &&
        run_detail::mod_pairs[size_t(l->type()) * run_detail::inline_row + size_t(r->type())](*l, *r, *result))
        [[likely]] {
        m.resume_ip = nullptr;
        m.ip = ip + instr_desc_table[OP].length;
        return handler_continue;
    }
    return h_binary<P, OP>(m, ip);
}

// Unary minus and NOT.
template <class P, uint32_t OP>
int h_unary_inline(c_machine& m, const code_unit* ip) {
    constexpr bool neg = OP == OP_NEG;
    m.resume_ip = ip;
    m.ip = ip + instr_desc_table[OP].length;
    c_data* x = P::at(m, ip, 2);
    c_data* result = P::at(m, ip, 4);
    if ((x->flags & run_detail::plain_unary_mask) == 0 && (result->flags & run_detail::result_busy_mask) == 0 &&
        run_detail::unary_inline<neg>(*x, *result))
        return handler_continue;
    if (x->flags & (c_data::REF | c_data::ASSOC)) x = run_detail::check_not_assoc(x, 1);
    result = run_detail::follow(result);
    una_op(op_context(&m), int32_t(OP), *x, *result, 0);
    return handler_continue;
}

// ~ (logical not).
template <class P, uint32_t OP>
int h_log_not(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* x = P::at(m, ip, 2);
    if (x->flags & (c_data::REF | c_data::ASSOC)) x = run_detail::check_not_assoc(x, 1);
    c_data* result = run_detail::follow(P::at(m, ip, 4));
    una_op(op_context(&m), int32_t(OP), *x, *result, 0);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// The change of ++ and -- in place. Fixed cells (read-only system variables) refuse it like an
// assignment would.
template <bool INC>
void step_in_place(c_machine& m, c_data& x) {
    require_writable(x);
    if (x.storage_kind() == STORAGE_SYSVAR) {
        // Stored as an assignment stores it: clamped levels, values the executor follows.
        s_scoped_cell stepped;
        machine_binary_entries[INC ? OP_ADD : OP_SUB](m, x, run_detail::byte_one(m), stepped.cell, 0);
        m.store_sysvar(x, stepped.cell);
        return;
    }
    machine_binary_entries[INC ? OP_ADD : OP_SUB](m, x, run_detail::byte_one(m), x, 0);
}

// The class method of an object for ++ or -- (or the copy x++ yields), 0 for any other value.
inline int32_t step_overload(c_machine& m, c_data& x, int32_t id) {
    if ((x.flags & 0x21f) != 0x20f) return 0;  // not a scalar object reference
    int32_t is_object = 0;
    return m.overload_for_operator(x, id, is_object);
}

// x++ and x-- as statements.
template <class P, uint32_t OP>
int h_step_statement(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* x = run_detail::follow(P::at(m, ip, 2));
    // The class's method may move its caller's cells, x among them.
    const c_held_cells held(x);
    if (const int32_t method = step_overload(m, *x, OP == OP_INC ? OVERLOAD_PLUSPLUS : OVERLOAD_MINUSMINUS)) {
        m.call_procedure_1(method, *x);
    } else {
        check_numeric(*x, 1);
        step_in_place<OP == OP_INC>(m, *x);
    }
    x->undef_temp();
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// ++x, --x (value after the change) and x++, x-- (value before it) in expressions.
template <class P, uint32_t OP>
int h_step_expression(c_machine& m, const code_unit* ip) {
    constexpr bool inc = OP == OP_PREINC || OP == OP_POSTINC;
    constexpr bool post = OP == OP_POSTINC || OP == OP_POSTDEC;
    m.resume_ip = nullptr;
    c_data* x = P::at(m, ip, 2);
    if (x->flags & (c_data::REF | c_data::ASSOC)) x = run_detail::check_not_assoc(x, 1);
    c_data* result = run_detail::follow(P::at(m, ip, 3));
    // The class's methods may move their caller's cells, x and result among them.
    const c_held_cells held(x, result);
    if (post) {
        if (const int32_t copy = step_overload(m, *x, OVERLOAD_POSTINCREMENT_COPY)) {
            m.call_function_1(copy, *x, *result);
        } else if (result != x) {
            run_detail::require_defined_at(*x, 1);
            result->assign_or_take(*x);
        }
    }
    if (const int32_t method = step_overload(m, *x, inc ? OVERLOAD_PLUSPLUS : OVERLOAD_MINUSMINUS)) {
        m.call_procedure_1(method, *x);
    } else {
        check_numeric(*x, 1);
        if (!run_detail::storage_is_var(*x)) raise_error(E_NAMED);
        step_in_place<inc>(m, *x);
    }
    if (!post && result != x) result->assign_or_take(*x);
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// Assignment to a named variable (35) and the move into any cell (36).
template <class P, uint32_t OP>
TL_HOT_HANDLER int h_store(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* source = run_detail::follow(P::at(m, ip, 2));
    c_data* target = P::at(m, ip, 3);
    if constexpr (OP == OP_STORE) {
        target = run_detail::follow(target);
        if (!run_detail::storage_is_var(*target)) raise_error(E_NAMED);
    }
    if (source->is_defined()) {
        if (source != target) {
            if (!(source->flags & (c_data::DTOR | c_data::VIEW | c_data::TEMPLATE))) {
                // A value that owns nothing: assign_or_take's copy of the words, inline.
                copy_cell_words(*target, *source);
                if (source->is_temp()) source->forget();
            } else {
                target->assign_or_take(*source);
            }
        }
    } else if (source->is_assoc()) {
        if (source != target) run_detail::copy_assoc_header(*target, *source);
    } else if (run_detail::is_null_value(*source)) {
        target->set_null();
    } else {
        raise_error_arg(E_UNDEF, 1);
    }
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// Assignment to a system variable through the reference in unit 4.
template <class P, uint32_t OP>
int h_sysvar_store(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* source = run_detail::follow(P::at(m, ip, 2));
    c_data* target = follow_reference(P::at(m, ip, 4));
    const char* name = ip[3].name();
    if (run_detail::is_null_value(*source)) {
        if (!target->is_null()) {
            if (target->flags & c_data::FIXVAL) raise_error_cell_text(E_FIXVAL, target, name ? name : "");
            target->set_null();
        }
    } else if (!name || std::strcmp(name, "!NULL") != 0) {
        run_detail::require_defined_at(*source, 1);
        m.assign_sysvar(name, *source, *target);
    }
    source->undef_temp();
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// Assignment that keeps the target's type (the variable of a running FOR loop).
template <class P, uint32_t OP>
int h_store_typed(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* source = run_detail::follow(P::at(m, ip, 2));
    c_data* target = run_detail::follow(P::at(m, ip, 3));
    if (run_detail::is_null_value(*source)) {
        target->set_null();
    } else {
        check_true_scalar(*source, 1);
        if ((target->flags ^ source->flags) & c_data::TYPE_MASK) raise_error_arg(E_INVTYPE, 1);
        target->assign_or_take(*source);
        source->undef_temp();
    }
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// A variable is passed on by reference, any other value by value (the arms of a ? b : c).
template <class P, uint32_t OP>
int h_bind_ref(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    c_data* source = run_detail::follow(P::at(m, ip, 2));
    c_data* formal = P::at(m, ip, 3);
    if (run_detail::storage_is_var(*source)) {
        formal->set_ref(source);
    } else {
        run_detail::require_defined_at(*source, 1);
        formal->assign_or_take(*source);
    }
    m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

template <class P, uint32_t OP>
TL_HOT_HANDLER int h_jump(c_machine& m, const code_unit* ip) {
    m.resume_ip = nullptr;
    const int32_t offset = ip[instr_desc_table[OP].target_unit].target();
    run_detail::check_interrupt_backward(m, offset);
    m.ip = ip + offset;
    return handler_continue;
}

// Branches on the truth of a value.
template <class P, uint32_t OP>
TL_HOT_HANDLER int h_branch_truth(c_machine& m, const code_unit* ip) {
    constexpr bool on_true = OP == OP_IF_TRUE || OP == OP_IF_TRUE_NZ;
    constexpr bool frame_rule = OP == OP_IF_FALSE || OP == OP_IF_TRUE;
    m.resume_ip = nullptr;
    // Before the condition is consumed, so continuing tests it again.
    run_detail::check_interrupt_backward(m, ip[instr_desc_table[OP].target_unit].target());
    c_data* c = P::at(m, ip, 2);
    if (c->flags & (c_data::REF | c_data::ASSOC)) c = run_detail::check_not_assoc(c, 1);
    const bool nonzero = !frame_rule || (m.frame && (m.frame->flags & frame_flag_logical_predicate) != 0);
    bool truth;
    if ((c->flags & run_detail::plain_unary_mask) == 0) {
        truth = run_detail::plain_is_true(*c, nonzero);
    } else {
        c_data* tested = c;
        // The element is held in a cell of this call: a class's truth method may test one too.
        c_data element;
        if (c->is_array()) {
            if (c->n_elements() != 1) raise_error_arg(E_SCALAR, 1);
            tested = &element;
            get_element(*c, 0, *tested);
            c->undef_temp();
        } else if (!c->is_scalar()) {
            raise_error_arg(E_UNDEF, 1);
        }
        if (tested->type() == STRUCT) {
            if (tested != c) tested->undef();
            raise_error_arg_text(E_INVTYPE, 1, "STRUCT");
        }
        const uint32_t mode = (nonzero ? c_data::TRUTH_NONZERO : 0u) | c_data::TRUTH_OVERLOAD;
        // A class's truth method may move its caller's cells, the tested one among them.
        const c_held_cells held(c);
        if (tested != c) {
            // The work cell is emptied even when the test fails.
            struct s_empty_after {
                c_data& cell;
                ~s_empty_after() { cell.undef(); }
            } empty_after{*tested};
            truth = !tested->is_false(mode);
        } else {
            truth = !tested->is_false(mode);
        }
    }
    c->undef_temp();
    if (truth == on_true)
        m.ip = ip + ip[instr_desc_table[OP].target_unit].target();
    else
        m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

namespace run_detail {

// The comparison whose failure a compare-and-branch jumps on (EQ for the branch on NE, LT for the
// branch on GE, ...): the condition as written. Testing it, rather than the branch's own
// comparison, keeps a NaN operand (every ordered comparison false) on the written test's side,
// and lets a class's method for the written operator decide.
constexpr uint32_t written_comparison(uint32_t branch_cmp) {
    switch (branch_cmp) {
    case OP_EQ: return OP_NE;
    case OP_NE: return OP_EQ;
    case OP_GE: return OP_LT;
    case OP_GT: return OP_LE;
    case OP_LE: return OP_GT;
    default: return OP_GE;
    }
}

}  // namespace run_detail

// Compare and branch: branch when left OP right holds, that is when the written condition fails.
template <class P, uint32_t OP>
TL_HOT_HANDLER int h_branch_compare(c_machine& m, const code_unit* ip) {
    constexpr uint32_t written = run_detail::written_comparison(OP - OP_IF_EQ + OP_EQ);
    m.resume_ip = nullptr;
    run_detail::check_interrupt_backward(m, ip[instr_desc_table[OP].target_unit].target());
    c_data* l = P::at(m, ip, 2);
    c_data* r = P::at(m, ip, 3);
    bool outcome;
    if (run_detail::plain_pair(l->flags, r->flags)) {
        outcome = !run_detail::compare_inline<written>(*l, *r);
        if (outcome)
            m.ip = ip + ip[instr_desc_table[OP].target_unit].target();
        else
            m.ip = ip + instr_desc_table[OP].length;
        return handler_continue;
    } else {
        c_data& work = m.scratch2[0];
        machine_binary_entries[written](m, *l, *r, work, 0);
        if (work.is_array() && work.n_elements() != 1) {
            work.undef();
            raise_error_text(E_SCALAR, "<Expression>");
        }
        const void* first = work.address();
        outcome = !(first && *static_cast<const uint8_t*>(first) != 0);
        work.undef();
    }
    l->undef_temp();
    r->undef_temp();
    if (outcome)
        m.ip = ip + ip[instr_desc_table[OP].target_unit].target();
    else
        m.ip = ip + instr_desc_table[OP].length;
    return handler_continue;
}

// The end of a command or of $MAIN$.
template <class P, uint32_t OP>
int h_end(c_machine& m, const code_unit*) {
    m.resume_ip = nullptr;
    return LOOP_STOP;
}

// ---- handlers of the other instruction groups ----
// Each group header defines group_handler_<name><P, OP>(), null for the opcodes it does not serve.
}  // namespace tl
#include "exec/handlers_calls.h"
#include "exec/handlers_statements.h"
#include "exec/handlers_subscripts.h"
#include "exec/handlers_loops.h"
#include "exec/handlers_control.h"
#include "exec/handlers_objects.h"
#include "exec/handlers_members.h"
namespace tl {

// ---- dispatch ----

template <class P, uint32_t OP>
constexpr instr_handler pick_core_handler() {
    if constexpr (OP <= OP_MUL || run_detail::is_comparison(OP)) return &h_binary_inline<P, OP>;
    else if constexpr (OP == OP_MOD) return &h_mod_inline<P, OP>;
    else if constexpr (OP <= OP_XOR) return &h_binary<P, OP>;
    else if constexpr (OP == OP_NEG || OP == OP_NOT) return &h_unary_inline<P, OP>;
    else if constexpr (OP == OP_LNOT) return &h_log_not<P, OP>;
    else if constexpr (OP == OP_INC || OP == OP_DEC) return &h_step_statement<P, OP>;
    else if constexpr (OP >= OP_PREINC && OP <= OP_POSTDEC) return &h_step_expression<P, OP>;
    else if constexpr (OP == OP_STORE || OP == OP_MOVE) return &h_store<P, OP>;
    else if constexpr (OP == OP_SYSVAR_STORE) return &h_sysvar_store<P, OP>;
    else if constexpr (OP == OP_STORE_TYPED) return &h_store_typed<P, OP>;
    else if constexpr (OP == OP_BIND_REF) return &h_bind_ref<P, OP>;
    else if constexpr (OP == OP_JUMP) return &h_jump<P, OP>;
    else if constexpr (OP >= OP_IF_FALSE && OP <= OP_IF_TRUE_NZ) return &h_branch_truth<P, OP>;
    else if constexpr (OP >= OP_IF_EQ && OP <= OP_IF_LT) return &h_branch_compare<P, OP>;
    else if constexpr (OP == OP_END) return &h_end<P, OP>;
    else return &h_internal<P>;
}

// Built-in function calls: a call of an element function that starts a fused statement runs it;
// every other call goes the usual way.
template <class P, uint32_t OP>
int h_system_call_fused(c_machine& m, const code_unit* ip) {
    if (ip[call_layout::counts_unit].i32(0) == 1) {
        c_data* x = P::at(m, ip, call_layout::argument_unit(0));
        m.resume_ip = nullptr;
        if (fused_fn_candidate(*x) && fused_chain_try<P>(m, ip, x, nullptr, P::at(m, ip, ip->length() - 1)))
            return handler_continue;
    }
    return h_system_call<P, OP>(m, ip);
}

// The groups are asked first. Their answers are compared with null when the table is built at
// start-up rather than at compile time: with the null sanitizer on, the compiler does not fold a
// function address compared with null.
template <class P, uint32_t OP>
instr_handler pick_handler() {
    if constexpr (OP == OP_SYSFUNC || OP == OP_SYSFUNC_FAST || OP == OP_SYSFUNC_BOUND) return &h_system_call_fused<P, OP>;
    if (instr_handler h = group_handler_calls<P, OP>()) return h;
    if (instr_handler h = group_handler_statements<P, OP>()) return h;
    if (instr_handler h = group_handler_subscripts<P, OP>()) return h;
    if (instr_handler h = group_handler_loops<P, OP>()) return h;
    if (instr_handler h = group_handler_control<P, OP>()) return h;
    if (instr_handler h = group_handler_objects<P, OP>()) return h;
    if (instr_handler h = group_handler_members<P, OP>()) return h;
    return pick_core_handler<P, OP>();
}

// Every opcode byte has an entry; those above 143 raise E_INTERN like the reserved opcodes.
inline constexpr int32_t dispatch_size = int32_t(code_opcode_mask) + 1;

template <class P>
struct s_dispatch {
    instr_handler entries[dispatch_size];
};

template <class P>
s_dispatch<P> make_dispatch() {
    s_dispatch<P> d{};
    for (auto& e : d.entries) e = &h_internal<P>;
#define TL_DISPATCH_ENTRY(op, name, in, fix, res, cnt, tgt, redir, bin, len) d.entries[op] = pick_handler<P, op>();
    TL_OPCODE_TABLE(TL_DISPATCH_ENTRY)
#undef TL_DISPATCH_ENTRY
    return d;
}

template <class P>
inline const s_dispatch<P> dispatch_table = make_dispatch<P>();

// The commonest opcodes, run inside the loop; the handlers are the ones the table holds.
#define TL_HOT_OPCODES(X)                                                                            \
    X(OP_ADD, h_binary_inline) X(OP_SUB, h_binary_inline) X(OP_MUL, h_binary_inline)                  \
    X(OP_EQ, h_binary_inline) X(OP_NE, h_binary_inline) X(OP_GE, h_binary_inline)                     \
    X(OP_GT, h_binary_inline) X(OP_LE, h_binary_inline) X(OP_LT, h_binary_inline) X(OP_MOD, h_mod_inline) \
    X(OP_STORE, h_store) X(OP_MOVE, h_store) X(OP_JUMP, h_jump)                                       \
    X(OP_IF_FALSE, h_branch_truth) X(OP_IF_FALSE_NZ, h_branch_truth) X(OP_IF_TRUE, h_branch_truth)    \
    X(OP_IF_TRUE_NZ, h_branch_truth) X(OP_IF_EQ, h_branch_compare) X(OP_IF_NE, h_branch_compare)      \
    X(OP_IF_GE, h_branch_compare) X(OP_IF_GT, h_branch_compare) X(OP_IF_LE, h_branch_compare)         \
    X(OP_IF_LT, h_branch_compare) X(OP_LINE, h_line) X(OP_USERFUNC, h_user_call)                      \
    X(OP_USERPRO, h_user_call) X(OP_RETURN_VALUE, h_return) X(OP_RETURN, h_return)                    \
    X(OP_FOR_NEXT, h_for_next) X(OP_FOR_NEXT_STEP, h_for_next)

// Runs instructions from machine.ip until a handler ends the loop.
template <class P>
int run_instructions(c_machine& m) {
    for (;;) {
        const code_unit* ip = m.ip;
        int r;
        switch (ip->opcode()) {
#define TL_HOT_CASE(op, handler) \
    case op: r = handler<P, op>(m, ip); break;
            TL_HOT_OPCODES(TL_HOT_CASE)
#undef TL_HOT_CASE
            // Cases up to the top opcode byte let the jump table span every byte, so the
            // switch needs no range test; these opcodes go through the table as the others do.
#define TL_TABLE_CASE(op) \
    case op: r = dispatch_table<P>.entries[op](m, ip); break;
            TL_TABLE_CASE(OP_LINE_CHECKED) TL_TABLE_CASE(OP_MARK) TL_TABLE_CASE(OP_SKIP)
            TL_TABLE_CASE(OP_NOP) TL_TABLE_CASE(code_opcode_mask)
#undef TL_TABLE_CASE
        default: r = dispatch_table<P>.entries[ip->opcode()](m, ip); break;
        }
        if (r != handler_continue) return r;
    }
}

}  // namespace tl

// Argument binding: an actual argument to a formal parameter, and the keyword part of a call to
// the callee's keywords. Keywords match by unique abbreviation against the callee's keyword list;
// _EXTRA and _STRICT_EXTRA at a call site and the formals _EXTRA and _REF_EXTRA pass keywords on.
// Matches are cached in the call instruction, so a call site matches its names once (again only
// after the callee was compiled anew).
//
// Each binder is a thin template over the operand-access policy of the running loop: it resolves
// the keyword value operands into the executor's scratch and hands them to the shared binder.
#pragma once

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "core/data_cell.h"
#include "exec/call_frames.h"
#include "exec/machine.h"

#include <cstdint>

namespace tl {

class c_call;
class c_module;
class c_syscall;

// Words of the keyword cache unit (unit 5 + npos of a call).
namespace keyword_cache {
inline constexpr int user_routine_word = 0;  // routine index the slots are valid for (user calls)
inline constexpr int user_stamp_word = 1;    // its compile stamp; 0 = nothing cached
inline constexpr int system_flag_word = 1;   // built-in calls: 1 once the slots are cached
inline constexpr int user_kept_word = 2;     // 1 when some pair was kept for the extra formal
}  // namespace keyword_cache

// Word 1 of a keyword name unit: the matched slot, -1 when none.
inline constexpr int keyword_slot_word = 1;
inline constexpr int32_t keyword_unmatched = -1;

// Result bits of bind_system_args.
enum e_system_bind_result : uint32_t {
    BIND_TAG_COPIES = 0x1,    // structure tags copied into the run level's keyword temporaries
    BIND_REFERRED = 0x4,      // passed-on keywords bound by reference
};

// Storage kinds passed by reference (0, 6 to 9, 11 to 15).
inline constexpr uint32_t reference_kinds = named_variable_kinds;
inline bool passed_by_reference(const c_data& cell) { return ((reference_kinds >> cell.storage_kind()) & 1u) != 0; }

// The formal receives the actual: a reference is shared (a temporary reference is consumed), a
// variable is referred to, a temporary's value taken over, anything else copied.
void bind_argument_general(c_data& formal, c_data& actual);
inline void bind_argument(c_data& formal, c_data& actual) {
    // The common cases inline: an expression's temporary taken over, a constant that owns nothing
    // copied word for word (what the general path does for them).
    if ((actual.flags & (c_data::REF | c_data::VIEW | c_data::TEMPLATE)) == 0 && &formal != &actual) {
        if (actual.is_temp()) {
            move_cell(formal, actual);
            return;
        }
        if (!(actual.flags & c_data::DTOR) && !passed_by_reference(actual)) {
            copy_cell_words(formal, actual);
            return;
        }
    }
    bind_argument_general(formal, actual);
}

// Storage kinds of literals: the executor's constants and the literal cells of compiled code.
inline constexpr uint32_t literal_kinds = (1u << STORAGE_CONST) | (1u << STORAGE_LITERAL);

// A built-in may store into any argument it is given, but a literal never changes: the call gets
// a copy of its own in the run level's copy cell `copy` (a positional index, or
// literal_keyword_base + slot). The copy stays a literal to the routine (not a named variable,
// and not taken over as a temporary when passed on) and goes after the call. A routine that
// stores into none of its arguments (CALL_READS_ARGUMENTS) is given the literal itself.
// Undefined constants stand for absent arguments, which routines tell by address: they are kept.
c_data* literal_copy(c_data& literal, c_data& copy);
inline c_data* own_argument(c_machine& m, c_data* value, uint32_t copy) {
    if (((literal_kinds >> value->storage_kind()) & 1u) == 0 || !value->is_defined()) [[likely]] return value;
    c_data& cell = m.literal_copies[copy];
    // A number owns nothing: its words are its copy.
    constexpr uint32_t owning = c_data::DTOR | c_data::REF | c_data::NOT_OWNED;
    if (((value->flags | cell.flags) & owning) == 0) {
        cell.flags = (value->flags & c_data::LOW_MASK) | (cell.flags & c_data::PLACE_MASK);
        cell.aux = value->aux;
        cell.pointer_word = value->pointer_word;
        cell.value = value->value;
        return &cell;
    }
    return literal_copy(*value, cell);
}
// The argument as a routine with these call flags receives it.
inline c_data* argument_for(c_machine& m, uint32_t call_flags, c_data* value, uint32_t copy) {
    return call_flags & CALL_READS_ARGUMENTS ? value : own_argument(m, value, copy);
}
inline bool is_literal_copy(const c_machine& m, const c_data* cell) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(cell), first = reinterpret_cast<uintptr_t>(m.literal_copies);
    return at >= first && at < first + uintptr_t(m.literal_copy_count) * sizeof(c_data);
}
// Whether a built-in call releases this argument once it returns: a temporary or a literal's copy.
inline bool released_after_call(const c_machine& m, const c_data* cell) {
    return cell->is_temp() || (cell->storage_kind() == STORAGE_LITERAL && is_literal_copy(m, cell));
}
inline void release_after_call(c_machine& m, c_data* cell, const c_data* result) {
    if (cell != result && released_after_call(m, cell)) cell->undef();
}
// The copies a failed call may have left.
void release_literal_copies(c_machine& m);

// The counts of a call's extra keywords (unit 4 words 2 and 3).
struct s_extra_counts {
    uint32_t exact;   // named exactly _EXTRA
    uint32_t prefix;  // shorter prefixes of _EXTRA, such as _EXTR
    uint32_t strict;  // _STRICT_EXTRA
    uint32_t total() const { return exact + prefix + strict; }
};
inline s_extra_counts extra_counts_of(const code_unit* call) {
    const code_unit& u = call[call_layout::counts_unit];
    return {u.word[2] & 0xffffu, u.word[2] >> 16, u.word[3]};
}

// What the shared binders read of one call.
struct s_keyword_call {
    code_unit* call;          // the call instruction's header (its caches are written)
    int32_t npos;
    int32_t nkw;
    c_data* const* values;    // the nkw value cells as the operands name them
};

// The callee's keyword list without its extra formal (which is never matched by name).
uint32_t matchable_keyword_count(const c_call& callee);

namespace bind_detail {
// The nkw keyword value cells of a call, resolved into the executor's scratch.
c_data** value_buffer(c_machine& m, int32_t nkw);
void user_keywords(c_machine& m, c_module& callee, c_data* vars, const s_keyword_call& c);
void user_args(c_machine& m, c_module& callee, c_data* vars, const s_keyword_call& c);
uint32_t system_args(c_machine& m, c_syscall& routine, const s_keyword_call& c);

template <class P>
s_keyword_call resolve(c_machine& m, const code_unit* call, int32_t npos, int32_t nkw) {
    c_data** values = value_buffer(m, nkw);
    for (int32_t k = 0; k < nkw; ++k) values[k] = P::at(m, call, call_layout::keyword_value_unit(npos, k));
    return {const_cast<code_unit*>(call), npos, nkw, values};
}
}  // namespace bind_detail

// The simple binder: no extra keyword at the call and no extra formal at the callee. vars are the
// callee activation's variable cells.
template <class P>
void bind_user_keywords(c_machine& m, c_module& callee, c_data* vars, const code_unit* call, int32_t npos,
                        int32_t nkw) {
    bind_detail::user_keywords(m, callee, vars, bind_detail::resolve<P>(m, call, npos, nkw));
}

// The full binder of user routines (_EXTRA, _REF_EXTRA, _STRICT_EXTRA).
template <class P>
void bind_user_args(c_machine& m, c_module& callee, c_data* vars, const code_unit* call, int32_t npos, int32_t nkw) {
    bind_detail::user_args(m, callee, vars, bind_detail::resolve<P>(m, call, npos, nkw));
}

// The binder of built-in routines: fills the run level's keyword slots; e_system_bind_result bits.
template <class P>
uint32_t bind_system_args(c_machine& m, c_syscall& routine, const code_unit* call, int32_t npos, int32_t nkw) {
    return bind_detail::system_args(m, routine, bind_detail::resolve<P>(m, call, npos, nkw));
}

// Keyword lists built by native callers: pairs is the first name unit, pair k at pairs[2k]
// (name) and pairs[2k + 1] (value). True when the ordinary names rise strictly (byte order, a
// prefix first), the extra keywords come last and the call's extra counts match them.
bool check_native_keywords(c_machine& m, const code_unit* call, int32_t count, const code_unit* pairs);
// Rewrites such a list: ordinary pairs sorted by name, then the extra pairs; the extra counts
// are stored in the call.
void sort_native_keywords(c_machine& m, code_unit* call, int32_t count, code_unit* pairs);

// Makes the run level's argument buffers hold npos values and nslots keyword slots (a routine
// taking any keyword may be called with more keywords than any keyword list holds).
void reserve_call_buffers(c_machine& m, uint32_t npos, uint32_t nslots);

}  // namespace tl

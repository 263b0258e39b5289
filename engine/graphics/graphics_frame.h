// What the graphics routines read from their frames: the session, and keyword slots as passed
// (null when absent), as values (references followed) and as defined values.
#pragma once

#include "core/data_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "session/current_session.h"

#include <cstdint>

namespace tl {

inline c_session& session_of(const c_arg& arg) { return arg.session ? *arg.session : *global_session; }

inline c_data* keyword_present(const c_arg& arg, int32_t k) {
    return arg.keywords && k < arg.n_keywords ? arg.keywords[k] : nullptr;
}
inline c_data* keyword_value(const c_arg& arg, int32_t k) {
    c_data* c = keyword_present(arg, k);
    return c ? &routine_args::follow(c) : nullptr;
}
inline c_data* keyword_given(const c_arg& arg, int32_t k) {
    c_data* c = keyword_value(arg, k);
    return c && c->is_defined() ? c : nullptr;
}
inline bool keyword_set(const c_arg& arg, int32_t k) { return keyword_is_set(keyword_value(arg, k)); }

}  // namespace tl

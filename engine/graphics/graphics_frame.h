// The session a graphics routine's frame runs in.
#pragma once

#include "exec/arg_frame.h"
#include "session/session.h"

namespace tl {

inline c_session& session_of(const c_arg& arg) { return arg.session ? *arg.session : *global_session; }

}  // namespace tl

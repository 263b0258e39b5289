// The process's session, for a file that only hands it on (session/session.h holds the class).
#pragma once

namespace tl {

class c_session;

// Null while none exists.
extern c_session* global_session;

}  // namespace tl

// Qt raises floating-point flags of its own (its dialogs and layouts divide by zero and compare
// NaNs in passing); none of them may reach the engine's math checks. Every call from the engine
// into this library keeps the engine's flags as they were before it, and engine work run from
// inside such a call (a device job drawn in a paint event) runs on the engine's flags again.
#pragma once

#include <cfenv>
#include <utility>

namespace tl {

// Held for the length of one call from the engine into the Qt side; calls may nest.
class c_qt_flags_kept {
public:
    c_qt_flags_kept();
    ~c_qt_flags_kept();
    c_qt_flags_kept(const c_qt_flags_kept&) = delete;
    c_qt_flags_kept& operator=(const c_qt_flags_kept&) = delete;

private:
    friend class c_engine_flags_scope;
    std::fexcept_t engine_flags_;
    c_qt_flags_kept* outer_;
};

// Held while engine code runs inside a call into the Qt side: it sees the engine's flags, and
// what it raises is the engine's when the call returns.
class c_engine_flags_scope {
public:
    c_engine_flags_scope();
    ~c_engine_flags_scope();
    c_engine_flags_scope(const c_engine_flags_scope&) = delete;
    c_engine_flags_scope& operator=(const c_engine_flags_scope&) = delete;

private:
    std::fexcept_t qt_flags_;
    c_qt_flags_kept* call_;
};

// A function of the Qt side as the engine reaches it: through a c_qt_flags_kept.
template <auto F>
struct s_flags_kept_call;

template <class R, class... A, R (*F)(A...)>
struct s_flags_kept_call<F> {
    static R call(A... a) {
        const c_qt_flags_kept kept;
        return F(std::forward<A>(a)...);
    }
};

template <auto F>
inline constexpr auto flags_kept = &s_flags_kept_call<F>::call;

}  // namespace tl

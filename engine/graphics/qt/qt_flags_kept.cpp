#include "graphics/qt/qt_flags_kept.h"

namespace tl {

namespace {

// The innermost call from the engine that is running; only the main thread calls into Qt.
c_qt_flags_kept* innermost = nullptr;

}  // namespace

c_qt_flags_kept::c_qt_flags_kept() : outer_(innermost) {
    std::fegetexceptflag(&engine_flags_, FE_ALL_EXCEPT);
    innermost = this;
}

c_qt_flags_kept::~c_qt_flags_kept() {
    innermost = outer_;
    std::fesetexceptflag(&engine_flags_, FE_ALL_EXCEPT);
}

// Outside every call the flags in force are the engine's already: nothing to exchange.
c_engine_flags_scope::c_engine_flags_scope() : call_(innermost) {
    if (!call_) return;
    std::fegetexceptflag(&qt_flags_, FE_ALL_EXCEPT);
    std::fesetexceptflag(&call_->engine_flags_, FE_ALL_EXCEPT);
    // Calls into Qt made by this work keep the flags it has raised so far.
    innermost = nullptr;
}

c_engine_flags_scope::~c_engine_flags_scope() {
    if (!call_) return;
    innermost = call_;
    std::fegetexceptflag(&call_->engine_flags_, FE_ALL_EXCEPT);
    std::fesetexceptflag(&qt_flags_, FE_ALL_EXCEPT);
}

}  // namespace tl

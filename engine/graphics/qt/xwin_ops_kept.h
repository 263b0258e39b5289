// The WIN device's drawing as the engine reaches it: every operation through the floating-point
// flags keeper (qt_flags_kept.h), a device job's own work on the engine's flags.
#pragma once

namespace tl {

class c_xwin_ops;

c_xwin_ops& flags_kept_xwin_ops(c_xwin_ops& inner);

}  // namespace tl

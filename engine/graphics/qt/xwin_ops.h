// The WIN device's drawing on Qt.
#pragma once

namespace tl {

class c_xwin_ops;

c_xwin_ops& qt_xwin_ops();

}  // namespace tl

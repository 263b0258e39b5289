// WIDGET_INFO: one question about one or several widgets, or about the widget system.
#pragma once

namespace tl {

class c_arg;

void sf_widget_info_body(c_arg& arg);

}  // namespace tl

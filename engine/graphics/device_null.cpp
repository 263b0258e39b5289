/*
 * Sets up the NULL device with its name and character size and resets its system variables.
 */
#include "graphics/device_null.h"

#include "graphics/device_selection.h"

namespace tl {

c_device_null::c_device_null(c_session* owner) : c_device(owner) {
    kind = DEVICE_NULL;
    name = "NULL";
    char_width = 6;
    char_height = 10;
}

void c_device_null::reset() { reset_device_sysvars(*this); }

}  // namespace tl

#include "graphics/plot_keywords.h"

#include "core/error.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "graphics/graphics_frame.h"

namespace tl {

int32_t plot_coordinate_keywords(c_arg& arg, int32_t data, int32_t normal, int32_t device) {
    bool d = keyword_set(arg, data), n = keyword_set(arg, normal), v = keyword_set(arg, device);
    if (d + n + v > 1) raise_error(E_KEYCOMB);
    return n ? COORD_NORMAL : v ? COORD_DEVICE : COORD_DATA;
}

int32_t plot_font_kind(c_arg& arg, int32_t font, int32_t three_d) {
    if (three_d) {
        if (font >= 0) routine_args::machine_of(arg).warn("using vector fonts for T3D");
        return -1;
    }
    return font < 0 ? -1 : font == 0 ? 0 : 1;
}

}  // namespace tl

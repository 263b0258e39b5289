/*
 * Turns keyword choices into the coordinate and font codes a job holds.
 */
#include "graphics/plot_keywords.h"

#include "exec/machine.h"
#include "exec/routine_args.h"

namespace tl {

int32_t plot_coordinate_keywords(c_arg& arg, int32_t data, int32_t normal, int32_t device) {
    static constexpr int32_t by_choice[3] = {COORD_DATA, COORD_NORMAL, COORD_DEVICE};
    const int32_t chosen = routine_args::exclusive_keyword(arg, {data, normal, device});
    // The table follows the order of the slots passed above: DEVICE is third, so index 2 yields
    // COORD_DEVICE, which is 3. Both must change together.
    return chosen < 0 ? COORD_DATA : by_choice[chosen];
}

int32_t plot_font_kind(c_arg& arg, int32_t font, int32_t three_d) {
    if (three_d) {
        if (font >= 0) routine_args::machine_of(arg).warn("using vector fonts for T3D");
        return -1;
    }
    return font < 0 ? -1 : font == 0 ? 0 : 1;
}

}  // namespace tl

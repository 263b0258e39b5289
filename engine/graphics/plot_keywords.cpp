#include "graphics/plot_keywords.h"

#include "core/error.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "graphics/graphics_frame.h"

#include <string>

namespace tl {

void raise_keyword_pair(const char* first, const char* second) {
    auto upper = [](const char* name) {
        std::string text = name;
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return text;
    };
    raise_error_text(E_KEYCOMB, (upper(first) + " and " + upper(second)).c_str());
}

int32_t one_keyword_of(c_data* const* slots, const char* const* names, int32_t n) {
    int32_t found = -1;
    for (int32_t k = 0; k < n; ++k) {
        if (!keyword_is_set(slots[k])) continue;
        if (found >= 0) raise_keyword_pair(names[found], names[k]);
        found = k;
    }
    return found;
}

int32_t plot_coordinate_keywords(c_arg& arg, int32_t data, int32_t normal, int32_t device) {
    bool d = keyword_set(arg, data), n = keyword_set(arg, normal), v = keyword_set(arg, device);
    if (d + n + v > 1) raise_keyword_pair(d ? "DATA" : "NORMAL", v ? "DEVICE" : "NORMAL");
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

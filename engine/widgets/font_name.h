// Font texts of widgets: a family, optionally "@" and a size in points, then "/b" and "/i".
#pragma once

#include <cstdint>
#include <string>

namespace tl {

struct s_font_spec {
    std::string family;
    int32_t size = 10;
    bool bold = false;
    bool italic = false;
};

// E_INTERN with the font-name error text for a size that is no number or a "/" left in the family.
s_font_spec parse_font_spec(const std::string& text);

}  // namespace tl

// The system variables of direct graphics: the named colours (!COLOR), the current device (!D),
// the last mouse event (!MOUSE), the plot settings (!P) and the three axis records (!X, !Y, !Z).
// Only their shapes and starting values are fixed here; the graphics code fills them later.
#pragma once

#include <cstdint>
#include <span>

namespace tl {

class c_sysvar_table;
class c_struct_registry;
struct s_sysvar_inputs;

struct s_named_color {
    const char* name;
    uint32_t length;
    uint8_t rgb[3];
};

// The 147 colours in tag order.
std::span<const s_named_color> named_colors();

// !COLOR, read-only.
void define_color_sysvar(c_sysvar_table& table, c_struct_registry& registry, const s_sysvar_inputs& inputs);
// !D, !MOUSE, !P, !X, !Y and !Z in that order, each fixed.
void define_plot_sysvars(c_sysvar_table& table, c_struct_registry& registry, const s_sysvar_inputs& inputs);

}  // namespace tl

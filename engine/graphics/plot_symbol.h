// The process-wide plot symbols of PSYM 1..8: seven built-in shapes and the user symbol of
// USERSYM, drawn around a device point in units of the character height.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;
class c_device;

inline constexpr int32_t max_symbol_vertices = 49;

struct s_plot_symbol {
    double x[max_symbol_vertices] = {};
    double y[max_symbol_vertices] = {};
    double thick = 1.0;
    uint64_t segments = ~uint64_t{0};  // bit j: segment from vertex j - 1 to j
    int32_t count = 0;
    int32_t color = -1;
    int32_t fill = 0;
};

extern s_plot_symbol plot_symbol_table[8];

void plot_symbols_init();
void plot_symbol_define(int32_t k, const double* x, const double* y, int32_t n, int32_t color, int32_t fill,
                        double thick);
// Symbol psym centred at device point (x, y) at depth z, size factor s; nothing outside 1..8.
void draw_plot_symbol(c_device& device, double x, double y, double z, double s, int32_t psym);

extern const char* const kw_usersym[];
void sp_usersym(c_arg& arg);

}  // namespace tl

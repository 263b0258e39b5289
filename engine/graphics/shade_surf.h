// SHADE_SURF: the surface of SURFACE's view and axes with every cell filled, grey by how squarely
// it faces the viewer or in its SHADES colour, painted from back to front.
#pragma once

namespace tl {

class c_arg;

void sp_shade_surf(c_arg& arg);

}  // namespace tl

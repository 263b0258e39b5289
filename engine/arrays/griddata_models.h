// The distance models of GRIDDATA's kriging and radial basis function methods: the four kriging
// covariances f(d, s, r) and the five radial basis functions phi(x) of a squared distance plus
// the smoothing term. Pure functions, evaluated in a fixed order so results agree to the bit.
#pragma once

namespace tl {

using kriging_model = double (*)(double d, double s, double r);
using radial_basis_function = double (*)(double x);

// One entry of the model table: a kriging model (entries 0-3) or a radial basis function (4-8).
struct s_griddata_model {
    const char* name;
    kriging_model kriging;
    radial_basis_function radial;
};

inline constexpr int griddata_model_count = 9;
inline constexpr int griddata_first_radial = 4;  // FUNCTION_TYPE 0 is entry 4

extern const s_griddata_model griddata_models[griddata_model_count];

}  // namespace tl

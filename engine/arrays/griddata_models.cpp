/*
 * Expands one list of formulas twice, into functions and into a table that points at them.
 */
#include "arrays/griddata_models.h"

#include <cmath>

namespace tl {

namespace {

#define TL_MODEL_K(name, expression) \
    double name(double d, double s, double r) { return expression; }
#define TL_MODEL_R(name, expression) \
    double name(double x) { return expression; }
#define X(name, kind, expression) TL_MODEL_##kind(name, expression)
#include "arrays/griddata_models.def"
#undef X
#undef TL_MODEL_K
#undef TL_MODEL_R

}  // namespace

// The unused pointer stays null. The list's order fixes the indices, so the kriging models have to
// come before the radial ones.
#define TL_ENTRY_K(name) {#name, name, nullptr},
#define TL_ENTRY_R(name) {#name, nullptr, name},
#define X(name, kind, expression) TL_ENTRY_##kind(name)
const s_griddata_model griddata_models[griddata_model_count] = {
#include "arrays/griddata_models.def"
};
#undef X
#undef TL_ENTRY_K
#undef TL_ENTRY_R

}  // namespace tl

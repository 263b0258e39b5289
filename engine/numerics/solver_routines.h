// The minimisers, root finder, integrators, ODE steppers, fitting and gridding routines, as the
// routine table registers them.
#pragma once

#include "numerics/brent_min.h"
#include "numerics/curvefit.h"
#include "numerics/lmfit.h"
#include "numerics/multi_minimizers.h"
#include "numerics/newton.h"
#include "numerics/ode_steps.h"
#include "numerics/quadrature.h"
#include "numerics/regression.h"
#include "numerics/trigrid.h"

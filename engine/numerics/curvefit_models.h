// The built-in CURVEFIT models by number: 0 EXP_FUNC, 1 GEO_FUNC, 2 GOM_FUNC, 3 HYP_FUNC,
// 4 LOG_FUNC, 5 LOGSQ_FUNC, 6 GAUSS_FUNCT. Values F(x[i]) go to `values` (n doubles); with
// `derivatives` given, dF/da[k] at x[i] goes to derivatives[k * n + i].
#pragma once

#include <cstdint>

namespace tl {

class c_data;

inline constexpr const char* curvefit_model_names[] = {"EXP_FUNC", "GEO_FUNC",   "GOM_FUNC",   "HYP_FUNC",
                                                       "LOG_FUNC", "LOGSQ_FUNC", "GAUSS_FUNCT"};
inline constexpr int32_t curvefit_model_count = 7;

// A model number above 6 raises E_NEVER.
void curvefit_model(int32_t model, c_data& x, c_data& a, double* values, double* derivatives);

}  // namespace tl

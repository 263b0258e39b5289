// The extension interface as the project's own tests and benchmarks include it: the public
// header (installed as tamrel/tlx.h) with the engine's error codes, which they compare errors
// against. The error record itself is one file, core/error_record.h, installed as tlx_error.h.
#pragma once

#include "core/error.h"

#include "tamrel/tlx.h"

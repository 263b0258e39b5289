// The extension interface as the project's own tests and benchmarks include it: the public
// header (include/tamrel/tlx.h, installed as tamrel/tlx.h) with the engine's error record and
// codes, which they compare errors against. The engine's record stands in for the public copy,
// which has the same layout (checked when libtamrelx is built).
#pragma once

#include "core/error.h"

#ifndef TAMREL_TLX_ERROR_H
#define TAMREL_TLX_ERROR_H
#endif
#include "include/tamrel/tlx.h"

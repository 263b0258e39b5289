// Reading and writing tags of the graphics system variables in place.
#pragma once

#include "core/engine_string.h"

#include <cstdint>

namespace tl {

class c_session;

int32_t sysvar_long(c_session& s, const char* variable, const char* tag);
float sysvar_float(c_session& s, const char* variable, const char* tag);
void set_sysvar_long(c_session& s, const char* variable, const char* tag, int32_t value);
void set_sysvar_float(c_session& s, const char* variable, const char* tag, float value);
void set_sysvar_double(c_session& s, const char* variable, const char* tag, double value);
void set_sysvar_text(c_session& s, const char* variable, const char* tag, const char* text);
// Tag data of !P.T, !X.S and the like.
double* sysvar_doubles(c_session& s, const char* variable, const char* tag);
float* sysvar_floats(c_session& s, const char* variable, const char* tag);
int32_t* sysvar_longs(c_session& s, const char* variable, const char* tag);
// STRING tag data (TICKNAME, TICKFORMAT, TITLE).
c_string<32>* sysvar_strings(c_session& s, const char* variable, const char* tag);

// !D's sizes (X_SIZE, X_VSIZE, Y_SIZE, Y_VSIZE).
void set_device_sizes(c_session& s, int32_t width, int32_t height);

}  // namespace tl

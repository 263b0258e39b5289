// The array makers: BYTARR, INTARR, FLTARR and the rest, one fixed element type each, the shape
// from their dimension arguments.
#pragma once

namespace tl {

class c_arg;

// NOZERO alone (every maker but BOOLARR, OBJARR and PTRARR); PTRARR's ALLOCATE_HEAP and NOZERO.
extern const char* const kw_array_maker[];
extern const char* const kw_ptrarr[];

void sf_boolarr(c_arg& arg);
void sf_bytarr(c_arg& arg);
void sf_complexarr(c_arg& arg);
void sf_dblarr(c_arg& arg);
void sf_dcomplexarr(c_arg& arg);
void sf_fltarr(c_arg& arg);
void sf_intarr(c_arg& arg);
void sf_lon64arr(c_arg& arg);
void sf_lonarr(c_arg& arg);
void sf_objarr(c_arg& arg);
void sf_ptrarr(c_arg& arg);
void sf_strarr(c_arg& arg);
void sf_uintarr(c_arg& arg);
void sf_ulon64arr(c_arg& arg);
void sf_ulonarr(c_arg& arg);

}  // namespace tl

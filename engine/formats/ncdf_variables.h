// The NCDF routines that define, inquire, rename, write and read netCDF variables. Writing and
// reading translate between the engine's arrays (first dimension fastest) and the library's
// hyperslabs (last dimension fastest), convert values to and from the variable's type and handle
// the record dimension.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_ncdf_vardef[];
extern const char* const kw_ncdf_varput[];
extern const char* const kw_ncdf_varget[];
extern const char* const kw_ncdf_varget1[];

void sf_ncdf_vardef(c_arg& arg);
void sf_ncdf_varid(c_arg& arg);
void sf_ncdf_varinq(c_arg& arg);
void sp_ncdf_varrename(c_arg& arg);
void sf_ncdf_varidsinq(c_arg& arg);
void sp_ncdf_varput(c_arg& arg);
void sp_ncdf_varget(c_arg& arg);
void sp_ncdf_varget1(c_arg& arg);

}  // namespace tl

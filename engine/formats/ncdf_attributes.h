// The NCDF routines that write, read, inquire, name, delete, rename and copy the attributes of a
// variable or, with GLOBAL (IN_GLOBAL, OUT_GLOBAL), of a group.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_ncdf_attput[];
extern const char* const kw_ncdf_global[];
extern const char* const kw_ncdf_attcopy[];

void sp_ncdf_attput(c_arg& arg);
void sp_ncdf_attget(c_arg& arg);
void sf_ncdf_attinq(c_arg& arg);
void sf_ncdf_attname(c_arg& arg);
void sp_ncdf_attdel(c_arg& arg);
void sp_ncdf_attrename(c_arg& arg);
void sf_ncdf_attcopy(c_arg& arg);

}  // namespace tl

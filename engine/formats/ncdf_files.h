// The NCDF routines that open, create, control and close netCDF files and define and inquire
// groups and dimensions: each a thin layer over one or two library calls.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_ncdf_create[];
extern const char* const kw_ncdf_dimdef[];
extern const char* const kw_ncdf_dimidsinq[];
extern const char* const kw_ncdf_open[];
extern const char* const kw_ncdf_unlimdimsinq[];
extern const char* const kw_ncdf_control[];

void sf_ncdf_exists(c_arg& arg);
void sf_ncdf_open(c_arg& arg);
void sf_ncdf_create(c_arg& arg);
void sp_ncdf_close(c_arg& arg);
void sp_ncdf_control(c_arg& arg);
void sf_ncdf_inquire(c_arg& arg);
void sf_ncdf_groupdef(c_arg& arg);
void sf_ncdf_groupname(c_arg& arg);
void sf_ncdf_fullgroupname(c_arg& arg);
void sf_ncdf_groupparent(c_arg& arg);
void sf_ncdf_groupsinq(c_arg& arg);
void sf_ncdf_ncidinq(c_arg& arg);
void sf_ncdf_dimdef(c_arg& arg);
void sf_ncdf_dimid(c_arg& arg);
void sp_ncdf_diminq(c_arg& arg);
void sp_ncdf_dimrename(c_arg& arg);
void sf_ncdf_dimidsinq(c_arg& arg);
void sf_ncdf_unlimdimsinq(c_arg& arg);

}  // namespace tl

// The HDF routines that write and read a data set's values as hyperslabs, set and inquire
// attributes, and get and set a dimension's name, scale and strings.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_hdf_sd_hyperslab[];
extern const char* const kw_hdf_sd_attrinfo[];
extern const char* const kw_hdf_sd_dimget[];
extern const char* const kw_hdf_sd_dimset[];

void sp_hdf_sd_adddata(c_arg& arg);
void sp_hdf_sd_getdata(c_arg& arg);
void sp_hdf_sd_attrset(c_arg& arg);
void sp_hdf_sd_attrinfo(c_arg& arg);
void sf_hdf_sd_attrfind(c_arg& arg);
void sf_hdf_sd_dimgetid(c_arg& arg);
void sp_hdf_sd_dimget(c_arg& arg);
void sp_hdf_sd_dimset(c_arg& arg);

}  // namespace tl

// The HDF routines that test for HDF files, open and end SD files, create and select data sets
// and set and get a data set's descriptive information: each a thin layer over the SD interface.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_hdf_lib_info[];
extern const char* const kw_hdf_sd_start[];
extern const char* const kw_hdf_sd_getinfo[];
extern const char* const kw_hdf_sd_setinfo[];
extern const char* const kw_hdf_sd_setcompress[];
extern const char* const kw_hdf_sd_setextfile[];

void sf_hdf_exists(c_arg& arg);
void sf_hdf_ishdf(c_arg& arg);
void sp_hdf_lib_info(c_arg& arg);
void sf_hdf_vuv2hdftype(c_arg& arg);
void sf_hdf_sd_start(c_arg& arg);
void sp_hdf_sd_end(c_arg& arg);
void sp_hdf_sd_fileinfo(c_arg& arg);
void sf_hdf_sd_create(c_arg& arg);
void sf_hdf_sd_select(c_arg& arg);
void sp_hdf_sd_endaccess(c_arg& arg);
void sf_hdf_sd_nametoindex(c_arg& arg);
void sf_hdf_sd_reftoindex(c_arg& arg);
void sf_hdf_sd_idtoref(c_arg& arg);
void sf_hdf_sd_iscoordvar(c_arg& arg);
void sp_hdf_sd_getinfo(c_arg& arg);
void sp_hdf_sd_setinfo(c_arg& arg);
void sp_hdf_sd_setcompress(c_arg& arg);
void sp_hdf_sd_setextfile(c_arg& arg);

}  // namespace tl

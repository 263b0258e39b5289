// The CDF routines of whole files: CDF_OPEN, CDF_CREATE, CDF_CLOSE, CDF_DELETE, CDF_INQUIRE,
// CDF_DOC, CDF_LIB_INFO, CDF_ERROR, CDF_EXISTS and the process-wide switches.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_cdf_open[];
extern const char* const kw_cdf_create[];
extern const char* const kw_cdf_doc[];
extern const char* const kw_cdf_lib_info[];
extern const char* const kw_cdf_yes_no[];
extern const char* const kw_cdf_set_md5checksum[];

void sf_cdf_open(c_arg& arg);
void sf_cdf_create(c_arg& arg);
void sp_cdf_close(c_arg& arg);
void sp_cdf_delete(c_arg& arg);
void sf_cdf_inquire(c_arg& arg);
void sp_cdf_doc(c_arg& arg);
void sp_cdf_lib_info(c_arg& arg);
void sf_cdf_error(c_arg& arg);
void sf_cdf_exists(c_arg& arg);
void sp_cdf_set_cdf27_backward_compatible(c_arg& arg);
void sp_cdf_set_md5checksum(c_arg& arg);
void sp_cdf_set_validate(c_arg& arg);

}  // namespace tl

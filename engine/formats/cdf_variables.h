// The CDF routines of variables: CDF_VARCREATE, CDF_VARINQ, CDF_VARNUM, CDF_VARRENAME,
// CDF_VARDELETE, CDF_VARPUT, CDF_VARGET and CDF_VARGET1.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_cdf_varcreate[];
extern const char* const kw_cdf_zvariable[];
extern const char* const kw_cdf_varput[];
extern const char* const kw_cdf_varget[];
extern const char* const kw_cdf_varget1[];

void sf_cdf_varcreate(c_arg& arg);
void sf_cdf_varinq(c_arg& arg);
void sf_cdf_varnum(c_arg& arg);
void sp_cdf_varrename(c_arg& arg);
void sp_cdf_vardelete(c_arg& arg);
void sp_cdf_varput(c_arg& arg);
void sp_cdf_varget(c_arg& arg);
void sp_cdf_varget1(c_arg& arg);

}  // namespace tl

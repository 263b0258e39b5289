// The CDF routines of attributes and their entries: CDF_ATTCREATE, CDF_ATTNUM, CDF_ATTEXISTS,
// CDF_ATTINQ, CDF_ATTRENAME, CDF_ATTDELETE, CDF_ATTPUT and CDF_ATTGET.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_cdf_attcreate[];
extern const char* const kw_cdf_attzvariable[];
extern const char* const kw_cdf_attput[];
extern const char* const kw_cdf_attget[];

void sf_cdf_attcreate(c_arg& arg);
void sf_cdf_attnum(c_arg& arg);
void sf_cdf_attexists(c_arg& arg);
void sp_cdf_attinq(c_arg& arg);
void sp_cdf_attrename(c_arg& arg);
void sp_cdf_attdelete(c_arg& arg);
void sp_cdf_attput(c_arg& arg);
void sp_cdf_attget(c_arg& arg);

}  // namespace tl

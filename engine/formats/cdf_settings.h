// The CDF routines that read and change settings of an open CDF and its variables: CDF_CONTROL
// and CDF_COMPRESSION.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_cdf_control[];
extern const char* const kw_cdf_compression[];

void sp_cdf_control(c_arg& arg);
void sp_cdf_compression(c_arg& arg);

}  // namespace tl

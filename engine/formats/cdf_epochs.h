// The CDF time routines: CDF_EPOCH, CDF_EPOCH16, CDF_TT2000, the PARSE and ENCODE functions of
// the three encodings, CDF_EPOCH_DIFF, CDF_EPOCH_COMPARE and CDF_LEAPSECONDS_INFO.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_cdf_epoch[];
extern const char* const kw_cdf_epoch16[];
extern const char* const kw_cdf_encode[];
extern const char* const kw_cdf_epoch_diff[];

void sp_cdf_epoch(c_arg& arg);
void sp_cdf_epoch16(c_arg& arg);
void sp_cdf_tt2000(c_arg& arg);
void sf_cdf_parse_epoch(c_arg& arg);
void sf_cdf_parse_epoch16(c_arg& arg);
void sf_cdf_parse_tt2000(c_arg& arg);
void sf_cdf_encode_epoch(c_arg& arg);
void sf_cdf_encode_epoch16(c_arg& arg);
void sf_cdf_encode_tt2000(c_arg& arg);
void sf_cdf_epoch_diff(c_arg& arg);
void sf_cdf_epoch_compare(c_arg& arg);
void sf_cdf_leapseconds_info(c_arg& arg);

}  // namespace tl

// CORRELATE: the correlation coefficient or covariance of two arrays, or the correlation or
// covariance matrix of the columns of one matrix.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_correlate[];

void sf_correlate(c_arg& arg);

}  // namespace tl

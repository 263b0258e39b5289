// The probability distributions GAUSS, CHISQR, T and F: the lower-tail probability of a value
// (_PDF) and the cut-off whose upper-tail probability is P (_CVF).
#pragma once

namespace tl {

class c_arg;

void sf_gauss_cvf(c_arg& arg);
void sf_gauss_pdf(c_arg& arg);
void sf_chisqr_cvf(c_arg& arg);
void sf_chisqr_pdf(c_arg& arg);
void sf_t_cvf(c_arg& arg);
void sf_t_pdf(c_arg& arg);
void sf_f_cvf(c_arg& arg);
void sf_f_pdf(c_arg& arg);

}  // namespace tl

// The data tables of the special functions, distributions and random variates in one place.
#pragma once

#include <cstdint>

namespace tl::transcendental_tables {

// The 21 exact factorials 0! .. 20!.
inline constexpr uint64_t exact_factorials[21] = {1ull,
                                                  1ull,
                                                  2ull,
                                                  6ull,
                                                  24ull,
                                                  120ull,
                                                  720ull,
                                                  5040ull,
                                                  40320ull,
                                                  362880ull,
                                                  3628800ull,
                                                  39916800ull,
                                                  479001600ull,
                                                  6227020800ull,
                                                  87178291200ull,
                                                  1307674368000ull,
                                                  20922789888000ull,
                                                  355687428096000ull,
                                                  6402373705728000ull,
                                                  121645100408832000ull,
                                                  2432902008176640000ull};

// log(k!) less Stirling's approximation of it, k = 0 .. 9 (the binomial variate's corrections).
inline constexpr double log_factorial_corrections[10] = {
    0.08106146679532726,  0.04134069595540929,  0.02767792568499834, 0.02079067210376509,
    0.01664469118982119,  0.01387612882307075,  0.01189670994589177, 0.01041126526197209,
    0.009255462182712733, 0.00833056343336287};

// Pole and overflow results: DOUBLE, and the bit patterns of the FLOAT ones (3.4e38 for the
// error functions and gamma, 3.401e38 for log-gamma).
inline constexpr double huge_f8 = 1.79e308;
inline constexpr uint32_t huge_f4_bits = 0x7F7FC99Eu;
inline constexpr uint32_t huge_ln_f4_bits = 0x7F7FDCE1u;

// Per distribution: the text of its failure error and whether P may be 0 (its value then must
// be >= 0). Range errors name the argument at fault: the probability or value is the first, the
// degrees of freedom follow.
enum e_distribution : int32_t { DIST_NORMAL, DIST_CHISQR, DIST_T, DIST_F };
struct s_distribution_row {
    const char* failure_text;
    bool closed_p;
};
inline constexpr s_distribution_row distribution_table[] = {
    {"normal", false},
    {"chisqr", true},
    {"T", false},
    {"F", true},
};
enum : int32_t { AT_OPERAND = 1, AT_PARAM1 = 2, AT_PARAM2 = 3 };

}  // namespace tl::transcendental_tables
